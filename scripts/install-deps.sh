#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with.  Quiet and idempotent:
# it asks apt only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  ccache                   # every build compiles through it (Makefile): a clean clone reuses the objects
  zlib1g-dev libbz2-dev libicu-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev libsqlite3-dev
  libcrypto++-dev  # tests only: a second cipher and digest implementation to cross-check with
  qt6-base-dev libqt6gui6  # the program's windows (Qt 6 Widgets; libqt6gui6 has the offscreen platform)
  fonts-thai-tlwg          # Thai fonts for the windows
  qt6-serialport-dev       # the cash drawer's serial port
  qt6-charts-dev           # the monthly sales chart
  libqt6opengl6-dev        # Qt Charts' CMake package needs Qt6OpenGL (not pulled in by qt6-charts-dev)
  qt6-image-formats-plugins  # pictures of members and products beyond the built-in formats
  libsodium-dev            # password hashes of the program's users
  libzint-dev              # barcodes on labels, cards and documents
  libmariadb-dev           # the product report read from a MariaDB server
  mariadb-server           # tests only: a private server the product report's tests start and stop
  poppler-utils zbar-tools # tests only: PDFs read back as text and pictures, barcodes scanned back
  xvfb openbox x11-utils xdotool  # tests only (label xdisplay): a real X server with a window manager, clicks through it
  universal-ctags          # tests only: function extents for the shape check of app/
  clang-format             # tests only: the layout check of app/ (.clang-format)
  clang libclang-rt-dev     # `make fuzz` only: clang and its libFuzzer and sanitizer runtimes
  lld                       # the linker of every build (much faster over the many test programs)
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
