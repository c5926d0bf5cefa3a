#!/usr/bin/env bash
# Times the test command as CI runs it on a two-core machine: a fresh clone of the
# committed tree into a temporary folder, then tools/test.sh under `taskset -c 0,1` (so
# that nproc and every -j see two cores) without the compiler cache, one line per phase
# (wall and CPU seconds) and the total.
# Usage: tools/ci_time.sh [cpus, default 0,1]   (KV_FUZZ_SECONDS etc. pass through)
#   KV_CI_TIME_LOGS  a folder that keeps the run's log and the test runs' logs and times
#                    (ctest's LastTest.log and CTestCostData.txt of each build folder) once
#                    the clone is gone
set -euo pipefail
cd "$(dirname "$0")/.."
cpus=${1:-0,1}
work=$(mktemp -d /tmp/kv_ci_time.XXXXXX)
keep_logs() {
  local logs=${KV_CI_TIME_LOGS:-} d
  if [ -n "$logs" ]; then
    mkdir -p "$logs"
    cp "$work/test.log" "$work/phases" "$logs/" 2> /dev/null || true
    for d in "$work"/tree/build*/; do
      [ -d "$d/Testing/Temporary" ] || continue
      mkdir -p "$logs/$(basename "$d")"
      cp "$d"/Testing/Temporary/*.log "$d"/Testing/Temporary/CTestCostData.txt "$logs/$(basename "$d")/" 2> /dev/null || true
      cp "$d"/.ninja_log "$logs/$(basename "$d")/ninja_log" 2> /dev/null || true
    done
  fi
  rm -rf "$work"
}
trap keep_logs EXIT
git clone -q . "$work/tree"
times_file=$work/phases
start=$(date +%s.%N)
status=0
(cd "$work/tree" && CCACHE_DISABLE=1 KV_PHASE_TIMES=$times_file taskset -c "$cpus" tools/test.sh) \
  > "$work/test.log" 2>&1 || status=$?
end=$(date +%s.%N)
printf '%-24s %9s %9s\n' phase wall_s cpu_s
awk '{ printf "%-24s %9.1f %9.1f\n", $1, $2, $3 + $4 }' "$times_file"
awk -v s="$start" -v e="$end" 'BEGIN { printf "%-24s %9.1f\n", "total", e - s }'
if [ "$status" -ne 0 ]; then
  tail -n 40 "$work/test.log"
  echo "the test command failed (exit $status)"
fi
exit "$status"
