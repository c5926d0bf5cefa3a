#!/usr/bin/env bash
# Installs what is missing, builds, runs every unit test program once under
# AddressSanitizer and UBSan, every fuzz target for a bounded total time, then the default
# test suite (everything but the `slow` label).
#   KV_SKIP_ASAN=1 / KV_SKIP_FUZZ=1   leave those steps out
#   KV_FUZZ_SECONDS                   total fuzzing time (default 180)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
./install.sh
launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # The test programs' precompiled header only hits the cache with these two.
  CCACHE_SLOPPINESS="$(ccache -k sloppiness 2> /dev/null | tr -d ' '),pch_defines,time_macros"
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS#,}
fi

if [ "${KV_SKIP_ASAN:-0}" != "1" ]; then
  if [ ! -f build-asan/build.ninja ]; then
    cmake -S . -B build-asan -G Ninja -DKV_SANITIZE=ON -DKV_BUILD_BENCH=OFF \
      -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}"
  fi
  cmake --build build-asan --parallel "$jobs"
  # Leaks of the window system and GL drivers are suppressed; the test that faults on
  # purpose (the crash report of a faulting compiled function) is left to the plain build,
  # where the runner's own handler, not the sanitizer's, sees the fault.
  excluded='AFaultingCompiledFunctionWritesOneReport'
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
    LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp:print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan -L unit -E "$excluded" \
    --output-on-failure --parallel "$jobs" --timeout 900
  # Then the gpu-labelled tests, the game's play-throughs among them. A sanitizer build
  # keeps the GL driver loaded to the end (src/platform/gpu/device.cpp), so its leaks are
  # suppressed by its name.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
    LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp:print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan -L gpu -E "$excluded" \
    --output-on-failure --parallel "$jobs" --timeout 900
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
