#!/usr/bin/env bash
# Refuses C++ sources that clang-format (with the repository's .clang-format) would change, naming each.
# Usage: check-format.sh [ROOT]
set -uo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 1
# .clang-format is written for one major version: another formats some files differently and fails files
# nobody touched. clang-format-14 is taken where installed beside another default.
needed=14
formatter=$(command -v clang-format-$needed || command -v clang-format) ||
  { echo "check-format: clang-format $needed is not installed (npm run setup installs it)"; exit 1; }
found=$("$formatter" --version | sed -n 's/.*clang-format version \([0-9]*\).*/\1/p')
if [ "$found" != "$needed" ]; then
  echo "check-format: needs clang-format $needed; $formatter is version ${found:-unknown} (npm run setup installs clang-format $needed)"
  exit 1
fi
mapfile -d '' files < <(find src tests bench -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
# One run over every file; each change it would make is reported as an error naming its file.
report=$("$formatter" --dry-run --Werror "${files[@]}" 2>&1)
status=$?
unformatted=$(printf '%s\n' "$report" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
if [ $status -ne 0 ] || [ -n "$unformatted" ]; then
  if [ -n "$unformatted" ]; then
    printf '%s: not formatted; run clang-format -i on it\n' $unformatted
  else
    printf '%s\n' "$report" | head -20
  fi
  echo "check-format: clang-format would change what is listed above"
  exit 1
fi
echo "check-format: all ${#files[@]} C++ files formatted"
