#!/usr/bin/env bash
# Builds everything and runs every test. Installs what is missing first (scripts/setup.sh).
# Starts private Xvfb displays for the tests that open windows, one per CTest job.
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

# Each phase ends with a line of its wall time and the CPU time of the processes it started
# ("test.sh: build/ built in W wall seconds, C CPU-seconds"); scripts/ci-time.sh collects them.
times_file="$(mktemp)"
trap 'rm -f "$times_file"' EXIT
# Sets cpu to the CPU-seconds of this script's finished children (`times` in this shell,
# not in a command substitution's, whose children are none).
cpu_now() {
  times >"$times_file"
  cpu=$(sed -n 2p "$times_file" | awk '{ s = 0; for (i = 1; i <= 2; i++) { split($i, p, "m"); sub("s", "", p[2]); s += p[1] * 60 + p[2] } printf "%.0f", s }')
}
cpu_now
phase_wall=$SECONDS
phase_cpu=$cpu
phase_done() {
  cpu_now
  echo "test.sh: ${build#"$here/"}/ $1 in $((SECONDS - phase_wall)) wall seconds, $((cpu - phase_cpu)) CPU-seconds"
  phase_wall=$SECONDS
  phase_cpu=$cpu
}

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
phase_done built

# Window tests get private Xvfb displays, one per CTest job: every test process of a
# GoogleTest executable claims one for itself (tests/support/OwnDisplay.cpp, by a lock on the
# display's file in the claims folder), so a window never loses the keyboard focus to
# another test's window. One more display is DISPLAY, for the tools' tests that draw: no
# test process claims it, so the keys and clicks that the real-input tests send through the X
# server never reach a tool's window (a tool's modal chooser answered them with a beep on its
# standard output), nor does a tool's window take the keyboard from a test's.
jobs="$(nproc)"
xvfb_pids=()
cleanup() { for pid in "${xvfb_pids[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -f "$times_file"; }
trap cleanup EXIT
displays=()
for n in $(seq 90 250); do
  ((${#displays[@]} < jobs + 1)) || break
  [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ] || continue
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  pid=$!
  # Another run may have taken the number in between: then this server ends at once.
  for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
    xvfb_pids+=("$pid")
    displays+=("$n")
  fi
done
((${#displays[@]} > 1)) || { echo "test.sh: no two Xvfb displays could be started" >&2; exit 1; }
claims="$build/display-claims"
mkdir -p "$claims"
tools_display="${displays[0]}"
displays=("${displays[@]:1}")
export VELTRANA_TEST_DISPLAYS="${displays[*]}" VELTRANA_TEST_DISPLAY_CLAIMS="$claims"
unset VELTRANA_TEST_DISPLAY_CLAIMED
export DISPLAY=":$tools_display"

cd "$build"
# No more jobs than displays: every test process holds one while it runs.
status=0
ctest --output-on-failure -j "${#displays[@]}" || status=$?
phase_done tested
exit "$status"
