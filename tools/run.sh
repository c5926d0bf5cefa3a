#!/usr/bin/env bash
# Installs what is missing, builds, and plays the game (data.win beside the executable).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh build
exec build/philtrone "$@"
