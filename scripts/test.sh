#!/usr/bin/env bash
# Checks the formatting first (a few seconds), then builds and runs the
# whole suite five ways: natively with g++ and with clang (whose optimiser
# relies on other facts: the ABI's alignment of large arrays caught tables
# that g++ left unaligned), under
# AddressSanitizer + UndefinedBehaviorSanitizer (clang), and cross-compiled
# for 32-bit ARM (armhf, NEON kernels chosen at run time) under qemu-arm and
# for aarch64 under qemu-aarch64; then the many-streams test under
# ThreadSanitizer and each fuzzer for a short time.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/setup.sh

echo "=== format"
bash scripts/check_format.sh

jobs="$(nproc)"
out="${ZU_BUILD_ROOT:-$root/build}"
ctest_args=(--output-on-failure --no-tests=error -j "$jobs")

run() {
  local name="$1"; shift
  echo "=== $name"
  cmake -S . -B "$out/$name" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$out/$name" -j "$jobs"
  (cd "$out/$name" && ctest "${ctest_args[@]}")
}

run native -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++

# The Python package as a user installs it: pip into a venv over Debian's
# python3 (setup.py builds the library afresh with CMake), then its pytest
# suite against the native build's shared library as the reference for bits.
echo "=== python"
venv="$out/python-venv"
rm -rf "$venv"
/usr/bin/python3 -m venv --system-site-packages "$venv"
CMAKE_BUILD_PARALLEL_LEVEL="$jobs" "$venv/bin/python" -m pip install -q --no-build-isolation --no-index "$root/python"
# From outside the source tree, so that the installed package is the one imported.
pytest_rc=0
(cd "$out" && ZU_LIBRARY="$out/native/libzuresample.so" "$venv/bin/python" -m pytest -q -p no:cacheprovider \
  "$root/python/tests") || pytest_rc=$?
case "$pytest_rc" in
  0) ;;
  1) echo "python: tests failed"; exit 1 ;;
  5) echo "python: no tests collected"; exit 1 ;;
  *) echo "python: pytest stopped (exit status $pytest_rc)"; exit 1 ;;
esac
# The drop-in libsamplerate, soxr and speexdsp libraries under the real
# programs that use them (seconds).
echo "=== compat programs"
bash tests/compat/programs.sh "$out/native"
run clang -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run sanitize -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZU_SANITIZE=ON -DZU_BUILD_PYTHON=ON
run armhf -DCMAKE_TOOLCHAIN_FILE="$root/cmake/armhf-toolchain.cmake"
run aarch64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-toolchain.cmake"

# The many-streams test under ThreadSanitizer (clang): the library and that
# test only.
tsan=-fsanitize=thread
echo "=== tsan"
cmake -S . -B "$out/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$tsan" -DCMAKE_CXX_FLAGS="$tsan" \
  -DCMAKE_EXE_LINKER_FLAGS="$tsan" -DCMAKE_SHARED_LINKER_FLAGS="$tsan" >/dev/null
cmake --build "$out/tsan" -j "$jobs" --target test_many_streams
(cd "$out/tsan" && TSAN_OPTIONS=halt_on_error=1 ctest "${ctest_args[@]}" -R '^ManyStreams\.')

# The fuzzers (clang, libFuzzer, ASan + UBSan), each for a short fixed time
# from its committed seeds (ZU_FUZZ_SECONDS, 20 by default).
echo "=== fuzz"
cmake -S . -B "$out/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZU_FUZZ=ON \
  -DZU_FUZZ_SECONDS="${ZU_FUZZ_SECONDS:-20}" >/dev/null
cmake --build "$out/fuzz" -j "$jobs" --target zu_fuzzers
(cd "$out/fuzz" && ctest "${ctest_args[@]}" -L fuzz)
echo "=== all passed: format, native, clang, sanitize, armhf, aarch64, tsan, fuzz"
