#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test suite; then runs the suites again
# with Wine's heap checking on, where any heap warning fails the run.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
export OVALUNE_BUILD=${OVALUNE_BUILD:-$here/build}

"$here/scripts/bootstrap.sh"
cmake -S "$here" -B "$OVALUNE_BUILD" >/dev/null
cmake --build "$OVALUNE_BUILD" -j"$(nproc)"

# Create the Wine prefix once, before parallel runs could race to make it.
"$here/scripts/wine-run.sh" cmd /c exit >/dev/null 2>&1

cd "$OVALUNE_BUILD"
echo "test: running the suites"
ctest -j4 --output-on-failure
echo "test: running the suites with heap checking"
OVALUNE_HEAPCHECK=1 ctest -j4 --output-on-failure
echo "test: all suites passed"
