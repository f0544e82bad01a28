#!/usr/bin/env bash
# Refuses C++ sources that clang-format (with the repository's .clang-format) would change, naming each.
# Usage: check-format.sh [ROOT]
set -uo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 1
command -v clang-format >/dev/null || { echo "check-format: clang-format is not installed (npm run setup installs it)"; exit 1; }
mapfile -d '' files < <(find src tests bench -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
# One run over every file; each change it would make is reported as an error naming its file.
report=$(clang-format --dry-run --Werror "${files[@]}" 2>&1)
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
