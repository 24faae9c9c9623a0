#!/usr/bin/env bash
# Sets up a fresh Debian machine with what the tool needs (scripts/test.sh
# installs the rest), builds zuresample and zu-resample, writes a short test
# file (a 1 kHz tone and a chirp, 44100 Hz stereo) and converts it to 48000
# Hz, printing zu-resample's summary line.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/setup.sh --tool

build="$root/build/quickstart"
mkdir -p "$build"
log="$build/build.log"
if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZU_BUILD_TESTS=OFF &&
       cmake --build "$build" -j "$(nproc)"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "quickstart: the build failed; the log is $log" >&2
  exit 1
fi

tools="$build/tools/zu-resample"
"$tools/zu-tone" "$build/tone-44100.wav" 44100 3 2 >/dev/null
"$tools/zu-resample" "$build/tone-44100.wav" "$build/tone-48000.wav" --rate 48000
echo "quickstart: wrote $build/tone-48000.wav; the tool is $tools/zu-resample"
