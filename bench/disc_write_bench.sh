#!/usr/bin/env bash
# Times a 700 MB file written as the track data of a disc through the write
# engine (cache thread and writer thread) onto the virtual writer, with the
# read-back after writing off and on, beside cp of the same bytes to the
# same file system. The source stays in the page cache for every run (one
# unmeasured read first); every copy ends on the disk, as the engine's
# SYNCHRONIZE CACHE makes its image end there: cp is followed by sync of the
# copy (cp alone, which leaves the copy in the page cache, is shown too).
# Median of 3 each. The goal: the engine without the read-back within 10 %
# of cp and sync.
#
#   bench/disc_write_bench.sh
#   MEDIUM=dvd+r SIZE_MB=700 BUILD=build-dw bench/disc_write_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
. bench/bench_common.sh
ensure_packages
BUILD=${BUILD:-build}
MEDIUM=${MEDIUM:-cd-r}
SIZE_MB=${SIZE_MB:-700}
[ -f "$BUILD/build.ninja" ] || cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALLOWICK_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target disc_write_bench -j 2 >/dev/null

SOURCE=$BENCH_DIR/disc-source-$SIZE_MB.bin
OUT=$BENCH_DIR/disc-write
mkdir -p "$OUT"
# 700 MB that do not compress or repeat: what an archive volume looks like.
[ -f "$SOURCE" ] || head -c $((SIZE_MB * 1000000)) /dev/urandom >"$SOURCE"
cat "$SOURCE" >/dev/null

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
now() { date +%s.%N; }

time_cp() {  # sync|nosync|dd
  rm -f "$OUT/copy.bin"
  sync
  local t0 t1
  t0=$(now)
  if [ "$1" = dd ]; then
    # The bytes through user memory in 64 KiB pieces, as the engine must
    # move them (cp copies inside the kernel).
    dd if="$SOURCE" of="$OUT/copy.bin" bs=65536 status=none
  else
    cp "$SOURCE" "$OUT/copy.bin"
  fi
  [ "$1" != nosync ] && sync -d "$OUT/copy.bin"  # fdatasync, as the engine's SYNCHRONIZE CACHE
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }'
}

time_engine() {  # verify|noverify
  rm -rf "$OUT/vw"
  sync
  local out
  out=$("$BUILD/bench/disc_write_bench" "$SOURCE" "$OUT/vw" "$MEDIUM" "$1")
  echo "$out" >&2
  awk '/^seconds/ { print $2 }' <<<"$out"
}

: >"$OUT/phases.log"
cp_times=() cpns_times=() dd_times=() plain_times=() verify_times=()
for run in 1 2 3; do
  cp_times+=("$(time_cp sync)")
  cpns_times+=("$(time_cp nosync)")
  dd_times+=("$(time_cp dd)")
  plain_times+=("$(time_engine noverify 2>>"$OUT/phases.log")")
  verify_times+=("$(time_engine verify 2>>"$OUT/phases.log")")
done
rm -f "$OUT/copy.bin"
rm -rf "$OUT/vw"
cp_med=$(printf '%s\n' "${cp_times[@]}" | median)
cpns_med=$(printf '%s\n' "${cpns_times[@]}" | median)
dd_med=$(printf '%s\n' "${dd_times[@]}" | median)
plain_med=$(printf '%s\n' "${plain_times[@]}" | median)
verify_med=$(printf '%s\n' "${verify_times[@]}" | median)
echo "$SIZE_MB MB onto a virtual $MEDIUM, median of 3 (s):"
echo "  cp + sync              $cp_med   (${cp_times[*]})"
echo "  cp alone (not on disk) $cpns_med   (${cpns_times[*]})"
echo "  dd bs=64K + sync       $dd_med   (${dd_times[*]})"
echo "  engine, no read-back   $plain_med   (${plain_times[*]})"
echo "  engine, read-back      $verify_med   (${verify_times[*]})"
echo "  phases of each engine run: $OUT/phases.log"
awk -v e="$plain_med" -v c="$cp_med" 'BEGIN {
  r = (e / c - 1) * 100
  if (r <= 10) printf "goal met: the engine takes %+.1f %% over cp (at most +10 %%)\n", r
  else printf "goal MISSED: the engine takes %+.1f %% over cp (at most +10 %%)\n", r }'
awk -v e="$plain_med" -v d="$dd_med" 'BEGIN { printf "beside dd through user memory: %+.1f %%\n", (e / d - 1) * 100 }'
