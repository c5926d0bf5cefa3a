#!/usr/bin/env bash
# Installs what is missing, builds, runs the core tests once under AddressSanitizer and
# UBSan, the loader's fuzz target for a minute, then the default test suite (everything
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

# Every fuzz target (tests/fuzz/*_fuzz.cpp), sharing a bounded total time: KV_FUZZ_SECONDS
# (default 180) for a longer run. Clang with libFuzzer; fixed seed, fresh corpus.
if [ "${KV_SKIP_FUZZ:-0}" != "1" ]; then
  mkdir -p build-fuzz
  if ! tools/fuzz.sh "${KV_FUZZ_SECONDS:-180}" > build-fuzz/fuzz.log 2>&1; then
    tail -n 60 build-fuzz/fuzz.log
    echo "a fuzz target failed (full log: build-fuzz/fuzz.log)"
    exit 1
  fi
  grep -E '^== |^Done ' build-fuzz/fuzz.log || true
fi

tools/build.sh build
ctest --test-dir build -LE slow --output-on-failure --parallel "$jobs" --timeout 600
