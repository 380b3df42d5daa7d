#!/usr/bin/env bash
# Fails when two headers of the tree share a base name: a file search then finds several files,
# and an include drawing ties unrelated folders together.
# Usage: check-header-names.sh SOURCE_DIR
set -u
cd "$1" || exit 2
clashes=$(find src host tests tools samples -name '*.h' -printf '%f\n' | sort | uniq -d)
if [ -n "$clashes" ]; then
  for name in $clashes; do
    echo "check-header-names: $name is the name of: $(find src host tests tools samples -name "$name" | tr '\n' ' ')"
  done
  exit 1
fi
echo "check-header-names: every header name is unique"
