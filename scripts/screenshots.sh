#!/usr/bin/env bash
# Pictures of the desktop program's pages and dialogs for docs/screenshots/:
# the program on a display of its own (Xvfb) and a home of its own, filled
# with monitors and a few catalogued backups on the way.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

ensure_packages
# The build folder may be named (BUILD_DIR), so a tree already built is used.
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALLOWICK_TESTS=ON >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target ui_screenshots

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/tmp" docs/screenshots
# The display gets a notification area (trayer, at the top right) before
# the program starts, so the tray icon and its menu can be pictured too.
HOME="$home" TMPDIR="$home/tmp" XDG_CONFIG_HOME= XDG_DATA_HOME= QT_QPA_PLATFORM=xcb \
  BUILD="$build" xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    trayer --edge top --align right --widthtype pixel --width 160 --heighttype pixel --height 28 \
      --SetDockType true --transparent false --tint 0xd8e2ec --expand false >/dev/null 2>&1 &
    tray=$!
    sleep 1
    "$BUILD"/tests/ui/ui_screenshots docs/screenshots
    status=$?
    kill $tray
    exit $status' 
# Every picture must hold something: an empty grab is a failure, not a picture.
for png in docs/screenshots/*.png; do
  size=$(identify -format '%wx%h' "$png")
  colours=$(identify -format '%k' "$png")
  [ "$colours" -gt 8 ] || { echo "$png: looks empty ($size, $colours colours)" >&2; exit 1; }
  echo "$png $size"
done
