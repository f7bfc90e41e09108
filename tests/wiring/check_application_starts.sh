#!/usr/bin/env bash
# Starts the application executable as a person does (its own entry point, a fresh settings
# folder, a classroom address where nothing answers), waits until its main window is on the
# display, checks that it still runs a moment later, then ends it.
# Usage: check_application_starts.sh APPLICATION. Exit 0 when it holds, 1 when not.
# Needs a display: DISPLAY as given (scripts/test.sh gives one), else a private Xvfb.
set -euo pipefail
app="$1"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
scratch="$(mktemp -d)"
pid=""
finish() {
  if [ -n "$pid" ]; then kill -9 "$pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap finish EXIT
XDG_CONFIG_HOME="$scratch/config" HOME="$scratch" VELTRANA_CLOUD_URL="http://127.0.0.1:9" \
  "$app" > "$scratch/out" 2>&1 &
pid=$!
fail() { echo "FAIL  $1"; echo "--- the application printed:"; cat "$scratch/out"; exit 1; }
window=""
for _ in $(seq 1 600); do
  kill -0 "$pid" 2>/dev/null || { wait "$pid" && status=0 || status=$?; pid=""; fail "the application ended (status $status) before its window opened"; }
  if grep -q '"Veltrana' <<<"$(xwininfo -root -tree 2>/dev/null)"; then window=yes; break; fi
  sleep 0.1
done
[ -n "$window" ] || fail "no window named Veltrana within 60 seconds"
echo "ok    the main window is shown"
sleep 1
kill -0 "$pid" 2>/dev/null || { wait "$pid" && status=0 || status=$?; pid=""; fail "the application ended (status $status) after its window opened"; }
echo "ok    the application still runs a second later"
kill -TERM "$pid" 2>/dev/null || true
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || { pid=""; break; }
  sleep 0.1
done
exit 0
