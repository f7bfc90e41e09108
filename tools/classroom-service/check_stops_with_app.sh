#!/usr/bin/env bash
# Starts the local classroom service as scripts/run.sh does (the helper it sources), with a
# stand-in for the application in the process the service watches, kills that process with
# SIGKILL and checks that the service stops by itself (it looks five times a second; the check
# waits a minute at most, far beyond that on a busy machine); then, as run.sh runs
# the application beside it, kills the service while the stand-in runs (it is reaped, not
# left defunct) and ends the stand-in by a TERM to run.sh's process.
# Usage: check_stops_with_app.sh COURSE-FOLDER. Exit 0 when it holds, 1 when not, 2 on bad
# arguments.
set -euo pipefail
case "${1:-}" in
  -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: check_stops_with_app.sh COURSE-FOLDER" >&2; exit 2
fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
course="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# Waits until the file holds a line of the pattern, or the process ends: what the check waits
# for is the process's own, and the bound (a minute) is far beyond what a start needs on a busy
# machine. Succeeds when the line came.
wait_for_line() {
  local file="$1" pattern="$2" process="$3"
  for _ in $(seq 1 1200); do
    grep -q "$pattern" "$file" 2>/dev/null && return 0
    kill -0 "$process" 2>/dev/null || break
    sleep 0.05
  done
  grep -q "$pattern" "$file" 2>/dev/null
}
# The stand-in: starts the service watching itself, then becomes a long sleep (as run.sh
# becomes the application).
bash -c 'source "$1/scripts/lib/classroom-service.bash"
         start_classroom_service $$ --data "$2/data" --course "$3" || exit 1
         echo "service $classroom_pid"
         exec sleep 120' stand-in "$here" "$scratch" "$course" > "$scratch/out" 2>&1 &
app=$!
wait_for_line "$scratch/out" '^service ' "$app" || true
service="$(sed -n 's/^service //p' "$scratch/out")"
if [ -z "$service" ] || ! grep -q '^VELTRANA_CLOUD_URL=http://127.0.0.1:' "$scratch/out"; then
  cat "$scratch/out"; echo "FAIL  the service did not start"; kill "$app" 2>/dev/null || true; exit 1
fi
grep -q 'student@classroom.test  password student-pass' "$scratch/out" || { echo "FAIL  no student account printed"; exit 1; }
kill -9 "$app"
stopped=false
for _ in $(seq 1 600); do
  kill -0 "$service" 2>/dev/null || { stopped=true; break; }
  sleep 0.1
done
if ! $stopped; then
  kill "$service" 2>/dev/null || true
  echo "FAIL  the service still runs a minute after its application was killed"
  exit 1
fi
echo "ok    the service stopped after its application was killed"

# The state of a process ("Z" defunct), empty once it is gone.
state_of() { sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$1/status" 2>/dev/null || true; }

# As run.sh runs the application: beside the service, in a build folder of the check's own
# (the course, and a grade tool that grades nothing).
mkdir -p "$scratch/build/classroom" "$scratch/build/tools"
ln -s "$course" "$scratch/build/classroom/sample-course"
printf '#!/bin/sh\nexit 1\n' > "$scratch/build/tools/grade-fields"
chmod +x "$scratch/build/tools/grade-fields"
env -u VELTRANA_CLOUD_URL VELTRANA_CLASSROOM_DATA="$scratch/data2" \
  bash -c 'source "$1/scripts/lib/classroom-service.bash"; shift; run_with_classroom_service "$@"' \
  run "$here" "$scratch/build" bash -c 'echo "window $$ up"; exec sleep 120' > "$scratch/out2" 2>&1 &
run=$!
wait_for_line "$scratch/out2" '^window ' "$run" || true
window="$(sed -n 's/^window \([0-9]*\) up$/\1/p' "$scratch/out2")"
service="$(sed -n 's/.*"pid": *\([0-9]*\).*/\1/p' "$scratch/data2/service.json" 2>/dev/null || true)"
if [ -z "$window" ] || [ -z "$service" ]; then
  cat "$scratch/out2"; echo "FAIL  the application did not start beside the service"; kill "$run" 2>/dev/null || true; exit 1
fi
kill -9 "$service"
reaped=false
for _ in $(seq 1 600); do
  [ -z "$(state_of "$service")" ] && { reaped=true; break; }
  sleep 0.1
done
if ! $reaped || [ -z "$(state_of "$window")" ]; then
  echo "FAIL  the service killed while the application runs: state $(state_of "$service") a minute later" \
       "(Z: defunct), the application's $(state_of "$window")"
  kill "$run" "$window" 2>/dev/null || true
  exit 1
fi
echo "ok    the service killed while the application runs is reaped, and the application runs on"
kill -TERM "$run"
status=0
wait "$run" || status=$?
if [ "$status" -ne 143 ] || [ -n "$(state_of "$window")" ]; then
  kill "$window" 2>/dev/null || true
  echo "FAIL  a TERM to run.sh's process: exit status $status (143 expected), the application's state $(state_of "$window")"
  exit 1
fi
echo "ok    a TERM to run.sh's process ends the application, whose status it ends with"
exit 0
