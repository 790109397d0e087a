#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking Pagora
# needs. Idempotent: when everything is present it does nothing.
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libxcb1-dev
  qt6-webengine-dev qt6-webengine-dev-tools
  libqscintilla2-qt6-dev
  zlib1g-dev libicu-dev
  libgtest-dev libgmock-dev
  xvfb xauth xdotool x11-utils libx11-dev twm xfonts-base xfonts-75dpi
  cabextract gcab p7zip-full poppler-utils
  clang libclang-rt-14-dev
  hyperfine libbenchmark-dev time
  python3.11-doc gnome-backgrounds
  desktop-file-utils shared-mime-info appstream
  fonts-dejavu-core
)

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
