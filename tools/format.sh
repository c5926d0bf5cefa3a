#!/usr/bin/env bash
# Checks or fixes the C++ formatting (the repository's .clang-format) of the files changed
# since the merge base with main, or of every file.
#   tools/format.sh [--fix] [--all]
#     --fix   rewrite the files in place (default: only check, listing what would change)
#     --all   every C++ file of the tree (default: the files changed since the merge base
#             with main, committed or not)
# Exits non-zero in check mode when a file is not formatted.
set -euo pipefail
cd "$(dirname "$0")/.."
fix=0
all=0
for arg in "$@"; do
  case "$arg" in
    --fix) fix=1 ;;
    --all) all=1 ;;
    *)
      echo "usage: tools/format.sh [--fix] [--all]" >&2
      exit 2
      ;;
  esac
done
command -v clang-format > /dev/null || { echo "clang-format is not installed" >&2; exit 2; }

patterns=('*.cpp' '*.h' '*.cc' '*.hpp')
if [ "$all" = 1 ]; then
  mapfile -t files < <(git ls-files -- "${patterns[@]}")
else
  base=$(git merge-base HEAD main 2> /dev/null || git rev-parse HEAD)
  mapfile -t files < <({
    git diff --name-only --diff-filter=ACMR "$base" -- "${patterns[@]}"
    git ls-files --others --exclude-standard -- "${patterns[@]}"
  } | sort -u)
fi
existing=()
for f in "${files[@]}"; do
  [ -f "$f" ] && existing+=("$f")
done
if [ "${#existing[@]}" = 0 ]; then
  exit 0
fi

if [ "$fix" = 1 ]; then
  printf '%s\0' "${existing[@]}" | xargs -0 clang-format -i
  exit 0
fi
bad=()
for f in "${existing[@]}"; do
  clang-format --dry-run --Werror "$f" > /dev/null 2>&1 || bad+=("$f")
done
if [ "${#bad[@]}" != 0 ]; then
  printf 'not formatted: %s\n' "${bad[@]}" >&2
  echo "(tools/format.sh --fix formats them)" >&2
  exit 1
fi
