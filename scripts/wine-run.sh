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
# The prefix is made once, under a lock so that parallel runs wait for it; a prefix without its
# registry is made again.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  log=$WINEPREFIX.wineboot.log
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      WINEDEBUG=-all wineboot -i >"$log" 2>&1
      wineserver -w 2>>"$log"
    fi
  ) 9>"$WINEPREFIX.lock"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine-run: wineboot did not make the Wine prefix $WINEPREFIX (no system.reg); its output:" >&2
    cat "$log" >&2 2>/dev/null
    exit 97
  fi
  rm -f "$log"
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
