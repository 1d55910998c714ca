#!/usr/bin/env bash
# Times an upload of a 500 MB archive-sized file with the program's FTP
# client against curl -T, both in active mode to the same loopback FTP
# server (pyftpdlib) in the same run. Best of 3 for each side; the goal is
# at most 1.2 times curl. The file is random data, kept in $BENCH_DIR.
#
#   bench/ftp_bench.sh
#   BENCH_DIR=/var/tmp/b bench/ftp_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
TALLOWICK_PACKAGES+=(curl)
ensure_packages
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALLOWICK_TESTS=OFF >/dev/null
cmake --build build --target ftp_bench -j 2 >/dev/null
BENCH=$PWD/build/bench/ftp_bench

BENCH_DIR=${BENCH_DIR:-/tmp/tallowick-bench}
mkdir -p "$BENCH_DIR"
FILE=$BENCH_DIR/ftp-500MB.HKN
SIZE=500000000
if [ "$(stat -c %s "$FILE" 2>/dev/null || echo 0)" != "$SIZE" ]; then
  echo "Making $FILE ..."
  head -c "$SIZE" /dev/urandom > "$FILE"
fi
cat "$FILE" > /dev/null  # warm the page cache

ROOT=$(mktemp -d)
coproc SERVER { exec /usr/bin/python3 tests/support/ftp_server.py --root "$ROOT" --user bench --password bench; }
trap 'kill "$SERVER_PID" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$ROOT"' EXIT
read -r -t 20 PORT <&"${SERVER[0]}"

now() { date +%s.%N; }
best() { printf '%s\n' "$@" | sort -g | head -1; }

ours=() theirs=()
for i in 1 2 3; do
  t=$(echo bench | "$BENCH" 127.0.0.1 "$PORT" bench "$FILE" "ours-$i.HKN")
  cmp -s "$FILE" "$ROOT/ours-$i.HKN" || { echo "ours-$i.HKN differs" >&2; exit 1; }
  rm -f "$ROOT/ours-$i.HKN"
  ours+=("$t")
  s=$(now)
  curl -s -S --ftp-port 127.0.0.1 -u bench:bench -T "$FILE" "ftp://127.0.0.1:$PORT/curl-$i.HKN"
  e=$(now)
  cmp -s "$FILE" "$ROOT/curl-$i.HKN" || { echo "curl-$i.HKN differs" >&2; exit 1; }
  rm -f "$ROOT/curl-$i.HKN"
  theirs+=("$(awk -v s="$s" -v e="$e" 'BEGIN { printf "%.3f", e - s }')")
  echo "run $i: ours ${ours[-1]} s, curl ${theirs[-1]} s"
done
o=$(best "${ours[@]}")
c=$(best "${theirs[@]}")
echo "best of 3: ours $o s, curl $c s, ratio $(awk -v o="$o" -v c="$c" 'BEGIN { printf "%.3f", o / c }') (goal <= 1.2)"
