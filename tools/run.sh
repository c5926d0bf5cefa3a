#!/usr/bin/env bash
# Installs what is missing, builds, and plays the game (data.win beside the executable).
set -euo pipefail
cd "$(dirname "$0")/.."
# Only the game and its data file: the tests and benchmarks are tools/test.sh's.
KV_BUILD_TARGETS="philtrone philtrone_data" tools/build.sh build
exec build/philtrone "$@"
