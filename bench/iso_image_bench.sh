#!/usr/bin/env bash
# Times the disc image of 60,000 small files (the "many small" corpus of
# make_small_files.py, kept in $BENCH_DIR): building the tree, the layout
# and the header, beyond reading the files' metadata. Warm cache, best of 3.
# The goal: well under a second beyond the metadata, and the header stream
# never reallocated while it is rendered.
#
#   bench/iso_image_bench.sh
#   COUNT=20000 bench/iso_image_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
. bench/bench_common.sh
ensure_packages
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALLOWICK_TESTS=OFF >/dev/null
cmake --build build --target iso_image_bench -j 1 >/dev/null
COUNT=${COUNT:-60000}
TREE=$BENCH_DIR/iso-small-$COUNT
make_small_files "$TREE" "$COUNT"

build/bench/iso_image_bench "$TREE" >/dev/null  # warm the cache
bestline=""
bestsecs=""
for run in 1 2 3; do
  out=$(build/bench/iso_image_bench "$TREE")
  secs=$(awk '/^beyond metadata/ { print $3 }' <<<"$out")
  if [ -z "$bestsecs" ] || awk -v a="$secs" -v b="$bestsecs" 'BEGIN { exit !(a < b) }'; then
    bestsecs=$secs
    bestline=$out
  fi
done
echo "$bestline"
awk -v s="$bestsecs" 'BEGIN { if (s < 1.0) print "goal met: " s " s beyond the metadata (under 1 s)"; else print "goal MISSED: " s " s beyond the metadata" }'
