#!/usr/bin/env bash
# Sets up the machine, builds the benchmarks and runs each under Wine; prints their ratios.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
export OVALUNE_BUILD=${OVALUNE_BUILD:-$here/build}

"$here/scripts/bootstrap.sh"
cmake -S "$here" -B "$OVALUNE_BUILD" >/dev/null
cmake --build "$OVALUNE_BUILD" -j"$(nproc)"

cd "$OVALUNE_BUILD/bin"
status=0
for bench in ovalune-bench*.exe; do
  echo "== $bench"
  "$here/scripts/wine-run.sh" "./$bench" || status=1
done
exit $status
