#!/usr/bin/env bash
# Installs what the build, the tests and the tools need (Debian packages).
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config clang-format-14
  libgtest-dev googletest libbenchmark-dev
  g++-arm-linux-gnueabihf g++-aarch64-linux-gnu qemu-user
  libsndfile1-dev
  libspeexdsp-dev libsoxr-dev libsamplerate0-dev libfftw3-dev
  libzita-resampler-dev libswresample-dev libavutil-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libasound2-dev alsa-utils
  python3-numpy python3-scipy python3-matplotlib
  python3-dev python3-setuptools python3-pip python3-venv python3-pybind11
  python3-soundfile python3-distributed python3-pytest python3-resampy
  llvm-14  # llvm-mca for bench/neon_mca.py
  samplerate-programs ffmpeg libasound2-plugins
  help2man
)

# --tool: only what the library and zu-resample need (the quick start).
if [ "${1:-}" = "--tool" ]; then
  packages=(cmake ninja-build g++ pkg-config libsndfile1-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
