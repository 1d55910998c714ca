#!/usr/bin/env bash
# Times the monitor count (the file search plus the sorted path list, as the
# program runs it every minute) against find reading the same status fields,
# on one generated tree of 100,000 small files in 5,461 folders six levels
# deep. The tree is made the same way every time and kept in $BENCH_DIR.
# Warm cache, best of 3 for each side; the goal is at most 1.5 times find.
#
#   bench/search_bench.sh
#   BENCH_DIR=/var/tmp/b bench/search_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
TALLOWICK_PACKAGES+=(python3 findutils)
ensure_packages
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALLOWICK_TESTS=OFF >/dev/null
cmake --build build --target search_bench tallowick-cli -j 1 >/dev/null
BENCH=$PWD/build/bench/search_bench
CLI=$PWD/build/src/cli/tallowick-cli

BENCH_DIR=${BENCH_DIR:-/tmp/tallowick-bench}
TREE=$BENCH_DIR/search-tree

make_tree() {
  [ -f "$BENCH_DIR/.search-tree-complete" ] && return 0
  echo "Building the tree in $TREE ..."
  rm -rf "$TREE"
  mkdir -p "$TREE"
  python3 - "$TREE" <<'PY'
import os, sys
root = sys.argv[1]
# Fan-out 4, six levels below the root: 1 + 4 + ... + 4096 = 5461 folders.
folders = [""]
level = [""]
for depth in range(6):
    level = [f"{p}d{depth}{k}/" for p in level for k in range(4)]
    folders += level
for f in folders:
    os.makedirs(os.path.join(root, f), exist_ok=True)
for i in range(100_000):
    path = os.path.join(root, folders[i % len(folders)], f"file{i:06d}.dat")
    with open(path, "wb") as out:
        out.write(bytes((i * 31 + j) & 0xFF for j in range((i * 7919) % 2048)))
    os.utime(path, (1_600_000_000 + i, 1_600_000_000 + i))
PY
  touch "$BENCH_DIR/.search-tree-complete"
}

now() { echo "$EPOCHREALTIME"; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }

# best NAME COMMAND...: best wall time of 3 runs into BEST
best() {
  local name=$1 t0 t1 secs run
  shift
  BEST=""
  for run in 1 2 3; do
    t0=$(now)
    "$@" >/dev/null 2>&1
    t1=$(now)
    secs=$(elapsed "$t0" "$t1")
    BEST=$(min "$BEST" "$secs")
  done
  printf '%-34s %8.3f s (best of 3)\n' "$name" "$BEST"
}

find_side() { (cd "$TREE" && find . -type f -printf '%s %T@\n'); }

make_tree
files=$(find "$TREE" -type f | wc -l)
echo "Tree: $files files in $(find "$TREE" -type d | wc -l) folders; $(nproc) cores"
find_side >/dev/null  # warm the cache for both sides alike
echo "Ours: $("$BENCH" "$TREE" 2>/dev/null)"
[ "$("$BENCH" "$TREE" 2>/dev/null | cut -d' ' -f1)" = "$files" ] || { echo "count differs from find" >&2; exit 1; }

best "find -printf '%s %T@'" find_side
T_find=$BEST
best "search_bench (count, sorted list)" "$BENCH" "$TREE"
T_count=$BEST
best "search_bench --search-only" "$BENCH" --search-only "$TREE"
T_search=$BEST

# The same count through the program: a home of its own whose one monitor
# is the tree (the first start's demonstration monitor is deleted).
export HOME=$BENCH_DIR/search-home
rm -rf "$HOME"
mkdir -p "$HOME"
"$CLI" monitors add "$TREE" --name Tree >/dev/null
"$CLI" monitors delete 0 --yes >/dev/null
echo "tallowick-cli monitors count: $("$CLI" monitors count)"
best "tallowick-cli monitors count" "$CLI" monitors count
T_cli=$BEST

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
r_count=$(ratio "$T_count" "$T_find")
echo "count / find:       $r_count  (goal <= 1.5)"
echo "search only / find: $(ratio "$T_search" "$T_find")"
echo "tallowick-cli monitors count / find: $(ratio "$T_cli" "$T_find")"
awk -v r="$r_count" 'BEGIN { exit !(r <= 1.5) }' && echo "goal met" || echo "goal MISSED"
