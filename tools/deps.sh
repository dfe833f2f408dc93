#!/usr/bin/env bash
# Installs the Debian packages of what is asked: `game` (the default: the
# build of Ostrun, Pelvane and the sample game, and what the game needs to
# run), `test` (the test suites, the sanitizer and fuzz builds, the virtual
# display and window manager they run on) and `bench` (the benchmarks and
# their peers, Lua 5.4 and LuaJIT's interpreter). Only what is missing is
# installed; the package lists are refreshed at most once.
set -euo pipefail

GAME=(
  g++ cmake ninja-build pkg-config make
  libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev
  fontconfig libfontconfig-dev fonts-dejavu-core
  libjpeg-dev
  libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  lame
)
TEST=(
  libgtest-dev libgmock-dev
  xvfb xauth xdotool x11-utils openbox libx11-dev
  clang libclang-rt-dev
)
BENCH=(
  libbenchmark-dev
  lua5.4 liblua5.4-dev luajit
)

groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(game)
PACKAGES=()
for g in "${groups[@]}"; do
  case "$g" in
    game) PACKAGES+=("${GAME[@]}") ;;
    test) PACKAGES+=("${TEST[@]}") ;;
    bench) PACKAGES+=("${BENCH[@]}") ;;
    *) echo "deps: unknown group '$g' (game, test, bench)" >&2; exit 2 ;;
  esac
done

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
