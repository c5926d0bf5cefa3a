#!/usr/bin/env bash
# Installs what is missing, configures and builds. Usage: tools/build.sh [build-dir] [cmake args...]
# KV_BUILD_TARGETS (space-separated) builds only those targets instead of everything.
set -euo pipefail
cd "$(dirname "$0")/.."
./install.sh
dir=${1:-build}
shift || true
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja "$@"
fi
# shellcheck disable=SC2086 # the list is split into its targets
cmake --build "$dir" --parallel "$(nproc)" ${KV_BUILD_TARGETS:+--target $KV_BUILD_TARGETS}
