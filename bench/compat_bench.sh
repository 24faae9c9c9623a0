#!/usr/bin/env bash
# Each real program's conversion time on the system's resampler library and
# on our drop-in one, side by side in one run: a 10-minute stereo file at
# 44100 -> 48000 and 48000 -> 44100, every quality mapping, pinned to one
# core, the shortest of three runs each.  Quality (SINAD of a 997 Hz tone at
# -6 dBFS, left channel) is measured on a one-second file through the same
# program and settings.
#
#   bench/compat_bench.sh BUILD_DIR [CORE] [--readme README.md]
#
# With --readme the table replaces the block between the compat-bench
# markers in the README.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
compat="$(cd "$1" && pwd)/compat"
core="${2:-10}"
readme=""
if [ "${3:-}" = "--readme" ]; then
  readme="$4"
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
py=/usr/bin/python3
minutes="${ZU_COMPAT_BENCH_MINUTES:-10}"

# The tone files: float WAV for sndfile-resample and ffmpeg, raw 16-bit for aplay.
"$py" - "$work" "$minutes" <<'PY'
import sys
import numpy as np
from scipy.io import wavfile
work, minutes = sys.argv[1], float(sys.argv[2])
for rate in (44100, 48000):
    for name, seconds in (("long", 60 * minutes), ("short", 1.0)):
        n = int(rate * seconds)
        t = np.arange(n) / rate
        x = np.stack([0.5 * np.sin(2 * np.pi * 997 * t), 0.5 * np.sin(2 * np.pi * 1499 * t)], 1)
        wavfile.write(f"{work}/{name}_{rate}.wav", rate, x.astype(np.float32))
        np.round(x * 32767.0).astype("<i2").tofile(f"{work}/{name}_{rate}.raw")
PY

runs="${ZU_COMPAT_BENCH_RUNS:-3}"
seconds() {  # the shortest wall time of $runs runs of a command, in seconds
  local t0 t1 best=""
  for _ in $(seq "$runs"); do
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    best=$("$py" -c "b='$best'; t=$t1 - $t0; print(f'{min(t, float(b)) if b else t:.2f}')")
  done
  echo "$best"
}

sinad() {  # SINAD of the left channel of a converted short file
  "$py" "$root/tests/compat/tone_check.py" "$@" --freqs 997 --amp 0.5 | sed -n 's/.*ch0: [^,]*, SINAD \([0-9.]*\) dB.*/\1/p'
}

rows=()
row() { rows+=("| $1 | $2 | $3 | $4 | $5 | $6 | $7 | $8 |"); echo "${rows[-1]}"; }

pin=(taskset -c "$core")

for dir in "44100 48000" "48000 44100"; do
  read -r rin rout <<<"$dir"
  label="$rin → $rout"

  for row_spec in "0 best (very_high)" "1 medium (high)" "2 fastest (medium)" "3 zero-order hold" "4 linear"; do
    read -r c name <<<"$row_spec"
    run() { "${pin[@]}" sndfile-resample -to "$rout" -c "$c" "$@"; }
    t_sys=$(seconds run "$work/long_$rin.wav" "$work/out.wav")
    t_zu=$(seconds env LD_LIBRARY_PATH="$compat" "${pin[@]}" sndfile-resample -to "$rout" -c "$c" \
      "$work/long_$rin.wav" "$work/out.wav")
    sndfile-resample -to "$rout" -c "$c" "$work/short_$rin.wav" "$work/s.wav" >/dev/null
    q_sys=$(sinad "$work/s.wav" --rate "$rout")
    LD_LIBRARY_PATH="$compat" sndfile-resample -to "$rout" -c "$c" "$work/short_$rin.wav" "$work/s.wav" >/dev/null
    q_zu=$(sinad "$work/s.wav" --rate "$rout")
    row "sndfile-resample -c $c" "$name" "$label" "$t_sys" "$t_zu" \
      "$("$py" -c "print(f'{$t_sys / $t_zu:.2f}×')")" "$q_sys" "$q_zu"
  done

  for row_spec in "16 medium" "20 high" "28 very_high"; do
    read -r bits name <<<"$row_spec"
    args=(-hide_banner -loglevel error -y -af "aresample=resampler=soxr:precision=$bits" -ar "$rout" -c:a pcm_f32le)
    t_sys=$(seconds "${pin[@]}" ffmpeg -i "$work/long_$rin.wav" "${args[@]}" "$work/out.wav")
    t_zu=$(seconds env LD_LIBRARY_PATH="$compat" "${pin[@]}" ffmpeg -i "$work/long_$rin.wav" "${args[@]}" "$work/out.wav")
    ffmpeg -i "$work/short_$rin.wav" "${args[@]}" "$work/s.wav"
    q_sys=$(sinad "$work/s.wav" --rate "$rout")
    LD_LIBRARY_PATH="$compat" ffmpeg -i "$work/short_$rin.wav" "${args[@]}" "$work/s.wav"
    q_zu=$(sinad "$work/s.wav" --rate "$rout")
    row "ffmpeg soxr precision=$bits" "$name" "$label" "$t_sys" "$t_zu" \
      "$("$py" -c "print(f'{$t_sys / $t_zu:.2f}×')")" "$q_sys" "$q_zu"
  done

  period_in=$((rin / 10))
  for row_spec in "speexrate low" "speexrate_medium low" "speexrate_best very_high"; do
    read -r conv name <<<"$row_spec"
    cat >"$work/.asoundrc" <<RC
pcm.zubench {
    type rate
    slave {
        pcm { type file file "$work/out.raw" format "raw" slave.pcm "null" }
        rate $rout
    }
    converter "$conv"
}
RC
    play() {
      env -u XDG_CONFIG_HOME -u ALSA_CONFIG_PATH HOME="$work" "$@" "${pin[@]}" aplay -q -D zubench -t raw -f S16_LE \
        -r "$rin" -c 2 --period-size="$period_in" --buffer-size=$((4 * period_in)) "$work/$src"
    }
    src="long_$rin.raw"
    t_sys=$(seconds play)
    t_zu=$(seconds play LD_PRELOAD="$compat/libzuresample_speexdsp.so")
    src="short_$rin.raw"
    play >/dev/null 2>&1
    q_sys=$(sinad "$work/out.raw" --raw s16 --channels 2 --rate "$rout" --span "$rout")
    play LD_PRELOAD="$compat/libzuresample_speexdsp.so" >/dev/null 2>&1
    q_zu=$(sinad "$work/out.raw" --raw s16 --channels 2 --rate "$rout" --span "$rout")
    row "aplay $conv" "$name" "$label" "$t_sys" "$t_zu" \
      "$("$py" -c "print(f'{$t_sys / $t_zu:.2f}×')")" "$q_sys" "$q_zu"
  done
done

table="$work/table.md"
{
  echo "| program | our mapping | rates | system s | ours s | speed-up | system SINAD dB | ours SINAD dB |"
  echo "|---|---|---|---:|---:|---:|---:|---:|"
  printf '%s\n' "${rows[@]}"
  echo
  echo "${minutes}-minute stereo file, the shortest of $runs runs, core $core of a shared $(nproc)-core machine"
  echo "($(date -u +%Y-%m-%d)); the times include each program's own decoding and writing."
} >"$table"
cat "$table"

if [ -n "$readme" ]; then
  "$py" - "$readme" "$table" <<'PY'
import re
import sys
readme, table = sys.argv[1], sys.argv[2]
text = open(readme).read()
block = open(table).read()
begin, end = "<!-- compat-bench:begin (bench/compat_bench.sh writes this block) -->", "<!-- compat-bench:end -->"
new, n = re.subn(re.escape(begin) + ".*?" + re.escape(end), lambda m: begin + "\n" + block + end, text, flags=re.S)
if n != 1:
    sys.exit("README has no compat-bench block")
open(readme, "w").write(new)
PY
fi
