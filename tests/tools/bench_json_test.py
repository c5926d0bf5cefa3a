#!/usr/bin/python3
"""The benchmark program's results are for tools: for one benchmark of each drawing family,
kv_bench --benchmark_format=json writes JSON that parses (nothing of the runner's own log
among it) and exits by itself, with the GL driver's command thread on.

Usage: bench_json_test.py <kv_bench>"""
import json
import os
import subprocess
import sys

# One filter per family; the rich-text one as a user runs it (its benchmarks share a game).
FAMILIES = [
    "^BM_BatchQuads", "^BM_DrawRoomInstances", "^BM_GpuMapAndDraw", "InkstandDraw",
    "^BM_ParticleSystemDraw", "^BM_SequenceDraw", "^BM_SkeletonPoseAndDraw",
    "^BM_SpriteBatch", "^BM_DrawText", "^BM_TilemapScrolled", "^BM_VectorSprite",
    "^BM_GifAddSurface", "^BM_GlReference",
]


def main():
    if len(sys.argv) != 2:
        print("usage: bench_json_test.py <kv_bench>", file=sys.stderr)
        return 1
    bench = sys.argv[1]
    env = dict(os.environ, mesa_glthread="true", SDL_VIDEODRIVER="offscreen",
               SDL_AUDIODRIVER="dummy")
    failures = []
    for family in FAMILIES:
        try:
            r = subprocess.run([bench, "--benchmark_filter=" + family, "--benchmark_format=json",
                                "--benchmark_min_time=0.01"], env=env, capture_output=True,
                               text=True, timeout=300)
        except subprocess.TimeoutExpired:
            failures.append("%s: did not exit within 300 s" % family)
            continue
        if r.returncode != 0:
            failures.append("%s: exit code %d\n%s" % (family, r.returncode, r.stderr[-2000:]))
            continue
        try:
            report = json.loads(r.stdout)
        except ValueError as e:
            failures.append("%s: the JSON does not parse (%s):\n%s" % (family, e, r.stdout[:2000]))
            continue
        runs = report.get("benchmarks", [])
        if not runs:
            failures.append("%s: no benchmark ran" % family)
        for run in runs:
            if run.get("error_occurred"):
                failures.append("%s: %s: %s" % (family, run.get("name"), run.get("error_message")))
    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
