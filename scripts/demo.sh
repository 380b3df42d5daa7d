#!/usr/bin/env bash
# Sets up the machine, builds the module and the demo host, and runs the demo host under Wine.
# Arguments are passed on: scenario names, or --list.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
export OVALUNE_BUILD=${OVALUNE_BUILD:-$here/build}

"$here/scripts/bootstrap.sh"
cmake -S "$here" -B "$OVALUNE_BUILD" >/dev/null
cmake --build "$OVALUNE_BUILD" -j"$(nproc)" --target ovalune-host

cd "$OVALUNE_BUILD/bin"
exec "$here/scripts/wine-run.sh" ./ovalune-host.exe "$@"
