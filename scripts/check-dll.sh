#!/usr/bin/env bash
# Checks what the shipped DLL carries: no symbol table (the symbols stay in its .debug file).
# Usage: check-dll.sh DLL
set -u
dll=$1
failed=0
fail() { echo "check-dll: $*"; failed=1; }

symbols=$(i686-w64-mingw32-nm "$dll" 2>&1)
case "$symbols" in
  *"no symbols"*) ;;
  *) fail "$dll has a symbol table ($(printf '%s\n' "$symbols" | wc -l) symbols)" ;;
esac

[ $failed -eq 0 ] && echo "check-dll: $dll passed"
exit $failed
