#!/usr/bin/env bash
# Sets up the machine, builds the benchmarks and runs each under Wine; prints their ratios.
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/steps.sh"
export OVALUNE_BUILD=${OVALUNE_BUILD:-$here/build}

step "bootstrap"
"$here/scripts/bootstrap.sh"
step "configuring"
cmake -S "$here" -B "$OVALUNE_BUILD" >/dev/null
step "building"
cmake --build "$OVALUNE_BUILD" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# Every benchmark runs even when one fails; the run fails if any did.
cd "$OVALUNE_BUILD/bin"
status=0
for bench in ovalune-bench*.exe; do
  echo "== $bench"
  "$here/scripts/wine-run.sh" "./$bench" || { echo "bench: $bench failed" >&2; status=1; }
done
exit $status
