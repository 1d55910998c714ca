#!/bin/bash
# The whole life of a user's backups through the program itself: first
# start, a monitor, a full backup, changes (an edit, a file copied in with
# its old time kept, a rename, a deletion), a changed-files backup, and each
# moment restored into an empty folder and compared byte for byte.
set -euo pipefail
cli=${1:?usage: life_cycle.sh TALLOWICK_CLI}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
mkdir -p "$HOME"
tree=$scratch/tree
fail() { echo "life cycle: $*" >&2; exit 1; }
# Runs are named to the second; the next one must start in a later second.
next_second() { local now; now=$(date +%s); while [ "$(date +%s)" = "$now" ]; do sleep 0.05; done; }

mkdir -p "$tree/docs/deep" "$tree/photos"
printf 'first draft\n' > "$tree/docs/letter.txt"
head -c 300000 /dev/urandom > "$tree/photos/holiday.raw"
printf 'a note\n' > "$tree/docs/deep/note.md"
printf 'to be removed\n' > "$tree/old.log"

"$cli" monitors add "$tree" --name Tree --yes > /dev/null
"$cli" monitors delete 0 --yes > /dev/null   # the first start's own monitor
"$cli" settings set Main BackupType 1
"$cli" monitors list | grep -q "$tree" || fail "the monitor is not listed"

"$cli" backup -q > "$scratch/full.out"
grep -q '^Backup 1 (all files): 4 files' "$scratch/full.out" || fail "full: $(cat "$scratch/full.out")"
cp -a "$tree" "$scratch/moment1"

next_second
printf 'second draft\n' >> "$tree/docs/letter.txt"
mkdir -p "$scratch/elsewhere" && printf 'kept its date\n' > "$scratch/elsewhere/old.txt"
touch -d '2003-03-03 03:03:03' "$scratch/elsewhere/old.txt"
cp -p "$scratch/elsewhere/old.txt" "$tree/docs/old.txt"
mv "$tree/photos/holiday.raw" "$tree/photos/holiday-2026.raw"
rm "$tree/old.log"
"$cli" backup -q > "$scratch/inc.out"
grep -q '^Backup 2 (changed files): ' "$scratch/inc.out" || fail "incremental: $(cat "$scratch/inc.out")"
cp -a "$tree" "$scratch/moment2"

moment_of() { # the run's start, from its name
  "$cli" catalog list --names | sed -n "$1p" |
    sed -E 's/.*-([0-9]+)-([0-9]+)-([0-9]{4})-([0-9]+)-([0-9]+)-([0-9]+)\.CAT$/\3 \2 \1 \4 \5 \6/' |
    { read -r y m d H M S; printf '%04d-%02d-%02d %02d:%02d:%02d' "$y" "$((10#$m))" "$((10#$d))" "$((10#$H))" "$((10#$M))" "$((10#$S))"; }
}
at1=$(moment_of 1)
at2=$(moment_of 2)

check() { # MOMENT-FOLDER RESTORED-FOLDER
  diff -r "$1" "$2/${tree#/}" > /dev/null || { diff -r "$1" "$2/${tree#/}" >&2 || true; fail "$2 differs from $1"; }
}
"$cli" restore --at "$at1" --to "$scratch/r1" -q --yes > /dev/null
check "$scratch/moment1" "$scratch/r1"
"$cli" restore --at "$at2" --to "$scratch/r2" -q --yes > /dev/null
check "$scratch/moment2" "$scratch/r2"
"$cli" restore --latest --to "$scratch/r3" -q --yes > /dev/null
check "$scratch/moment2" "$scratch/r3"
# Archive times keep two seconds' precision.
kept=$(stat -c %Y "$scratch/r3/${tree#/}/docs/old.txt")
orig=$(stat -c %Y "$tree/docs/old.txt")
[ $((orig - kept)) -ge 0 ] && [ $((orig - kept)) -le 1 ] || fail "the copied file lost its date"

# The working folder lost: the archives alone still give every moment.
mv "$HOME/Documents/Tallowick Backup/Backups" "$scratch/archives"
rm -rf "$HOME/Documents/Tallowick Backup"
"$cli" restore --at "$at1" --from "$scratch/archives" --to "$scratch/r4" -q --yes > /dev/null
check "$scratch/moment1" "$scratch/r4"
"$cli" restore --latest --from "$scratch/archives" --to "$scratch/r5" -q --yes > /dev/null
check "$scratch/moment2" "$scratch/r5"
echo "life cycle: every moment restored byte for byte"
