#!/usr/bin/env bash
# Checks what the shipped DLL carries: no symbol table (the symbols stay in its .debug file) and
# no path of the machine that built it.
# Usage: check-dll.sh DLL SOURCE_DIR BUILD_DIR
set -u
dll=$1 source_dir=$2 build_dir=$3
failed=0
fail() { echo "check-dll: $*"; failed=1; }

symbols=$(i686-w64-mingw32-nm "$dll" 2>&1)
case "$symbols" in
  *"no symbols"*) ;;
  *) fail "$dll has a symbol table ($(printf '%s\n' "$symbols" | wc -l) symbols)" ;;
esac

texts=$(strings -a "$dll")
for dir in "$source_dir" "$build_dir"; do
  if hits=$(grep -F -- "$dir" <<<"$texts"); then fail "$dll holds the path $dir: $(head -n 3 <<<"$hits")"; fi
done
# Any other absolute path of a source file.
if hits=$(grep -E '(^|[^.A-Za-z0-9_])/[A-Za-z0-9_.+-]+(/[A-Za-z0-9_.+-]+)+\.(c|cc|cpp|cxx|h|hpp|inl)\b' <<<"$texts"); then
  fail "$dll holds absolute source paths: $(head -n 3 <<<"$hits")"
fi

[ $failed -eq 0 ] && echo "check-dll: $dll passed"
exit $failed
