#!/usr/bin/env bash
# Installs what is missing, builds Ostrun and Pelvane, generates the sample
# game's data and starts the game in that data directory.
set -euo pipefail
cd "$(dirname "$0")"
./tools/deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if cmake --build build --target help | grep -q '^sample_data'; then
  cmake --build build --target sample_data
fi

if [ ! -x build/ostrun ]; then
  echo "run.sh: the game program is not built yet; built so far:" >&2
  ls build | grep -E '^(pelvane|sample_gen|.*_tests)$' >&2 || true
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (DISPLAY is not set); start it from a desktop session" >&2
  exit 1
fi
cd build/sample-data
exec ../ostrun "$@"
