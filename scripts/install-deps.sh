#!/usr/bin/env bash
# Installs every Debian 12 package Kestrova builds, tests and benchmarks with.
# Idempotent: packages already present are skipped, and apt-get update runs at most once.
set -euo pipefail

packages=(
  # build tools
  build-essential cmake ninja-build ccache pkg-config git
  # Qt 6: Core, Gui, Widgets, Network, Concurrent, PrintSupport, Svg, Test
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins libgl-dev libxkbcommon-dev
  qtkeychain-qt6-dev
  # icons: a complete freedesktop theme with a dark variant (the window is dark), the MIME database
  papirus-icon-theme shared-mime-info
  # imaging kernels, RAW, metadata
  libopencv-dev libraw-dev libexiv2-dev
  # main codecs
  libturbojpeg0-dev libjpeg62-turbo-dev libpng-dev libtiff-dev libwebp-dev libopenjp2-7-dev libgif-dev
  # long-tail codecs
  libmagick++-6.q16-dev libjxr-dev libjxr-tools libdcmtk-dev libpoppler-cpp-dev
  # layer compression in project files
  libzstd-dev libxxhash-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core dbus-x11
  # validators of the installed desktop entry and metainfo
  desktop-file-utils appstream
  # independent tools that tests and benchmarks compare against
  # python3 also runs the local AI service (scripts/ai_service) for tests and demos
  python3 imagemagick libvips-tools python3-opencv python3-numpy libjpeg-turbo-progs libimage-exiftool-perl libraw-bin
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
