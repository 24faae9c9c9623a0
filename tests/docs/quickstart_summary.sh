#!/usr/bin/env bash
# The summary line of the Quick start's conversion, as a markdown code
# block: runs the tone and conversion commands of scripts/quickstart.sh
# themselves, with the tools from TOOLS_DIR, in a scratch folder.
#   tests/docs/quickstart_summary.sh TOOLS_DIR | scripts/readme_block.py quickstart-summary
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
tools="$(cd "$1" && pwd)"
build="$(mktemp -d)"
trap 'rm -rf "$build"' EXIT
mapfile -t commands < <(grep -E '^"\$tools/zu-(tone|resample)" ' "$root/scripts/quickstart.sh")
if [ "${#commands[@]}" -ne 2 ]; then
  echo "quickstart_summary: scripts/quickstart.sh has no tone and conversion commands" >&2
  exit 1
fi
echo '```'
for c in "${commands[@]}"; do
  eval "$c"
done
echo '```'
