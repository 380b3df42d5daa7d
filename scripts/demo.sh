#!/usr/bin/env bash
# Sets up the machine, builds the module and the demo host, and runs the demo host under Wine.
# Arguments are passed on: scenario names, or --list.
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/steps.sh"
export OVALUNE_BUILD=${OVALUNE_BUILD:-$here/build}

step "bootstrap"
"$here/scripts/bootstrap.sh"
step "configuring"
cmake -S "$here" -B "$OVALUNE_BUILD" >/dev/null
step "building the demo host"
cmake --build "$OVALUNE_BUILD" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target ovalune-host

cd "$OVALUNE_BUILD/bin"
exec "$here/scripts/wine-run.sh" ./ovalune-host.exe "$@"
