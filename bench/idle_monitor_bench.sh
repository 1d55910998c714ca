#!/usr/bin/env bash
# The idle program's monitor list: a count every minute over a monitor of
# 100,000 small files (the "many small" corpus) in which nothing changes,
# for ten minutes; then one new file, seen at the next count. Goal: under
# 0.5 % of one core, and no folder read while nothing changed.
#
#   bench/idle_monitor_bench.sh                 # ten ticks a minute apart
#   TICKS=5 SECONDS_APART=2 bench/idle_monitor_bench.sh   # a quick look
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
TALLOWICK_PACKAGES+=(python3)
ensure_packages
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALLOWICK_TESTS=OFF >/dev/null
cmake --build build --target idle_monitor_bench -j 2 >/dev/null

BENCH_DIR=${BENCH_DIR:-/tmp/tallowick-bench}
TREE=$BENCH_DIR/small-100000
if [ ! -f "$BENCH_DIR/.small-100000-complete" ]; then
  echo "Writing 100,000 small files into $TREE ..."
  rm -rf "$TREE"
  python3 bench/make_small_files.py "$TREE" 100000
  touch "$BENCH_DIR/.small-100000-complete"
fi
build/bench/idle_monitor_bench "$TREE" "${TICKS:-10}" "${SECONDS_APART:-60}"
