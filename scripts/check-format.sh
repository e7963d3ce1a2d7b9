#!/usr/bin/env bash
# Checks every tracked C++ file against .clang-format without touching it. Lists the files that would
# change and exits non-zero if there is any.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "clang-format is not installed" >&2; exit 2; }

offending=()
while IFS= read -r -d '' file; do
  clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || offending+=("$file")
done < <(git ls-files -z -- '*.cpp' '*.h')

if [ ${#offending[@]} -ne 0 ]; then
  echo "Not formatted as .clang-format says (${#offending[@]} files):" >&2
  printf '  %s\n' "${offending[@]}" >&2
  exit 1
fi
echo "Format: every tracked C++ file is formatted."
