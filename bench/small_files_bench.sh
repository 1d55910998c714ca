#!/usr/bin/env bash
# Times the archive engine on two corpora of many files against zip/unzip
# and tar+pigz, and prints the ratios the engine is held to:
#   system tree  copies of this machine's C headers, package documentation,
#                manual pages and shared libraries (SYSTEM_MB, 600 MB)
#   many small   SMALL_COUNT (100,000) generated files of 1 to 8 KiB, 32 to
#                a folder, four folder levels deep
# Every time is the median of REPS (3) runs. The tools take turns within
# each repetition, so a busy moment of the machine falls on all of them
# alike. Both corpora are kept in $BENCH_DIR between runs.
#
#   bench/small_files_bench.sh
#   CORPORA=small bench/small_files_bench.sh                         # one corpus: system or small
#   SMALL_COUNT=5000 SYSTEM_MB=40 REPS=1 bench/small_files_bench.sh  # a smoke test of a minute
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
. bench/bench_common.sh
bench_prepare zip unzip pigz time strace gawk python3

REPS=${REPS:-3}
SMALL_COUNT=${SMALL_COUNT:-100000}
SYSTEM_MB=${SYSTEM_MB:-600}
CORPORA=${CORPORA:-system small}
# A folder of its own: archive_bench.sh clears $BENCH_DIR/work when it starts.
WORK=$BENCH_DIR/work-small-files
jobs=$(nproc)
failed=0

# rec NAME COMMAND...: one timed run (see run), kept for median.
rec() {
  run "$@"
  cat "$WORK/$1.time" >> "$WORK/$1.runs"
}

# median NAME: T_<NAME> the median time of its runs, M_<NAME> the highest
# peak memory of any of them.
median() {
  local secs rss
  read -r secs rss < <(sort -n "$WORK/$1.runs" | awk '{ t[NR] = $1; if ($2 > m) m = $2 }
    END { printf "%.2f %d\n", NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2, m }')
  eval "T_${1//-/_}=$secs; M_${1//-/_}=$rss"
}

# calls_per_file NAME FILES COMMAND...: the system calls of one traced run
# (every thread), divided by the corpus's file count.
calls_per_file() {
  local name=$1 files=$2
  shift 2
  strace -f -c -o "$WORK/$name.strace" "$@" >/dev/null
  awk -v n="$files" '$NF == "total" { printf "%.1f", $4 / n }' "$WORK/$name.strace"
}

# same_tree WHAT COPY ORIGINAL: says whether the copy matches, byte for byte.
same_tree() {
  if diff -r -q "$3" "$2" >/dev/null 2>&1; then
    echo "  $1 tree matches the corpus"
  else
    echo "  $1 tree DIFFERS from the corpus:"
    diff -r -q "$3" "$2" 2>&1 | head -5 | sed 's/^/    /' || true
    failed=1
  fi
}

# goal TEXT VALUE OP LIMIT: one goal line, met or missed.
goal() {
  local met
  met=$(awk -v v="$2" -v l="$4" -v op="$3" 'BEGIN { print ((op == ">=" ? v >= l : op == "<=" ? v <= l : v < l) ? "met" : "MISSED") }')
  printf '  %-30s %7s   goal %s %-5s %s\n' "$1" "$2" "$3" "$4" "$met"
}

mb() { echo $(($1 / 1000000)); }

# bench_corpus LABEL DIR CREATE-GOAL EXTRACT-GOAL [PIGZ-GOAL]: the runs on
# $BENCH_DIR/DIR, then its table into $WORK/report.
bench_corpus() {
  local label=$1 dir=$2 create_goal=$3 extract_goal=$4 pigz_goal=${5:-}
  cd "$BENCH_DIR"
  local files folders bytes archive rep
  files=$(find "$dir" -type f | wc -l)
  folders=$(find "$dir" -mindepth 1 -type d | wc -l)
  bytes=$(find "$dir" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
  echo "== $label: $files files, $(mb "$bytes") MB, $folders folders"
  find "$dir" -type f -exec cat {} + > /dev/null   # warm the page cache for everyone alike

  # A program of its own for the backup, as in backup_bench.sh: settings,
  # catalog and lock in a home of the bench.
  export HOME=$WORK/home-$dir XDG_CONFIG_HOME=$WORK/home-$dir/.config XDG_DATA_HOME=$WORK/home-$dir/.local/share
  mkdir -p "$HOME" "$WORK/backups"
  backup_settings "$BENCH_DIR/$dir" "$WORK/backups"

  rm -f "$WORK"/*.runs
  for ((rep = 1; rep <= REPS; rep++)); do
    echo "-- $label, repetition $rep of $REPS"
    rm -f "$WORK/a.HKN" "$WORK/a.zip" "$WORK/a.tgz" "$WORK"/backups/*
    rec ours-create   "$CLI" archive create "$WORK/a.HKN" "$dir" --level 1
    rec zip-create    zip -1 -r -q "$WORK/a.zip" "$dir"
    rec pigz-create   sh -c "tar -cf - '$dir' | pigz -1 -p $jobs > '$WORK/a.tgz'"
    rec ours-extract  "$CLI" archive extract "$WORK/a.HKN" --to "$WORK/x" --overwrite always
    [ "$rep" -eq 1 ] && same_tree extracted "$WORK/x/$dir" "$dir" > "$WORK/extracted.check"
    rm -rf "$WORK/x"
    rec unzip-extract unzip -q "$WORK/a.zip" -d "$WORK/x"
    rm -rf "$WORK/x"
    rec pigz-extract  sh -c "mkdir '$WORK/x' && pigz -dc '$WORK/a.tgz' | tar -x -C '$WORK/x'"
    rm -rf "$WORK/x"
    rec backup-full   "$CLI" backup --full --no
    archive=$(echo "$WORK"/backups/*.HKN)
    rec restore       "$CLI" restore "$archive" --to "$WORK/x" --mode 0 --yes
    # A backup keeps each file's full path, without the leading slash.
    [ "$rep" -eq 1 ] && same_tree restored "$WORK/x/${BENCH_DIR#/}/$dir" "$dir" > "$WORK/restored.check"
    rm -rf "$WORK/x"
  done
  local name
  for name in ours-create zip-create pigz-create ours-extract unzip-extract pigz-extract backup-full restore; do
    median "$name"
  done

  echo "-- $label, system calls (traced once)"
  local calls_create calls_extract
  calls_create=$(calls_per_file create "$files" "$CLI" archive create "$WORK/s.HKN" "$dir" --level 1)
  calls_extract=$(calls_per_file extract "$files" "$CLI" archive extract "$WORK/s.HKN" --to "$WORK/x" --overwrite always)
  rm -rf "$WORK/x" "$WORK/s.HKN"

  local create_ratio extract_ratio
  create_ratio=$(ratio "$T_zip_create" "$T_ours_create")
  extract_ratio=$(ratio "$T_unzip_extract" "$T_ours_extract")
  {
    echo
    echo "== $label: $files files, $(mb "$bytes") MB, $folders folders; $jobs cores; median of $REPS runs, in seconds"
    printf '  %-14s %8s %16s %14s\n' "" ours "zip -1 / unzip" "tar | pigz -1"
    printf '  %-14s %8.2f %16.2f %14.2f\n' create "$T_ours_create" "$T_zip_create" "$T_pigz_create"
    printf '  %-14s %8.2f %16.2f %14.2f\n' extract "$T_ours_extract" "$T_unzip_extract" "$T_pigz_extract"
    # The zip and unzip runs above are the very commands to hold these to.
    printf '  %-14s %8.2f %16.2f   (zip -1 -r, as create)\n' "backup --full" "$T_backup_full" "$T_zip_create"
    printf '  %-14s %8.2f %16.2f   (unzip, as extract)\n' restore "$T_restore" "$T_unzip_extract"
    printf '  %-14s %5d MB %13d MB %11d MB\n' "archive size" "$(mb "$(stat -c %s "$WORK/a.HKN")")" \
      "$(mb "$(stat -c %s "$WORK/a.zip")")" "$(mb "$(stat -c %s "$WORK/a.tgz")")"
    echo "  peak memory: create $((M_ours_create / 1024)) MB, extract $((M_ours_extract / 1024)) MB," \
      "backup $((M_backup_full / 1024)) MB, restore $((M_restore / 1024)) MB"
    echo "  system calls per file: create $calls_create, extract $calls_extract"
    echo "  full backup: zip -1 -r / ours = $(ratio "$T_zip_create" "$T_backup_full")," \
      "restore: unzip / ours = $(ratio "$T_unzip_extract" "$T_restore")"
    cat "$WORK/extracted.check" "$WORK/restored.check"
    goal "create: zip -1 / ours" "$create_ratio" ">=" "$create_goal"
    [ -n "$pigz_goal" ] && goal "create: ours / tar|pigz" "$(ratio "$T_ours_create" "$T_pigz_create")" "<=" "$pigz_goal"
    goal "extract: unzip / ours" "$extract_ratio" ">=" "$extract_goal"
    goal "peak memory, create (MB)" "$((M_ours_create / 1024))" "<" 64
    goal "peak memory, extract (MB)" "$((M_ours_extract / 1024))" "<" 64
  } >> "$WORK/report"
  rm -rf "$WORK/backups" "$WORK/a.HKN" "$WORK/a.zip" "$WORK/a.tgz"
  cd - >/dev/null
}

# The corpora first, so that building one is never timed.
for c in $CORPORA; do
  case $c in
    system) make_system_tree "$BENCH_DIR/systree-${SYSTEM_MB}mb" "$SYSTEM_MB" ;;
    small) make_small_files "$BENCH_DIR/small-$SMALL_COUNT" "$SMALL_COUNT" ;;
    *) echo "unknown corpus $c (system or small)" >&2; exit 2 ;;
  esac
done
rm -rf "$WORK"
mkdir -p "$WORK"
: > "$WORK/report"
for c in $CORPORA; do
  case $c in
    system) bench_corpus "system tree" "systree-${SYSTEM_MB}mb" 2.2 2.5 1.0 ;;
    small) bench_corpus "many small" "small-$SMALL_COUNT" 1.8 1.5 ;;
  esac
done
cat "$WORK/report"
rm -rf "$WORK"
exit "$failed"
