#!/usr/bin/env bash
# Times a whole backup run, `tallowick-cli backup --full` of the mixed
# corpus as one monitor, against `zip -1 -r` of the same folder; then an
# incremental run with nothing changed against `find` walking the tree.
#
#   bench/backup_bench.sh
#   BENCH_DIR=/var/tmp/b bench/backup_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
. bench/bench_common.sh
bench_prepare zip pigz time openssl gawk

make_corpus
rm -rf "$WORK"
mkdir -p "$WORK/backups"
bytes=$(du -sb "$CORPUS" | cut -f1)
echo "Corpus: $((bytes / 1000000)) MB in $(find "$CORPUS" -type f | wc -l) files; $(nproc) cores"

# A program of its own: settings, catalog and lock in a home of the bench.
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_DATA_HOME=$WORK/home/.local/share
mkdir -p "$HOME"
backup_settings "$CORPUS" "$WORK/backups"
cat $(find "$CORPUS" -type f) > /dev/null   # warm the page cache for everyone alike

cd "$BENCH_DIR"
run backup-full   "$CLI" backup --full --no
run zip-r         zip -1 -r -q "$WORK/a.zip" corpus
set_key Main BackupType 1
best backup-inc 5 "$CLI" backup --no
best find-walk 5 find corpus -printf '%s %T@\n'
# The same incremental run with the program's own files on tmpfs: what is
# left when its durable writes (each file synced, then its folder) cost
# nothing.
SHM_HOME=
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  SHM_HOME=$(mktemp -d /dev/shm/tallowick-bench.XXXXXX)
  mkdir -p "$SHM_HOME/Documents/Tallowick Backup"
  cp -r "$HOME/Documents/Tallowick Backup/." "$SHM_HOME/Documents/Tallowick Backup/"
  HOME=$SHM_HOME best backup-inc-tmpfs 5 "$CLI" backup --no
  rm -rf "$SHM_HOME"
fi
echo
echo "archive: $(( $(du -cb "$WORK"/backups/*.HKN | tail -1 | cut -f1) / 1000000 )) MB, zip $(( $(stat -c %s "$WORK/a.zip") / 1000000 )) MB"
echo "full backup: zip -1 -r / ours = $(ratio "$T_zip_r" "$T_backup_full")  (goal >= 1.6)"
echo "incremental, nothing changed: ours / find = $(ratio "$T_backup_inc" "$T_find_walk")  (goal < 1.5)"
[ -n "$SHM_HOME" ] && echo "incremental with the working folder on tmpfs: ours / find = $(ratio "$T_backup_inc_tmpfs" "$T_find_walk")"
echo "peak memory of the full backup: $((M_backup_full / 1024)) MB"
rm -rf "$WORK"
