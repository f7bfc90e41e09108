#!/usr/bin/env bash
# Builds everything and runs every test. Installs what is missing first (scripts/setup.sh).
# Starts a private Xvfb display for the tests that open windows when none is available.
#
#   scripts/test.sh              the normal build, in build/
#   scripts/test.sh --sanitize   our code under AddressSanitizer, LeakSanitizer and UBSan,
#                                in build-sanitize/
#
# VELTRANA_WERROR=ON in the environment makes warnings in our code errors (CI sets it).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build"
cmake_args=()
if [ "${1:-}" = "--sanitize" ]; then
  build="$here/build-sanitize"
  cmake_args=(-DVELTRANA_SANITIZE=ON -DVELTRANA_BUILD_BENCHMARKS=OFF)
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
fi

framework_tree="$build"
if [ "$build" != "$here/build" ]; then
  # The sanitizer tree links the normal tree's framework library: configure that tree if
  # needed and bring its library up to date first.
  framework_tree="$here/build"
  if [ ! -e "$framework_tree/CMakeCache.txt" ]; then
    "$here/scripts/setup.sh" "$framework_tree"
  fi
fi
"$here/scripts/setup.sh" "$build" "${cmake_args[@]}"
if [ ! -e "$framework_tree/libveltrana_juce.a" ]; then
  echo "Building the JUCE framework first: a few minutes, some of its files a minute or more each" \
       "with no output in between. Later builds reuse it (the sanitizer build links it too)."
fi
if [ "$framework_tree" != "$build" ]; then
  cmake --build "$framework_tree" -j "$(nproc)" --target veltrana_juce
fi
cmake --build "$build" -j "$(nproc)"

xvfb_pid=""
cleanup() { if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=":$n"
      for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
      break
    fi
  done
fi

cd "$build"
ctest --output-on-failure -j "$(nproc)"
