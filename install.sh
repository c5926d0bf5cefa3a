#!/usr/bin/env bash
# Installs the Debian packages this project builds, runs and tests with.
# Idempotent: does nothing (and touches no network) when every package is present.
set -euo pipefail

PACKAGES=(
  # toolchain
  g++ cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format lld
  # libraries the runner links
  zlib1g-dev libpng-dev libjpeg-dev libgif-dev libfreetype-dev
  libpcre3-dev libjson-c-dev libzip-dev
  libogg-dev libvorbisidec-dev libbox2d-dev
  # faces the build rasterises the built-in images and fonts from
  fonts-dejavu-core
  # platform stand-ins
  libsdl2-dev libgl-dev libegl-dev libgl1-mesa-dri libcurl4-openssl-dev
  # the desktop opener url_open starts
  xdg-utils
  # benchmark peers (linked by bench/ only)
  libsdl2-mixer-dev liblua5.4-dev
  # test peers
  python3 python3-pil python3-websockets python3-numpy
  curl sox pngcheck vorbis-tools xvfb xdotool x11-utils
  lua5.4
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install.sh: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
