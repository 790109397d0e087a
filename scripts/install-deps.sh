#!/usr/bin/env bash
# Installs every Debian package that building Pagora, running it
# (scripts/run.sh) and testing it (scripts/test.sh, fuzzing included) needs.
# With --bench it also installs what only the benchmarks under bench/ use.
# Idempotent: when everything is present it does nothing.
#
#   bash scripts/install-deps.sh [--bench]
set -euo pipefail

bench=0
for arg in "$@"; do
  case "$arg" in
    --bench) bench=1 ;;
    -h|--help) echo "usage: bash scripts/install-deps.sh [--bench]"; exit 0 ;;
    *) echo "install-deps: unknown option $arg (usage: bash scripts/install-deps.sh [--bench])" >&2; exit 2 ;;
  esac
done

packages=(
  cmake g++ ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libxcb1-dev
  qt6-webengine-dev qt6-webengine-dev-tools
  libqscintilla2-qt6-dev
  zlib1g-dev liblzma-dev libicu-dev
  libgtest-dev libgmock-dev
  xvfb xauth xdotool x11-utils libx11-dev twm xfonts-base xfonts-75dpi
  cabextract gcab p7zip-full poppler-utils
  clang libclang-rt-14-dev
  desktop-file-utils shared-mime-info appstream libxml2-utils man-db binutils
  fonts-dejavu-core
)

# Only the benchmarks use these:
#   hyperfine         timing runs (bench/cab/run.sh, bench_book)
#   time              /usr/bin/time for peak memory (bench/cab/run.sh)
#   python3           the benchmarks' file sets and result tables
#   python3.11-doc    the Python documentation: the pages of the cabinet and
#                     reader benchmarks (about 100 MB installed)
#   gnome-backgrounds the pictures of the cabinet benchmark's file set
bench_packages=(
  hyperfine time python3
  python3.11-doc gnome-backgrounds
)
if [ "$bench" -eq 1 ]; then packages+=("${bench_packages[@]}"); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
