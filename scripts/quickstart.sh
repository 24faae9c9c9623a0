#!/usr/bin/env bash
# Sets up, builds the library and its examples, and converts a generated tone.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
cmake -S . -B build/quickstart -G Ninja -DCMAKE_BUILD_TYPE=Release -DZU_BUILD_TESTS=OFF >/dev/null
cmake --build build/quickstart -j "$(nproc)" >/dev/null
./build/quickstart/examples/tone_demo
