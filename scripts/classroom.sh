#!/usr/bin/env bash
# Starts the local classroom service on 127.0.0.1 (plain HTTP; nothing outside its data
# folder is changed) and prints its accounts and the VELTRANA_CLOUD_URL line.
#
#   scripts/classroom.sh [--data DIR] [--port N] [--run]
#
# --data DIR keeps uploads and records in DIR (default: a temporary folder, removed after) and
#   serves the course DIR keeps: the sample course for the folder scripts/run.sh uses
#   (~/.config/Veltrana3/classroom), so that this starts that service again when it stopped.
# --port N listens on port N (default: the port of the last start on DIR when it is free, else
#   any free one).
# --run builds and starts the application against the service; the service stops with it.
# scripts/run.sh does the same with the data in the user's data folder.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
service="$here/tools/classroom-service/classroom_service.py"
arguments=()
run=false
while [ $# -gt 0 ]; do
  case "$1" in
    --data|--port)
      [ $# -ge 2 ] || { echo "classroom.sh: $1 needs a value" >&2; exit 2; }
      arguments+=("$1" "$2"); shift 2 ;;
    --run) run=true; shift ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "classroom.sh: unknown argument \"$1\"" >&2; exit 2 ;;
  esac
done

# The grade of each upload is read by grade-fields, where it is built.
grade_tool="$here/build/tools/grade-fields"
if ! $run; then
  [ -x "$grade_tool" ] && arguments+=(--grade-tool "$grade_tool")
  exec python3 -S "$service" "${arguments[@]}"
fi

cmake --build "$here/build" -j 3 --target Veltrana3 grade-fields
arguments+=(--grade-tool "$grade_tool")
source "$here/scripts/lib/classroom-service.bash"
start_classroom_service $$ "${arguments[@]}" || exit 1
export VELTRANA_CLOUD_URL
run_beside_classroom_service "$here/build/Veltrana3"
