#!/usr/bin/env bash
# Installs what is missing, configures and builds. Usage: tools/build.sh [build-dir] [cmake args...]
set -euo pipefail
cd "$(dirname "$0")/.."
./install.sh
dir=${1:-build}
shift || true
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja "$@"
fi
cmake --build "$dir" --parallel "$(nproc)"
