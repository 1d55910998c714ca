#!/usr/bin/env bash
# Reading an archive straight from a disc image against reading the same
# archive as a file of its own: `archive test` and `archive extract` of one
# archive of about 80 MB (from 120 MB of text and incompressible data, and
# 2,000 small files), the image made by
# `tallowick-cli disc image`. The best of five runs of each; the image
# path should cost nothing measurable over the file.
#
#   bench/disc_read_bench.sh                 # build Release if needed
#   CLI=build-x/src/cli/tallowick-cli bench/disc_read_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
. bench/bench_common.sh
if [ -z "${CLI:-}" ]; then
  bench_prepare
else
  CLI=$(realpath "$CLI")
fi

DATA=$BENCH_DIR/discread
if [ ! -f "$DATA/.complete" ]; then
  rm -rf "$DATA" && mkdir -p "$DATA/src"
  head -c 60000000 /dev/urandom > "$DATA/src/random.bin"
  awk -v out="$DATA/src/text.txt" 'BEGIN { srand(7); while (s < 60000000) { l = sprintf("%09d line %d of the log", s, rand() * 1e6); print l > out; s += length(l) + 1 } }'
  for i in $(seq 1 2000); do head -c $((i * 37 % 20000 + 100)) "$DATA/src/text.txt" > "$DATA/src/small$i.txt"; done
  "$CLI" archive create "$DATA/a.HKN" "$DATA/src" --level 1 >/dev/null
  "$CLI" disc image "$DATA/a.iso" "$DATA/a.HKN" >/dev/null
  touch "$DATA/.complete"
fi
WORK=$DATA/work
rm -rf "$WORK" && mkdir -p "$WORK"
cat "$DATA/a.HKN" "$DATA/a.iso" >/dev/null   # both in the page cache alike
echo "Archive: $(($(stat -c %s "$DATA/a.HKN") / 1000000)) MB; $(nproc) cores"

# Each run into a fresh folder, written out (sync) before its time is
# taken; file and image take turns going first, and the best of five of
# each counts, so neither pays for the other's writing.
seconds() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f", b - a }'
}
extract() { "$CLI" archive extract "$1" --to "$WORK/x" && sync; }
declare -A bestof
keep() { if [ -z "${bestof[$1]:-}" ] || awk -v a="$2" -v b="${bestof[$1]}" 'BEGIN { exit !(a < b) }'; then bestof[$1]=$2; fi; }
for round in 1 2 3 4 5; do
  order=(file image)
  [ $((round % 2)) -eq 0 ] && order=(image file)
  for kind in "${order[@]}"; do
    archive=$DATA/a.HKN
    [ "$kind" = image ] && archive=$DATA/a.iso/a.HKN
    keep "$kind-test" "$(seconds "$CLI" archive test "$archive")"
    rm -rf "$WORK/x" && sync
    keep "$kind-extract" "$(seconds extract "$archive")"
  done
done
for name in file-test image-test file-extract image-extract; do
  printf '%-16s %8.4f s (best of 5)\n' "$name" "${bestof[$name]}"
done
echo "image/file: test $(ratio "${bestof[image-test]}" "${bestof[file-test]}"), extract $(ratio "${bestof[image-extract]}" "${bestof[file-extract]}")"
