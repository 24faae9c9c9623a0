#!/usr/bin/env bash
# The C and C++ sources against .clang-format (clang-format-14, no changes
# written), except the paths listed in scripts/format-generated.txt.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
skip=$(grep -v '^\s*\(#\|$\)' scripts/format-generated.txt || true)
dirs=(include src tests bench examples tools plugins compat python)
# In a git tree, the files git tracks or would (so a build inside the tree,
# such as pip's python/build, is never checked); elsewhere every file.
list_sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -co --exclude-standard -- "${dirs[@]}"
  else
    find "${dirs[@]}" -type f 2>/dev/null
  fi
}
mapfile -t files < <(list_sources | grep -E '\.(c|h|cpp|hpp)$' |
  sed 's|^\./||' | grep -v -F "${skip:-/nothing/}" | sort)
clang-format-14 --dry-run -Werror "${files[@]}"
echo "format: ${#files[@]} files match .clang-format"
