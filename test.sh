#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
# the unit, display and end-to-end suites under Xvfb, the unit suites again
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")"
./tools/deps.sh game test bench

JOBS=$(nproc)
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
export SDL_AUDIODRIVER=dummy
export OSTRUN_DIALOGS=stderr

run_suite() {  # build-dir label parallel
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$1" --output-on-failure --timeout 600 -L "^$2\$" -j "$3"
}

echo "== build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DOSTRUN_BENCH=ON >/dev/null
cmake --build build -j "$JOBS"
if cmake --build build --target help | grep -q '^sample_data'; then
  cmake --build build --target sample_data
fi

echo "== unit tests"
run_suite build unit "$JOBS"
echo "== display tests"
run_suite build gl "$JOBS"
echo "== end-to-end tests"
run_suite build e2e 1

echo "== sanitizer build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOSTRUN_SANITIZE=ON -DOSTRUN_BENCH=OFF >/dev/null
cmake --build build-asan -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan unit "$JOBS"
if cmake --build build-asan --target help | grep -q '^sample_data'; then
  echo "== sanitizer build: start, menu and close, leaks checked"
  ASAN_OPTIONS=detect_leaks=0 cmake --build build-asan --target sample_data
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 xvfb-run -a \
    -s "-screen 0 1280x1024x24" ctest --test-dir build-asan --output-on-failure --timeout 600 \
    -L '^e2e$' -R 'SampleGameReachesTheMainMenu'
fi

if ls fuzz/*.cpp >/dev/null 2>&1; then
  echo "== fuzz targets (${FUZZ_SECONDS}s each)"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DOSTRUN_FUZZ=ON -DOSTRUN_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j "$JOBS" --target fuzz_all
  pids=()
  names=()
  for src in fuzz/*.cpp; do
    name=$(basename "$src" .cpp)
    corpus=build-fuzz/corpus/$name
    mkdir -p "$corpus"
    seeds=()
    [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
    ( cd build-fuzz && ASAN_OPTIONS=detect_leaks=1 ./fuzz_"$name" -max_total_time="$FUZZ_SECONDS" \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "corpus/$name" "${seeds[@]/#/../}" \
        > "fuzz_$name.log" 2>&1 ) &
    pids+=($!)
    names+=("$name")
  done
  failed=0
  for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
      echo "fuzz ${names[$i]}: clean"
    else
      echo "fuzz ${names[$i]}: FAILED"; tail -n 60 "build-fuzz/fuzz_${names[$i]}.log"; failed=1
    fi
  done
  [ "$failed" -eq 0 ] || exit 1
fi
echo "== all tests passed"
