#!/usr/bin/env bash
# Checks what the shipped DLL carries: no symbol table (the symbols stay in its .debug file), no
# path of the machine that built it, and none of the imports that a component DLL should not have.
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

# Thread control, process, system-time and debugging functions (the posix thread runtime's), and
# the C library's fopen (minizip's default file functions).
forbidden=(SuspendThread GetThreadContext SetThreadContext ResumeThread SetSystemTime OpenProcess
           SetProcessAffinityMask IsDebuggerPresent AddVectoredExceptionHandler fopen)
if ! table=$(i686-w64-mingw32-objdump -p "$dll"); then
  fail "cannot read the import table of $dll"
else
  # The member names of the import tables: "<hint> <name>" lines after each "DLL Name:".
  imports=$(sed -n '/^The Import Tables/,/^The Export Tables/p' <<<"$table" |
            awk '/DLL Name:/ { dll = $3; next } dll != "" && NF == 3 && $2 ~ /^[0-9]+$/ { print dll " " $3 }')
  [ -n "$imports" ] || fail "$dll: no imports read"
  for name in "${forbidden[@]}"; do
    if hits=$(grep -E " $name\$" <<<"$imports"); then fail "$dll imports $hits"; fi
  done
fi

[ $failed -eq 0 ] && echo "check-dll: $dll passed"
exit $failed
