#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz/*_fuzz.cpp) with clang in build-fuzz/ (or the
# folder KV_FUZZ_DIR names) and runs each for a share of a bounded total time.
#
# Usage: tools/fuzz.sh [total seconds, default $KV_FUZZ_SECONDS or 180] [target...]
#   KV_FUZZ_FLOOR  least seconds per target (default 10)
#   KV_FUZZ_PARALLEL  targets run at a time (default: the cores, at most one per 2 GB free)
#   KV_FUZZ_SEED   libFuzzer's random seed (default 1)
#   KV_FUZZ_KEEP   1 keeps the corpus grown by earlier runs (default: each run starts
#                  again from the seed files, so that two runs of one tree do the same)
#   KV_FUZZ_SKIP   targets left out when none are named (default: none)
#   KV_FUZZ_DIR    the build folder (default build-fuzz); one configured elsewhere with
#                  -DKV_FUZZ=ON, as tools/test.sh does, is used as it is
#   KV_FUZZ_NO_LEAKS  targets run without leak detection (none by default). Memory errors
#                  and undefined behaviour still fail them.
#
# A target's own limits (libFuzzer flags, on one line) are in tests/fuzz/<name>.options
# when it has them; they come after the common ones and so take their place.
#
# The corpus of a target is made of the files its seed writer tests/fuzz/<name>_seeds.cpp
# writes (run with the corpus directory as its argument) and the files of the directory
# tests/fuzz/<name>_seeds/, when either exists. A target fails the run when it finds a
# fault; the input is left in <build folder>/artifacts/<target>-*.
set -euo pipefail
cd "$(dirname "$0")/.."
total=${1:-${KV_FUZZ_SECONDS:-180}}
shift || true
floor=${KV_FUZZ_FLOOR:-10}
seed=${KV_FUZZ_SEED:-1}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  skip=" ${KV_FUZZ_SKIP-} "
  for f in tests/fuzz/*_fuzz.cpp; do
    t=$(basename "$f" .cpp)
    [[ "$skip" == *" $t "* ]] || targets+=("$t")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets"
  exit 0
fi
launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # The test programs' precompiled header only hits the cache with these two.
  CCACHE_SLOPPINESS="$(ccache -k sloppiness 2> /dev/null | tr -d ' '),pch_defines,time_macros"
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS#,}
fi
dir=${KV_FUZZ_DIR:-build-fuzz}
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DKV_FUZZ=ON -DKV_SANITIZE=ON \
    -DKV_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
fi
build=()
for t in "${targets[@]}"; do
  build+=("$t")
  [ -f "tests/fuzz/${t%_fuzz}_seeds.cpp" ] && build+=("${t%_fuzz}_seeds")
done
cmake --build "$dir" --parallel "${KV_FUZZ_JOBS:-$(nproc)}" --target "${build[@]}"

mkdir -p "$dir/artifacts" "$dir/logs"
# The targets run side by side, as many at a time as there are cores (and 2 GB of memory
# for each, the most a target may take), in waves: each target runs for the total divided
# by the number of waves, so that the step takes the total given however many targets
# there are. libFuzzer looks at the time once a second and stops after its limit has
# passed, so each target is given a second less than its share. The floor, when larger,
# stretches it.
parallel=${KV_FUZZ_PARALLEL:-$(nproc)}
memory_gb=$(awk '/^MemAvailable:/ { print int($2 / 1048576) }' /proc/meminfo 2> /dev/null || echo 0)
if [ "${memory_gb:-0}" -ge 2 ] && [ "$parallel" -gt $((memory_gb / 2)) ]; then
  parallel=$((memory_gb / 2))
fi
[ "$parallel" -lt 1 ] && parallel=1
waves=$(((${#targets[@]} + parallel - 1) / parallel))
per=$((total / waves - 1))
[ "$per" -lt "$floor" ] && per=$floor
echo "${#targets[@]} targets, $parallel at a time, ${per}s each"

# Runs one target; its output goes to its own log, printed whole once it ends.
run_target() {
  local t=$1 base=${1%_fuzz}
  local corpus=$dir/corpus/$t log=$dir/logs/$t.log
  [ "${KV_FUZZ_KEEP:-0}" = "1" ] || rm -rf "$corpus"
  mkdir -p "$corpus"
  if [ -x "$dir/tests/${base}_seeds" ]; then "$dir/tests/${base}_seeds" "$corpus"; fi
  if [ -d "tests/fuzz/${base}_seeds" ]; then cp -r "tests/fuzz/${base}_seeds/." "$corpus/"; fi
  local leaks=1 own=()
  [[ " ${KV_FUZZ_NO_LEAKS-} " == *" $t "* ]] && leaks=0
  if [ -f "tests/fuzz/$t.options" ]; then read -ra own < "tests/fuzz/$t.options"; fi
  echo "== $t: ${per}s, seed $seed, $(find "$corpus" -type f | wc -l) seed files" > "$log"
  # A target that names its readers (tests/fuzz/fuzz_reach.h) must get each of them past
  # its checks with the seed corpus alone; otherwise its fuzzing would explore the
  # refusals only.
  if grep -q '"fuzz_reach.h"' "tests/fuzz/$t.cpp"; then
    local reach=$dir/logs/$t.reach seeds=()
    mapfile -t seeds < <(find "$corpus" -type f | sort)
    rm -f "$reach"
    KV_FUZZ_REACHED=$reach ASAN_OPTIONS="detect_leaks=$leaks${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
      "$dir/tests/$t" -detect_leaks="$leaks" "${seeds[@]}" > "$log.seeds" 2>&1 || {
      cat "$log.seeds" >> "$log"
      echo "$t: a seed input failed" >> "$log"
      return 1
    }
    if [ ! -s "$reach" ] || grep -q '^missing ' "$reach"; then
      echo "$t: the seed corpus gets no input through these readers:" \
        "$(grep '^missing ' "$reach" 2> /dev/null | cut -d' ' -f2 | tr '\n' ' ')" >> "$log"
      return 1
    fi
    echo "$t: the seed corpus gets through $(wc -l < "$reach") readers" >> "$log"
  fi
  ASAN_OPTIONS="detect_leaks=$leaks${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
    "$dir/tests/$t" -seed="$seed" -max_total_time="$per" -max_len=16384 -timeout=10 \
    -detect_leaks="$leaks" \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/artifacts/$t-" \
    "${own[@]}" "$corpus" >> "$log" 2>&1
}

declare -A pids=()
failed=()
# Waits for one running target and notes it when it failed.
reap_one() {
  local done_pid status=0
  wait -n -p done_pid "${!pids[@]}" || status=$?
  local t=${pids[$done_pid]}
  unset "pids[$done_pid]"
  cat "$dir/logs/$t.log"
  [ "$status" -eq 0 ] || failed+=("$t")
}
for t in "${targets[@]}"; do
  while [ ${#pids[@]} -ge "$parallel" ]; do reap_one; done
  run_target "$t" &
  pids[$!]=$t
done
while [ ${#pids[@]} -gt 0 ]; do reap_one; done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz targets that found a fault: ${failed[*]}"
  exit 1
fi
