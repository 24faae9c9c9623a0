#!/usr/bin/env bash
# Real programs on the drop-in libraries of a build folder: sndfile-resample
# (libsamplerate) at each converter, ffmpeg's soxr resampler at precisions
# that reach each preset, and aplay through alsa-plugins' speexrate with the
# speexdsp layer preloaded.  Each run shows our library loaded (the loader's
# own log), and its output's frames, level and SINAD are measured on a tone
# (tests/compat/tone_check.py).  Seconds of audio, seconds of time.
#
#   tests/compat/programs.sh BUILD_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
compat="$(cd "$1" && pwd)/compat"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
py=/usr/bin/python3
check() { "$py" "$here/tone_check.py" "$@"; }
failed=0

# Did the program load (or bind to) the library under compat/?  The loader
# logs "calling init: PATH" for each object it initialises.
loaded() {
  local lib="$1" log="$2"
  if grep -q "calling init: $compat/$lib" "$log"; then
    return 0
  fi
  echo "FAIL $lib not loaded from $compat" >&2
  failed=1
}

# One second of stereo at 44100 Hz, -6 dBFS: 997 Hz left, 1499 Hz right.
# 44117 frames, so that n * 48000 / 44100 is not a whole number.
"$py" - "$work" <<'PY'
import sys
import numpy as np
from scipy.io import wavfile
n = 44117
t = np.arange(n) / 44100.0
x = np.stack([0.5 * np.sin(2 * np.pi * 997 * t), 0.5 * np.sin(2 * np.pi * 1499 * t)], 1)
wavfile.write(sys.argv[1] + "/in_f32.wav", 44100, x.astype(np.float32))
(np.round(x * 32767.0).astype("<i2")).tofile(sys.argv[1] + "/in_s16.raw")
PY
tone=(--rate 48000 --freqs 997,1499 --amp 0.5)

echo "--- sndfile-resample (libsamplerate.so.0)"
if command -v sndfile-resample >/dev/null; then
  # converter, SINAD floor, largest time offset in output frames (the
  # zero-order hold lags half an input frame by its nature).
  for row in "0 130 0.01" "1 130 0.01" "2 115 0.01" "3 20 0.6" "4 50 0.01"; do
    read -r c sinad offset <<<"$row"
    sndfile-resample -to 48000 -c "$c" "$work/in_f32.wav" "$work/sys.wav" >/dev/null
    want=$("$py" -W ignore -c "from scipy.io import wavfile; print(len(wavfile.read('$work/sys.wav')[1]))")
    LD_DEBUG=libs LD_LIBRARY_PATH="$compat" sndfile-resample -to 48000 -c "$c" "$work/in_f32.wav" "$work/zu.wav" \
      >/dev/null 2>"$work/log"
    loaded libsamplerate.so.0 "$work/log"
    # libsamplerate's own total for the sinc converters depends on its
    # caller's blocks (floor(n * ratio) or one more); ours is floor(n * ratio).
    check "$work/zu.wav" "${tone[@]}" --frames "$want" --frames-tol 1 --min-sinad "$sinad" --max-offset "$offset" \
      --label "sndfile-resample -c $c" || failed=1
  done
else
  echo "sndfile-resample not found (samplerate-programs)"; failed=1
fi

echo "--- ffmpeg aresample=resampler=soxr (libsoxr.so.0)"
if command -v ffmpeg >/dev/null; then
  # precision (bits) -> preset: 16 medium, 20 high, 24 very_high (ffmpeg
  # takes 15 to 33 bits, so the low preset is out of its reach).
  for row in "16 110" "20 130" "24 130"; do
    read -r bits sinad <<<"$row"
    args=(-hide_banner -loglevel error -y -i "$work/in_f32.wav" -af "aresample=resampler=soxr:precision=$bits"
          -ar 48000 -c:a pcm_f32le)
    ffmpeg "${args[@]}" "$work/sys.wav"
    want=$("$py" -W ignore -c "from scipy.io import wavfile; print(len(wavfile.read('$work/sys.wav')[1]))")
    LD_DEBUG=libs LD_LIBRARY_PATH="$compat" ffmpeg "${args[@]}" "$work/zu.wav" 2>"$work/log"
    loaded libsoxr.so.0 "$work/log"
    check "$work/zu.wav" "${tone[@]}" --frames "$want" --min-sinad "$sinad" --max-offset 0.01 \
      --label "ffmpeg soxr precision=$bits" || failed=1
  done
else
  echo "ffmpeg not found"; failed=1
fi

echo "--- aplay through speexrate (libzuresample_speexdsp.so preloaded)"
alsa_lib="$(pkg-config --variable=libdir alsa 2>/dev/null || true)/alsa-lib"
if command -v aplay >/dev/null && [ -e "$alsa_lib/libasound_module_rate_speexrate.so" ]; then
  # converter -> speexdsp quality -> preset: speexrate 3 low, _medium 5 low,
  # _best 10 very_high (all near the 16-bit output's own limit).  Periods of
  # 100 ms hold the exact ratio, 4410 : 4800; the file holds the filter's
  # delay first, as the plugin's output does.
  for row in "speexrate 85" "speexrate_medium 85" "speexrate_best 85"; do
    read -r conv sinad <<<"$row"
    cat >"$work/.asoundrc" <<RC
pcm.zutest {
    type rate
    slave {
        pcm { type file file "$work/out.raw" format "raw" slave.pcm "null" }
        rate 48000
    }
    converter "$conv"
}
RC
    rm -f "$work/out.raw"
    env -u XDG_CONFIG_HOME -u ALSA_CONFIG_PATH HOME="$work" LD_DEBUG=libs,bindings \
      LD_PRELOAD="$compat/libzuresample_speexdsp.so" \
      aplay -q -D zutest -t raw -f S16_LE -r 44100 -c 2 --period-size=4410 --buffer-size=17640 \
      "$work/in_s16.raw" 2>"$work/log"
    if ! grep -q "to $compat/libzuresample_speexdsp.so .*speex_resampler_process_interleaved_int" "$work/log"; then
      echo "FAIL $conv: speexrate did not bind to our speex_resampler calls" >&2
      failed=1
    fi
    # aplay plays whole periods: the file holds at least the input's span.
    frames=$(( $(stat -c %s "$work/out.raw") / 4 ))
    if [ "$frames" -lt 48018 ]; then
      echo "FAIL $conv: $frames frames, fewer than the input's 48018" >&2
      failed=1
    fi
    check "$work/out.raw" --raw s16 --channels 2 "${tone[@]}"  --span 48000 --min-sinad "$sinad" --label "aplay $conv" || failed=1
  done
else
  echo "aplay or alsa-plugins' speexrate not found (alsa-utils, libasound2-plugins)"; failed=1
fi

exit "$failed"
