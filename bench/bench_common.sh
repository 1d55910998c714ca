# Shared by the benchmarks: the mixed corpus of over 500 MB (generated, or
# copied from /usr, the same way every time and kept in $BENCH_DIR between
# runs) and the timing helpers. Sourced after scripts/common.sh.

# bench_prepare PACKAGE...: installs what the benchmark needs besides the
# project's own packages and builds the command-line tool (Release) into
# $CLI.
bench_prepare() {
  TALLOWICK_PACKAGES+=("$@")
  ensure_packages
  [ -x build/src/cli/tallowick-cli ] || configure_and_build build Release -DTALLOWICK_TESTS=OFF
  cmake --build build --target tallowick-cli >/dev/null
  CLI=$PWD/build/src/cli/tallowick-cli
}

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


# best NAME RUNS COMMAND...: the shortest wall time of RUNS runs (finer than
# /usr/bin/time's hundredths, for commands of a few milliseconds) to
# T_<NAME>.
best() {
  local name=$1 runs=$2 i start end secs bestsecs=
  shift 2
  for ((i = 0; i < runs; i++)); do
    start=$EPOCHREALTIME
    "$@" >/dev/null
    end=$EPOCHREALTIME
    secs=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
    if [ -z "$bestsecs" ] || awk -v a="$secs" -v b="$bestsecs" 'BEGIN { exit !(a < b) }'; then bestsecs=$secs; fi
  done
  printf '%-28s %8.4f s (best of %d)\n' "$name" "$bestsecs" "$runs"
  eval "T_${name//-/_}=$bestsecs"
}
