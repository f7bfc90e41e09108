#!/usr/bin/env bash
# Installs every system package the build needs (Debian 12) and configures the build tree.
# Idempotent and non-interactive; prints nothing from apt when everything is already present.
#
#   scripts/setup.sh [build-dir] [extra cmake arguments...]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
shift || true

packages=(
  build-essential cmake pkg-config ccache git
  juce-modules-source libxerces-c-dev libboost-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libasound2-dev libjack-jackd2-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxext-dev
  libcurl4-openssl-dev libwebkit2gtk-4.0-dev libgtk-3-dev
  libfreetype-dev libfontconfig1-dev fonts-sil-gentium-basic
  libflac-dev libogg-dev libvorbis-dev libpng-dev libjpeg-dev zlib1g-dev
  xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# ccache without the build folder in its hash, so that several build trees (normal,
# sanitizer, other checkouts) share the cached framework objects.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  cc_launcher="/usr/bin/env;CCACHE_NOHASHDIR=true;ccache"
  launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=$cc_launcher" "-DCMAKE_C_COMPILER_LAUNCHER=$cc_launcher")
fi

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" \
  "${launcher[@]}" "$@" >/dev/null
