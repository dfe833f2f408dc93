#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Only what is missing is installed; the package lists are refreshed at most once.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config make
  libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev
  fontconfig libfontconfig-dev fonts-dejavu-core
  libjpeg62-turbo-dev
  libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  xvfb xauth xdotool
  lame
  libgtest-dev libgmock-dev libbenchmark-dev
  lua5.4 liblua5.4-dev luajit
  clang libclang-rt-14-dev libfuzzer-14-dev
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

echo "deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
