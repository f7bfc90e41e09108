# Sourced by scripts/run.sh and scripts/classroom.sh: starts the local classroom service in the
# background and waits until it listens (or ends, saying why: a minute at most, far beyond what
# a start needs on a busy machine); run_with_classroom_service
# (below) is what scripts/run.sh does after its build.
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
  for _ in $(seq 1 1200); do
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

# Runs the program with the arguments against the local classroom service of the application's
# data folder (the sample course and grade-fields of the build folder), and ends with the
# program's exit status; becomes the program (exec) when VELTRANA_CLOUD_URL names a service
# already.
#
#   run_with_classroom_service BUILD-FOLDER PROGRAM [ARGUMENTS...]
#
# One service serves a data folder: when one runs there already (another window started by
# scripts/run.sh), the program uses it, the service says so, and the service stops when the
# last program using it ends. The program runs beside the service (run_beside_classroom_service).
run_with_classroom_service() {
  local build="$1"; shift
  if [ -n "${VELTRANA_CLOUD_URL:-}" ]; then
    exec "$@"
  fi
  local config_home data
  config_home="${XDG_CONFIG_HOME:-}"
  [[ "$config_home" == /* ]] || config_home="$HOME/.config" # as the application reads it
  data="${VELTRANA_CLASSROOM_DATA:-$config_home/Veltrana3/classroom}"
  start_classroom_service $$ --join --data "$data" --course "$build/classroom/sample-course" \
    --grade-tool "$build/tools/grade-fields" --port "${VELTRANA_CLASSROOM_PORT:-0}" || exit 1
  export VELTRANA_CLOUD_URL
  run_beside_classroom_service "$@"
}

# Runs the program with the arguments beside the service this shell started, and exits with
# the program's exit status. This shell stays while the program runs, so that it reaps the
# service should the service end first (killed, it would otherwise stay a defunct process of
# the program's); a signal that ends this shell (TERM, HUP, or INT and QUIT, which a program
# started in the background ignores) ends the program instead, with TERM (HUP with HUP).
#
#   run_beside_classroom_service PROGRAM [ARGUMENTS...]
run_beside_classroom_service() {
  "$@" <&0 &
  local program=$! status
  trap 'kill -HUP "$program" 2>/dev/null || true' HUP
  trap 'kill -TERM "$program" 2>/dev/null || true' TERM INT QUIT
  while :; do
    # A trapped signal ends the wait early: wait again while the program runs.
    if wait "$program"; then status=0; else status=$?; fi
    if [ "$status" -gt 128 ] && kill -0 "$program" 2>/dev/null; then
      continue
    fi
    break
  done
  exit "$status"
}
