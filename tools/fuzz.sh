#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a bounded
# time. Usage: tools/fuzz.sh [seconds per target, default 60] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
if [ ! -f build-fuzz/build.ninja ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKV_FUZZ=ON -DKV_SANITIZE=ON \
    -DKV_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
for t in "${targets[@]}"; do
  seeds=${t%_fuzz}_seeds
  build=("$t")
  [ -f "tests/fuzz/$seeds.cpp" ] && build+=("$seeds")
  cmake --build build-fuzz --parallel "$(nproc)" --target "${build[@]}"
  corpus=build-fuzz/corpus/$t
  mkdir -p "$corpus" build-fuzz/artifacts
  [ -x "build-fuzz/tests/$seeds" ] && "build-fuzz/tests/$seeds" "$corpus"
  "build-fuzz/tests/$t" -max_total_time="$seconds" -max_len=16384 -timeout=10 \
    -artifact_prefix=build-fuzz/artifacts/ "$corpus"
done
