#!/usr/bin/env bash
# Times tallowick-cli against zip/unzip and tar+pigz on one mixed corpus of
# over 500 MB, and prints the ratios the engine is held to. The corpus is
# generated (or copied from /usr) the same way every time; it is kept in
# $BENCH_DIR between runs.
#
#   bench/archive_bench.sh            # build Release if needed, run everything
#   BENCH_DIR=/var/tmp/b bench/archive_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
TALLOWICK_PACKAGES+=(zip unzip pigz time openssl gawk)
ensure_packages
[ -x build/src/cli/tallowick-cli ] || configure_and_build build Release -DTALLOWICK_TESTS=OFF
cmake --build build --target tallowick-cli >/dev/null
CLI=$PWD/build/src/cli/tallowick-cli

BENCH_DIR=${BENCH_DIR:-/tmp/tallowick-bench}
CORPUS=$BENCH_DIR/corpus
WORK=$BENCH_DIR/work
mkdir -p "$BENCH_DIR"

make_corpus() {
  [ -f "$CORPUS/.complete" ] && return 0
  echo "Building the corpus in $CORPUS ..."
  rm -rf "$CORPUS"
  mkdir -p "$CORPUS/text/small" "$CORPUS/text/large" "$CORPUS/binaries" "$CORPUS/compressed"
  # Text: words drawn from a fixed vocabulary with a fixed seed; many small
  # files like a source tree, and a few large ones like logs.
  gawk -v dir="$CORPUS/text" 'BEGIN {
    srand(20261212);
    n = split("backup archive volume folder monitor catalog restore schedule daily weekly hourly file data block " \
              "cipher password zlib stream header record entry directory name size time date attribute index " \
              "the of and to in is for on with as by at from that this it be are was were will can not all", w, " ");
    for (f = 0; f < 3000; f++) {
      out = sprintf("%s/small/f%04d.txt", dir, f); len = 4096 + int(rand() * 40000); s = 0;
      while (s < len) { line = ""; for (i = 0; i < 12; i++) line = line w[1 + int(rand() * n)] " "; print line > out; s += length(line) + 1 }
      close(out)
    }
    for (f = 0; f < 12; f++) {
      out = sprintf("%s/large/log%02d.txt", dir, f); s = 0;
      while (s < 12000000) { line = sprintf("%08d %s %s %s %d", s, w[1 + int(rand() * n)], w[1 + int(rand() * n)], w[1 + int(rand() * n)], int(rand() * 100000)); print line > out; s += length(line) + 1 }
      close(out)
    }
  }'
  # Binaries: shared libraries of this machine, by name, up to 200 MB.
  local total=0 f size
  while IFS= read -r f; do
    size=$(stat -c %s "$f")
    [ $((total + size)) -gt 200000000 ] && continue
    cp "$f" "$CORPUS/binaries/"
    total=$((total + size))
  done < <(find /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -name '*.so*' -size +100k -size -40M | LC_ALL=C sort)
  # Already compressed: a fixed pseudo-random stream, in files of 5 MB.
  for i in $(seq -w 1 20); do
    (set +o pipefail
     openssl enc -aes-128-ctr -nosalt -K 000102030405060708090a0b0c0d0e0f -iv "000000000000000000000000000000$i" \
       < /dev/zero 2>/dev/null | head -c 5000000 > "$CORPUS/compressed/r$i.bin")
  done
  touch "$CORPUS/.complete"
}

# run NAME COMMAND...: wall seconds to $NAME.secs, peak RSS (KB) to $NAME.rss.
# Each run starts with nothing of the one before left to write back, so none
# pays for another's output.
run() {
  local name=$1
  shift
  sync
  /usr/bin/time -f '%e %M' -o "$WORK/$name.time" "$@" >/dev/null
  read -r secs rss < "$WORK/$name.time"
  printf '%-28s %8.2f s %8d KB\n' "$name" "$secs" "$rss"
  eval "T_${name//-/_}=$secs; M_${name//-/_}=$rss"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

make_corpus
rm -rf "$WORK"
mkdir -p "$WORK"
bytes=$(du -sb "$CORPUS" | cut -f1)
echo "Corpus: $((bytes / 1000000)) MB in $(find "$CORPUS" -type f | wc -l) files; $(nproc) cores"
cat $(find "$CORPUS" -type f) > /dev/null   # warm the page cache for everyone alike

cd "$BENCH_DIR"
run ours-create       "$CLI" archive create "$WORK/a.HKN" corpus --level 1
# Split sets: the same corpus cut into 700 MB (CD-sized) and 100 MB volumes.
# Every entry goes through a temporary file before it is copied into the
# volumes, which is what these runs price against the single file above.
mkdir -p "$WORK/s700" "$WORK/s100"
run ours-split-700    "$CLI" archive create "$WORK/s700/a.HKN" corpus --level 1 --volume-size 734003200
run ours-split-100    "$CLI" archive create "$WORK/s100/a.HKN" corpus --level 1 --volume-size 104857600
run ours-create-aes   "$CLI" archive create "$WORK/b.HKN" corpus --level 1 --password bench --cipher aes256
run zip-create        zip -1 -r -q "$WORK/a.zip" corpus
run pigz-create       sh -c "tar -c corpus | pigz -1 -p 2 > '$WORK/a.tgz'"
run ours-extract      "$CLI" archive extract "$WORK/a.HKN" --to "$WORK/x1" --overwrite always
run ours-extract-aes  "$CLI" archive extract "$WORK/b.HKN" --to "$WORK/x2" --overwrite always --password bench
run unzip-extract     unzip -q "$WORK/a.zip" -d "$WORK/x3"
run pigz-extract      sh -c "mkdir -p '$WORK/x4' && pigz -d -p 2 < '$WORK/a.tgz' | tar -x -C '$WORK/x4'"
diff -r corpus "$WORK/x1/corpus" >/dev/null && echo "extracted tree matches the corpus"

run ours-split-extract "$CLI" archive extract "$WORK/s100/a.HKN" --to "$WORK/x5" --overwrite always
if diff -r corpus "$WORK/x5/corpus" >/dev/null; then
  echo "tree extracted from the 100 MB set matches the corpus"
else
  echo "tree extracted from the 100 MB set DIFFERS from the corpus"
fi

echo
printf 'archive sizes: ours %d MB, zip %d MB, tar+pigz %d MB\n' $(( $(stat -c %s "$WORK/a.HKN") / 1000000 )) \
  $(( $(stat -c %s "$WORK/a.zip") / 1000000 )) $(( $(stat -c %s "$WORK/a.tgz") / 1000000 ))
echo "create:  zip -1 / ours = $(ratio "$T_zip_create" "$T_ours_create")  (goal >= 1.7)"
echo "create:  ours / tar+pigz = $(ratio "$T_ours_create" "$T_pigz_create")  (goal <= 1.2)"
echo "extract: unzip / ours = $(ratio "$T_unzip_extract" "$T_ours_extract")  (goal >= 1.5)"
echo "AES-256: create +$(awk -v a="$T_ours_create_aes" -v b="$T_ours_create" 'BEGIN { printf "%.0f", (a / b - 1) * 100 }')%, extract +$(awk -v a="$T_ours_extract_aes" -v b="$T_ours_extract" 'BEGIN { printf "%.0f", (a / b - 1) * 100 }')%  (goal < 15%)"
echo "split create: 700 MB volumes ($(ls "$WORK/s700" | wc -l) files) / single = $(ratio "$T_ours_split_700" "$T_ours_create"), \
100 MB volumes ($(ls "$WORK/s100" | wc -l) files) / single = $(ratio "$T_ours_split_100" "$T_ours_create")"
echo "split extract: 100 MB set / single = $(ratio "$T_ours_split_extract" "$T_ours_extract")"
echo "peak memory: create $((M_ours_create / 1024)) MB, extract $((M_ours_extract / 1024)) MB  (goal < 64 MB)"
rm -rf "$WORK"
