#!/usr/bin/env bash
# Starts the local classroom service on the loopback interface and prints its accounts and
# the VELTRANA_CLOUD_URL line. Its throwaway certificate authority is trusted while it runs
# and removed when it stops.
#
#   scripts/classroom.sh [--data DIR] [--run]
#
# --data DIR keeps uploads and records in DIR (default: a temporary folder, removed after).
# --run builds and starts the application against the service; the service stops with it.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
service="$here/tools/classroom-service/classroom_service.py"
data=()
run=false
while [ $# -gt 0 ]; do
  case "$1" in
    --data) [ $# -ge 2 ] || { echo "classroom.sh: --data needs a folder" >&2; exit 2; }
            data=(--data "$2"); shift 2 ;;
    --run) run=true; shift ;;
    -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "classroom.sh: unknown argument \"$1\"" >&2; exit 2 ;;
  esac
done

if ! $run; then
  exec python3 "$service" --trust "${data[@]}"
fi

cmake --build "$here/build" -j 3 --target Veltrana3
log="$(mktemp)"
python3 "$service" --trust --watch-parent $$ "${data[@]}" > "$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -f "$log"' EXIT
for _ in $(seq 1 200); do
  grep -q '^VELTRANA_CLOUD_URL=' "$log" && break
  kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; exit 1; }
  sleep 0.1
done
cat "$log"
url="$(sed -n 's/^VELTRANA_CLOUD_URL=//p' "$log")"
[ -n "$url" ] || { echo "classroom.sh: the service did not start" >&2; exit 1; }
VELTRANA_CLOUD_URL="$url" "$here/build/Veltrana3"
