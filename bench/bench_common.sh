# Shared by the benchmarks: the corpora (generated, or copied from /usr, the
# same way every time and kept in $BENCH_DIR between runs) and the timing
# helpers. Sourced after scripts/common.sh.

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

# make_system_tree DEST MB: a copy of this machine's C headers, package
# documentation and manual pages, and shared libraries, in name order until
# MB megabytes are taken (tens of thousands of files at 600). Only regular
# files that can be read are copied, and hard links become files of their
# own: a link would point outside the tree or make the tools disagree.
make_system_tree() {
  local dest=$1 cap=$(($2 * 1000000)) total=0 arch pair name src list
  [ -f "$dest.complete" ] && return 0
  echo "Building the system tree in $dest ..."
  rm -rf "$dest"
  mkdir -p "$dest"
  arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
  list=$(mktemp)
  for pair in include:/usr/include doc:/usr/share/doc man:/usr/share/man lib:/usr/lib/$arch; do
    name=${pair%%:*} src=${pair#*:}
    [ -d "$src" ] || continue
    local only=()
    [ "$name" = lib ] && only=(-maxdepth 1 -name '*.so*')
    # Paths are NUL-separated, as package documentation has odd names.
    { find "$src" "${only[@]}" -type f -readable -printf '%s %P\0' 2>/dev/null || true; } |
      LC_ALL=C sort -z -t ' ' -k 2 |
      gawk -v RS='\0' -v ORS='\0' -v total="$total" -v cap="$cap" -v sum="$list.total" '{
        size = substr($0, 1, index($0, " ") - 1) + 0
        if (total + size <= cap) { print substr($0, index($0, " ") + 1); total += size }
      } END { print total > sum }' > "$list"
    total=$(tr -d '\0' < "$list.total")
    # No empty folder: a backup takes files only, and would not give it back.
    [ -s "$list" ] || continue
    mkdir -p "$dest/$name"
    tar -C "$src" --null --no-recursion --hard-dereference -T "$list" -cf - | tar -C "$dest/$name" -xf -
  done
  rm -f "$list" "$list.total"
  touch "$dest.complete"
}

# make_small_files DEST COUNT: COUNT files of 1 to 8 KiB in a deep tree (see
# bench/make_small_files.py).
make_small_files() {
  local dest=$1 count=$2
  [ -f "$dest.complete" ] && return 0
  echo "Generating $count small files in $dest ..."
  rm -rf "$dest"
  python3 bench/make_small_files.py "$dest" "$count"
  touch "$dest.complete"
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

set_key() { "$CLI" settings set "$@" >/dev/null; }

# backup_settings SOURCE BACKUPS: one monitor of SOURCE and its sub-folders,
# archives into BACKUPS, made as zip -1 -r makes them (fastest level, no
# cipher, one archive), for the program of the current $HOME.
backup_settings() {
  set_key Job0 BackupPath "$1"
  set_key Job0 IncludeSubdirectories 1
  set_key Main BackupPath "$2"
  set_key Main CompressionLevel 0
  set_key Main UseEncryption 0
  set_key Main DefaultArchiveSize 7
}
