#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test suite; then runs the suites again
# with Wine's heap checking on, where any heap warning fails the run.
# CMAKE_BUILD_PARALLEL_LEVEL caps the build's jobs (default: one per processor).
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/steps.sh"
export OVALUNE_BUILD=${OVALUNE_BUILD:-$here/build}

step "bootstrap"
"$here/scripts/bootstrap.sh"
step "configuring"
cmake -S "$here" -B "$OVALUNE_BUILD" >/dev/null
step "building"
cmake --build "$OVALUNE_BUILD" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# Create the Wine prefix once, before parallel runs could race to make it.
step "creating the Wine prefix"
"$here/scripts/wine-run.sh" cmd /c exit >/dev/null

cd "$OVALUNE_BUILD"
step "running the suites"
echo "test: running the suites"
ctest -j4 --output-on-failure
step "running the suites with heap checking"
echo "test: running the suites with heap checking"
OVALUNE_HEAPCHECK=1 ctest -j4 --output-on-failure
echo "test: all suites passed"
