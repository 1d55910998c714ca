# Shared by ./run and ./test: install what is missing, configure, build.
# Sourced, not run.

# Debian packages the build, the tests and the program need.
TALLOWICK_PACKAGES=(
  cmake ninja-build g++ pkg-config
  zlib1g-dev libdeflate-dev libbz2-dev libcrypto++-dev libfmt-dev libcli11-dev
  zip unzip
  python3  # the layering check of ./test
  python3-pyftpdlib ftp-proxy  # FTP server and proxy the FTP tests talk to
  xorriso genisoimage libarchive-tools  # xorriso, isoinfo and bsdtar read the disc images
  googletest libgtest-dev libgmock-dev
  clang libclang-rt-14-dev  # clang++ and libFuzzer, for fuzz/run.sh
  fonts-dejavu-core
  qt6-base-dev qt6-svg-dev  # the desktop program
  xvfb xauth imagemagick  # scripts/screenshots.sh: a display of its own, and the pictures it saves
  trayer  # a notification area on that display, for the tray icon
  x11-utils  # xwininfo: the tray test finds the icon's window in the area
)

ensure_packages() {
  local missing=() p
  for p in "${TALLOWICK_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; return 1; }
    sudo=(sudo)
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_and_build DIR BUILD_TYPE [cmake options...]
configure_and_build() {
  local dir=$1 type=$2
  shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}
