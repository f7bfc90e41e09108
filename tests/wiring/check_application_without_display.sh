#!/usr/bin/env bash
# Starts the application executable where no display answers (DISPLAY unset, then naming a
# server that does not run), as from a terminal without a desktop: it must end by itself with
# status 1 and say why on its error output, not crash, and leave no settings file behind.
# Usage: check_application_without_display.sh APPLICATION. Exit 0 when it holds, 1 when not.
set -uo pipefail
app="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failed=0
# A display number no server has (test.sh's own displays are numbered from 90).
free=1000
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done
for display in "" ":$free"; do
  if [ -z "$display" ]; then case_name="DISPLAY unset"; else case_name="DISPLAY=$display (no server)"; fi
  rm -rf "$scratch/home" && mkdir -p "$scratch/home"
  if [ -z "$display" ]; then
    env -u DISPLAY HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/config" VELTRANA_CLOUD_URL="http://127.0.0.1:9" \
      timeout 30 "$app" > "$scratch/out" 2> "$scratch/err"
  else
    env DISPLAY="$display" HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/config" VELTRANA_CLOUD_URL="http://127.0.0.1:9" \
      timeout 30 "$app" > "$scratch/out" 2> "$scratch/err"
  fi
  status=$?
  if [ "$status" -ne 1 ]; then
    echo "FAIL  $case_name: status $status, expected 1"; cat "$scratch/err"; failed=1; continue
  fi
  if ! grep -q "^Veltrana cannot start: no display is available" "$scratch/err"; then
    echo "FAIL  $case_name: no message on the error output"; cat "$scratch/err"; failed=1; continue
  fi
  if [ -n "$(find "$scratch/home/config" -type f 2>/dev/null)" ]; then
    echo "FAIL  $case_name: files written:"; find "$scratch/home/config" -type f; failed=1; continue
  fi
  echo "ok    $case_name: ends with status 1 and says why"
done
exit $failed
