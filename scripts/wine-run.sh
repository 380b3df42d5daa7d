#!/usr/bin/env bash
# Runs a Windows program under Wine in the build tree's own prefix.
# With OVALUNE_HEAPCHECK=1 Wine's heap checking is on and any heap warning fails the run.
set -u
build=${OVALUNE_BUILD:-$(cd "$(dirname "$0")/.." && pwd)/build}
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
export WINEARCH=win32
export LANG=C.UTF-8 LC_ALL=C.UTF-8
mkdir -p "$(dirname "$WINEPREFIX")"
if [ ! -d "$WINEPREFIX" ]; then
  WINEDEBUG=-all wineboot -i >/dev/null 2>&1 || true
  wineserver -w 2>/dev/null || true
fi
if [ "${OVALUNE_HEAPCHECK:-0}" = 1 ]; then
  log=$(mktemp)
  WINEDEBUG=warn+heap wine "$@" 2> >(tee "$log" >&2)
  rc=$?
  wait
  if grep -E '^[0-9a-f]+:(warn|err):heap' "$log" >/dev/null; then
    echo "wine-run: heap warnings reported" >&2
    rm -f "$log"
    exit 99
  fi
  rm -f "$log"
  exit $rc
fi
WINEDEBUG=${WINEDEBUG:--all} exec wine "$@"
