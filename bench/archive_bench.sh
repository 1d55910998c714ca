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
. bench/bench_common.sh
bench_prepare zip unzip pigz time openssl gawk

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
