#!/usr/bin/env bash
# Starts the local classroom service as scripts/run.sh does (the helper it sources), with a
# stand-in for the application in the process the service watches, kills that process with
# SIGKILL and checks that the service stops by itself within ten seconds.
# Usage: check_stops_with_app.sh COURSE-FOLDER. Exit 0 when it holds, 1 when not, 2 on bad
# arguments.
set -euo pipefail
case "${1:-}" in
  -h|--help) sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: check_stops_with_app.sh COURSE-FOLDER" >&2; exit 2
fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
course="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# The stand-in: starts the service watching itself, then becomes a long sleep (as run.sh
# becomes the application).
bash -c 'source "$1/scripts/lib/classroom-service.bash"
         start_classroom_service $$ --data "$2/data" --course "$3" || exit 1
         echo "service $classroom_pid"
         exec sleep 120' stand-in "$here" "$scratch" "$course" > "$scratch/out" 2>&1 &
app=$!
for _ in $(seq 1 200); do
  grep -q '^service ' "$scratch/out" && break
  kill -0 "$app" 2>/dev/null || break
  sleep 0.05
done
service="$(sed -n 's/^service //p' "$scratch/out")"
if [ -z "$service" ] || ! grep -q '^VELTRANA_CLOUD_URL=http://127.0.0.1:' "$scratch/out"; then
  cat "$scratch/out"; echo "FAIL  the service did not start"; kill "$app" 2>/dev/null || true; exit 1
fi
grep -q 'student@classroom.test  password student-pass' "$scratch/out" || { echo "FAIL  no student account printed"; exit 1; }
kill -9 "$app"
for _ in $(seq 1 100); do
  kill -0 "$service" 2>/dev/null || { echo "ok    the service stopped after its application was killed"; exit 0; }
  sleep 0.1
done
kill "$service" 2>/dev/null || true
echo "FAIL  the service still runs ten seconds after its application was killed"
exit 1
