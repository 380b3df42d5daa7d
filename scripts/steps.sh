# Sourced by the scripts: `step NAME` names the work that follows; when a command fails, the error
# trap says which step of which script failed and with which command, and the script stops there.
set -Eeuo pipefail
step_name="starting"
step() { step_name=$1; }
trap 'status=$?; echo "${0##*/}: step \"$step_name\" failed (exit $status): $BASH_COMMAND" >&2; exit $status' ERR
