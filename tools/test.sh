#!/usr/bin/env bash
# Installs what is missing, builds, runs every unit and gpu test program once under
# AddressSanitizer and UBSan, every fuzz target for a bounded total time, checks the
# formatting of the changed files, then builds with warnings as errors and runs the default
# test suite (everything but the `slow` label). The sanitizer tests and the fuzz targets
# share one clang build (build-asan/), so the library is compiled twice, not three times.
#   KV_SKIP_ASAN=1 / KV_SKIP_FUZZ=1   leave those steps out
#   KV_FUZZ_SECONDS                   total fuzzing time (default 180)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# Runs one phase of the command; with KV_PHASE_TIMES naming a file (tools/ci_time.sh),
# appends its name, wall seconds and the user and system seconds of its processes.
phase() {
  local name=$1
  shift
  if [ -z "${KV_PHASE_TIMES:-}" ]; then
    "$@"
    return
  fi
  local start end before after status=0
  # `times` in the shell itself: in a command substitution it would count nothing.
  times > "$KV_PHASE_TIMES.before"
  before=$(tail -n 1 "$KV_PHASE_TIMES.before")
  start=$(date +%s.%N)
  "$@" || status=$?
  end=$(date +%s.%N)
  times > "$KV_PHASE_TIMES.after"
  after=$(tail -n 1 "$KV_PHASE_TIMES.after")
  rm -f "$KV_PHASE_TIMES.before" "$KV_PHASE_TIMES.after"
  # `times` prints the children's user and system time as e.g. "1m2.345s 0m0.500s".
  awk -v n="$name" -v s="$start" -v e="$end" -v b="$before" -v a="$after" '
    function secs(t,  m) { m = t; sub(/m.*/, "", m); sub(/^[0-9]+m/, "", t); sub(/s$/, "", t); return m * 60 + t }
    BEGIN { split(b, x, " "); split(a, y, " ");
            printf "%s %.1f %.1f %.1f\n", n, e - s, secs(y[1]) - secs(x[1]), secs(y[2]) - secs(x[2]) }' \
    >> "$KV_PHASE_TIMES"
  return "$status"
}

phase install ./install.sh
launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # The test programs' precompiled header only hits the cache with these two.
  CCACHE_SLOPPINESS="$(ccache -k sloppiness 2> /dev/null | tr -d ' '),pch_defines,time_macros"
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS#,}
fi

# The sanitizer build: clang, AddressSanitizer and UBSan, the fuzz targets with their
# coverage feedback in the library, optimised at -O1 with line tables only (what the
# sanitizers' reports need), the library's standard headers precompiled, the library, the
# game data writer and the test programs in unity batches (tools/unity_check.py below
# checks that no file of a batch sees another's file-local names, tests or types). A folder
# configured otherwise (an older gcc one) is made again.
sanitize_dir=build-asan
if [ -f $sanitize_dir/CMakeCache.txt ] && ! { grep -q '^KV_FUZZ:BOOL=ON' $sanitize_dir/CMakeCache.txt &&
  grep -q '^KV_UNITY:BOOL=ON' $sanitize_dir/CMakeCache.txt; }; then
  rm -rf $sanitize_dir
fi
if [ "${KV_SKIP_ASAN:-0}" != "1" ] || [ "${KV_SKIP_FUZZ:-0}" != "1" ]; then
  if [ ! -f $sanitize_dir/build.ninja ]; then
    CC=clang CXX=clang++ phase asan-configure cmake -S . -B $sanitize_dir -G Ninja -DKV_SANITIZE=ON \
      -DKV_FUZZ=ON -DKV_BUILD_BENCH=OFF -DKV_PCH=ON -DKV_UNITY=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
      "${launcher[@]}"
  fi
  phase asan-build cmake --build $sanitize_dir --parallel "$jobs"
  # A clash of file-local names between two files of one batch can compile and bind a
  # call to the other file's helper; batches shift whenever a file is added.
  phase unity-check tools/unity_check.py $sanitize_dir/src $sanitize_dir/tools $sanitize_dir/tests
fi

# Runs a command with the sanitizers' options: leaks of the window system and GL drivers
# suppressed, UBSan stopping at its first report. The GL driver's command thread stays off
# (KV_GL_THREAD=0, for the runner's own processes the tests start too): the leak checker's
# thread tracer faults on it at exit. The default run below keeps it on.
lsan_suppressions=$PWD/tools/lsan.supp
sanitized() {
  KV_GL_THREAD=0 ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
    LSAN_OPTIONS=suppressions=$lsan_suppressions:print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "$@"
}

# The programs of a build folder's tests of one label, those with most tests first, each
# with its number of tests.
label_programs() {
  ctest --test-dir "$1" -N -L "^$2\$" --show-only=json-v1 | python3 -c '
import collections, json, sys
tests = json.load(sys.stdin)["tests"]
for program, count in collections.Counter(t["command"][0] for t in tests).most_common():
    print(program, count)'
}

# Runs one shard (program, index, count) with its output in the log named last and the
# times of its tests in a JSON file beside it.
run_shard() {
  (cd "$(dirname "$1")" && GTEST_SHARD_INDEX=$2 GTEST_TOTAL_SHARDS=$3 \
    sanitized timeout 1800 "$1" --gtest_brief=1 --gtest_filter="-$excluded" \
    "--gtest_output=json:$4.json") > "$4" 2>&1
}

# True when a shard's JSON report exists and lists tests and no failure.
shard_passed() {
  python3 -c '
import json, sys
report = json.load(open(sys.argv[1]))
sys.exit(0 if report.get("tests", 0) > 0 and report.get("failures", 1) == 0 else 1)' "$1" 2> /dev/null
}

# One shard of a test program (every n-th test of it, in one process), run in the
# program's folder as ctest runs it, its output in a log beside the program and the times
# of its tests in a JSON file beside that; the log is kept and named on failure. At most
# half an hour a shard.
sanitized_shard() {
  local program=$1 index=$2 count=$3 log=$1.shard-$2-of-$3.log status=0
  run_shard "$program" "$index" "$count" "$log" || status=$?
  # The leak checker's own thread tracer faults at the exit of some programs inside the GL
  # driver's threads, after every test of the shard has passed, depending on the layout of
  # the process (the length of its environment and arguments): the leaks were then not
  # checked. The shard is run again once the other shards are done (sanitized_shards); a
  # second such exit is the tool's, not the tests': it is reported, and the shard's tests
  # stand as passed under the address and undefined-behaviour checks.
  if [ "$status" -ne 0 ] && grep -q 'Tracer caught signal' "$log" && shard_passed "$log.json"; then
    mv "$log" "$log.tracer-fault"
    if [ -n "${tracer_retry:-}" ]; then
      echo "$(basename "$program") shard $index of $count: the leak checker's tracer faulted at exit after every test passed; it runs again after the others"
      printf '%s %s %s\n' "$program" "$index" "$count" >> "$tracer_retry"
    else
      echo "WARNING: $(basename "$program") shard $index of $count: the leak checker's tracer faulted at exit again after every test passed; its leaks are not checked in this run (log: $log.tracer-fault)"
    fi
    return 0
  fi
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    echo "$(basename "$program") shard $index of $count failed with status $status (log: $log)"
    return 1
  fi
}

# Runs test programs (lines "program tests bound" on standard input) in shards of one
# process each, in one queue, one process more at a time than there are cores (many tests
# wait on a socket, a child process or a real clock), the first programs' shards first. A
# program has as many shards as there are cores (two at least, sixteen at most: the orders
# of tests these have been checked in), and more when it has more tests than its bound
# (0: no such bound), so that no shard runs long in one process. Many tests in one process
# see the state earlier tests leave (an object left in the collector's table, a hook left
# filled, a game's shaders), which a process per test would hide; and one process per test
# spent more on starting instrumented programs (and the GL driver, and the leak check at
# their exit) than on most of their tests.
sanitized_shards() {
  local program tests most index shards status=0
  rm -f "$tracer_retry"
  while read -r program tests most; do
    shards=$((jobs > 2 ? (jobs < 16 ? jobs : 16) : 2))
    if [ "$most" -gt 0 ] && [ $(((tests + most - 1) / most)) -gt "$shards" ]; then
      shards=$(((tests + most - 1) / most))
    fi
    for ((index = 0; index < shards; index++)); do
      printf '%s %s %s\n' "$program" "$index" "$shards"
    done
  done | xargs -P $((jobs + 1)) -L 1 bash -c 'sanitized_shard "$@"' _ || status=$?
  # The shards whose exit the tracer faulted on, one at a time.
  if [ -s "$tracer_retry" ]; then
    local retry
    retry=$(cat "$tracer_retry")
    rm -f "$tracer_retry"
    printf '%s\n' "$retry" | tracer_retry='' xargs -P 1 -L 1 bash -c 'sanitized_shard "$@"' _ ||
      status=$?
  fi
  return "$status"
}

# ctest's record of the tests' times (CTestCostData.txt), made from the shards' JSON
# files: the default run starts the tests that took longest first when it knows their
# times, so that the long play-throughs do not start last and leave a core idle at the end.
shard_costs() {
  python3 - "$1" "$2" << 'PY'
import glob, json, os, sys
folder, out = sys.argv[1], sys.argv[2]
lines = []
for path in sorted(glob.glob(os.path.join(folder, "tests", "*.shard-*.log.json"))):
    with open(path) as f:
        report = json.load(f)
    for suite in report.get("testsuites", []):
        for test in suite.get("testsuite", []):
            seconds = float(str(test.get("time", "0s")).rstrip("s") or 0)
            lines.append("%s.%s 1 %g" % (suite["name"], test["name"], seconds))
os.makedirs(os.path.dirname(out), exist_ok=True)
with open(out, "w") as f:
    f.write("\n".join(lines + ["---", ""]))
PY
}

if [ "${KV_SKIP_ASAN:-0}" != "1" ]; then
  # The test that faults on purpose (the crash report of a faulting compiled function) is
  # left to the plain build, where the runner's own handler, not the sanitizer's, sees the
  # fault. So are the surface tests (gpu): run under the sanitizers, the leak checker's own
  # thread tracer faults at their exit (inside the driver's threads), though each passes
  # clean when started by hand.
  excluded='*.AFaultingCompiledFunctionWritesOneReport:SurfaceTest.*'
  export -f sanitized sanitized_shard run_shard shard_passed
  tracer_retry=$PWD/$sanitize_dir/tests/tracer-retry.list
  export excluded jobs lsan_suppressions tracer_retry
  rm -f $sanitize_dir/tests/*.shard-*.log $sanitize_dir/tests/*.shard-*.log.json \
    $sanitize_dir/tests/*.shard-*.log.tracer-fault
  # The gpu-labelled tests (the game's play-throughs among them) in shards of at most 40
  # tests, then the unit tests: one queue, the longest shards first, so that the shortest
  # end it and no core waits long on a last one. A sanitizer build keeps the GL driver
  # loaded to the end (src/platform/gpu/device.cpp), so its leaks are suppressed by its
  # name.
  mapfile -t programs < <(label_programs $sanitize_dir gpu | sed 's/$/ 40/'
    label_programs $sanitize_dir unit | sed 's/$/ 0/')
  if [ "${#programs[@]}" -eq 0 ]; then
    echo "no test programs found in $sanitize_dir"
    exit 1
  fi
  phase asan-tests sanitized_shards < <(printf '%s\n' "${programs[@]}")
  shard_costs $sanitize_dir $sanitize_dir/Testing/Temporary/CTestCostData.txt
fi

# Every fuzz target (tests/fuzz/*_fuzz.cpp), sharing a bounded total time: KV_FUZZ_SECONDS
# (default 180) for a longer run. Clang with libFuzzer; fixed seed, fresh corpus.
if [ "${KV_SKIP_FUZZ:-0}" != "1" ]; then
  if ! KV_FUZZ_DIR=$sanitize_dir phase fuzz tools/fuzz.sh "${KV_FUZZ_SECONDS:-180}" \
    > $sanitize_dir/fuzz.log 2>&1; then
    tail -n 60 $sanitize_dir/fuzz.log
    echo "a fuzz target failed (full log: $sanitize_dir/fuzz.log)"
    exit 1
  fi
  grep -E '^== |^Done ' $sanitize_dir/fuzz.log || true
fi

# The formatting of the files changed since the merge base with main: a file that is not
# formatted fails the run (tools/format.sh --fix formats it).
phase format tools/format.sh

# The main build treats the library's and the executable's warnings as errors; line
# tables only (-g1), which is what its backtraces and failure reports use, and a fifth
# less compile time than full debug information. It compiles each library file on its
# own (no unity batches): the check that each includes the project's headers it uses; the
# standard headers most files include are precompiled (about a tenth of the library's
# compile time). The benchmarks, the game data writer and the test programs are compiled
# in unity batches, checked as the sanitizer build's are.
if [ -f build/build.ninja ]; then
  cmake -S . -B build -DKV_WERROR=ON -DKV_PCH=ON -DKV_BENCH_UNITY=ON > /dev/null
fi
phase build tools/build.sh build -DKV_WERROR=ON -DKV_PCH=ON -DKV_BENCH_UNITY=ON \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  "${launcher[@]}"
phase unity-check-main tools/unity_check.py build/bench build/tools build/tests
# A first run of this folder takes the tests' times of the sanitizer run (shard_costs).
costs=Testing/Temporary/CTestCostData.txt
if [ ! -f build/$costs ] && [ -f $sanitize_dir/$costs ]; then
  mkdir -p build/Testing/Temporary
  cp $sanitize_dir/$costs build/$costs
fi
# One test more at a time than there are cores: many tests wait on a socket, a child
# process or a real clock, which left a core idle for about a sixth of this phase.
phase tests ctest --test-dir build -LE slow --output-on-failure --parallel $((jobs + 1)) --timeout 600
