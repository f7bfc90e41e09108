#!/usr/bin/env bash
# Installs every system package the build needs (Debian 12) and configures the build tree.
# Idempotent and non-interactive; prints nothing from apt when everything is already present.
#
#   scripts/setup.sh [build-dir] [extra cmake arguments...]
#
# With -DVELTRANA_BUILD_FUZZERS=ON among the arguments it also installs clang's fuzzer
# runtime and configures the tree for clang (unless CC or CXX name a compiler). clang itself
# is always installed: the test fuzz_sources_clang_syntax runs its syntax check over the
# sources the fuzz build compiles with it.
# VELTRANA_WERROR=ON in the environment makes warnings in our code errors, as in CI.
# VELTRANA_DEBUG_INFO=lines in the environment compiles line tables only (CI does; see
# cmake/VeltranaDebugInfo.cmake).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
shift || true

fuzzers=false
for arg in "$@"; do
  case "$arg" in
    -DVELTRANA_BUILD_FUZZERS=ON|-DVELTRANA_BUILD_FUZZERS:BOOL=ON) fuzzers=true ;;
  esac
done

packages=(
  build-essential cmake pkg-config ccache git lld
  juce-modules-source libxerces-c-dev libboost-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libasound2-dev libjack-jackd2-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxext-dev libxtst-dev
  libcurl4-openssl-dev libwebkit2gtk-4.0-dev libgtk-3-dev
  libfreetype-dev libfontconfig1-dev fonts-sil-gentium-basic fonts-sil-gentiumplus fonts-dejavu-core
  libsecret-1-dev gnome-keyring dbus
  fluid-soundfont-gm timgm6mb-soundfont
  libflac-dev libogg-dev libvorbis-dev libpng-dev libjpeg-dev zlib1g-dev
  libgif-dev libsndfile1-dev rapidjson-dev
  xvfb xauth x11-utils
  chromium tidy strace
  python3 ca-certificates xdg-utils
  clang
)
if $fuzzers; then
  packages+=(libclang-rt-dev)
fi
# The outside MusicXML samples of the import tests come from the npm registry.
if ! command -v npm >/dev/null 2>&1; then
  packages+=(npm)
fi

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

# ccache without the build folder in its hash, and with the paths under the repository
# taken relative to it: an object compiled with the same command in another build tree or
# another checkout is reused. The sanitizer tree links the normal tree's framework library,
# so the framework is compiled once; our own code differs between the two trees and is
# compiled in each. The sloppiness lets ccache cache the sources that use a precompiled
# header (a header is precompiled per library; see cmake/VeltranaTargets.cmake).
launcher=()
if command -v ccache >/dev/null 2>&1; then
  cc_env="CCACHE_NOHASHDIR=true;CCACHE_BASEDIR=$here"
  cc_env+=";CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
  cc_launcher="/usr/bin/env;$cc_env;ccache"
  launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=$cc_launcher" "-DCMAKE_C_COMPILER_LAUNCHER=$cc_launcher")
fi

compilers=()
if $fuzzers && [ -z "${CC:-}" ] && [ -z "${CXX:-}" ]; then
  compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
fi

debug_info=()
if [ -n "${VELTRANA_DEBUG_INFO:-}" ]; then
  debug_info=("-DVELTRANA_DEBUG_INFO=$VELTRANA_DEBUG_INFO")
fi

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" \
  -DVELTRANA_WERROR="${VELTRANA_WERROR:-OFF}" "${debug_info[@]}" "${compilers[@]}" "${launcher[@]}" "$@"
