# Sourced by scripts/run.sh and scripts/classroom.sh: starts the local classroom service in the
# background and waits (at most ten seconds) until it listens.
#
#   start_classroom_service WATCHED-PID [SERVICE ARGUMENTS...]
#
# On success prints the service's accounts and address, sets VELTRANA_CLOUD_URL and
# classroom_pid and returns 0. When the service cannot start (a port already taken, a data
# folder that cannot be written...), its own message stays on standard error, a last line
# says so, and it returns 1. The service stops by itself when WATCHED-PID ends.

start_classroom_service() {
  local watched="$1"; shift
  local here service output
  here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  service="$here/tools/classroom-service/classroom_service.py"
  command -v python3 >/dev/null 2>&1 || { echo "the classroom service needs python3" >&2; return 1; }
  output="$(mktemp)"
  python3 -S "$service" --watch-parent "$watched" "$@" > "$output" &
  classroom_pid=$!
  local url=""
  for _ in $(seq 1 200); do
    url="$(sed -n 's/^VELTRANA_CLOUD_URL=//p' "$output")"
    [ -n "$url" ] && break
    kill -0 "$classroom_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$url" ]; then
    kill "$classroom_pid" 2>/dev/null || true
    rm -f "$output"
    echo "the classroom service did not start (the reason is above)" >&2
    return 1
  fi
  cat "$output"
  rm -f "$output"
  VELTRANA_CLOUD_URL="$url"
  return 0
}
