#!/usr/bin/env bash
# Installs what is missing, builds, runs the core tests once under AddressSanitizer and
# UBSan, the fuzz targets for a minute each, then the default test suite (everything
# but the `slow` label).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
./install.sh

if [ "${KV_SKIP_ASAN:-0}" != "1" ]; then
  if [ ! -f build-asan/build.ninja ]; then
    cmake -S . -B build-asan -G Ninja -DKV_SANITIZE=ON -DKV_BUILD_BENCH=OFF \
      -DCMAKE_BUILD_TYPE=Debug
  fi
  cmake --build build-asan --parallel "$jobs" --target test_core
  ASAN_OPTIONS=detect_leaks=1 build-asan/tests/test_core --gtest_brief=1
fi

# The fuzz targets of the game-data loader and the graphics chunk readers, each for a
# bounded time (clang with libFuzzer).
if [ "${KV_SKIP_FUZZ:-0}" != "1" ]; then
  mkdir -p build-fuzz
  if ! tools/fuzz.sh "${KV_FUZZ_SECONDS:-60}" loader_fuzz graphics_chunks_fuzz \
      > build-fuzz/fuzz.log 2>&1; then
    tail -n 60 build-fuzz/fuzz.log
    echo "a fuzz target failed (full log: build-fuzz/fuzz.log)"
    exit 1
  fi
  tail -n 3 build-fuzz/fuzz.log
fi

tools/build.sh build
ctest --test-dir build -LE slow --output-on-failure --parallel "$jobs" --timeout 600
