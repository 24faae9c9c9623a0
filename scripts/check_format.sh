#!/usr/bin/env bash
# The C and C++ sources against .clang-format (clang-format-14, no changes
# written), except the paths listed in scripts/format-generated.txt.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
skip=$(grep -v '^\s*\(#\|$\)' scripts/format-generated.txt || true)
mapfile -t files < <(find include src tests bench examples tools plugins compat python -type f \
    \( -name '*.c' -o -name '*.h' -o -name '*.cpp' -o -name '*.hpp' \) 2>/dev/null |
  sed 's|^\./||' | grep -v -F "${skip:-/nothing/}" | sort)
clang-format-14 --dry-run -Werror "${files[@]}"
echo "format: ${#files[@]} files match .clang-format"
