#!/usr/bin/env bash
# Installs what is missing, builds Ostrun and Pelvane (no tests, no
# benchmarks), brings the sample game's data in sample-data/ up to date and
# starts the game there. The settings, high scores and screenshots the game
# writes into sample-data/ stay when build/ is deleted.
set -euo pipefail
cd "$(dirname "$0")"
./tools/deps.sh game

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUILD_TESTING=OFF -DOSTRUN_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" --target ostrun pelvane sample_data

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (DISPLAY is not set); start it from a desktop session" >&2
  exit 1
fi
data=$(sed -n 's/^OSTRUN_SAMPLE_DIR:PATH=//p' build/CMakeCache.txt)
cd "${data:-sample-data}"
# The scripts' print natives write to standard output, which a windowed game
# has nowhere to show (a heads-up display prints every frame); OSTRUN_STDOUT
# names a file to keep it in instead.
exec "$OLDPWD/build/ostrun" "$@" > "${OSTRUN_STDOUT:-/dev/null}"
