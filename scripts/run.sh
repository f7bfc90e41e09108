#!/usr/bin/env bash
# Builds the application and starts it on the current display, together with the local
# classroom service (plain HTTP on 127.0.0.1) unless VELTRANA_CLOUD_URL names a service
# already. The service's accounts are printed before the window opens; the service stops
# when the application ends, however it ends.
#
#   scripts/run.sh [APPLICATION ARGUMENTS...]
#
# The service keeps its data (uploads, records, the course's documents) in "classroom" of the
# application's own folder, ${XDG_CONFIG_HOME:-~/.config}/Veltrana3; VELTRANA_CLASSROOM_DATA names another
# folder, VELTRANA_CLASSROOM_PORT a fixed port (default: any free one).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh" "$here/build"
targets=(Veltrana3)
if [ -z "${VELTRANA_CLOUD_URL:-}" ]; then
  targets+=(veltrana_sample_course)
fi
cmake --build "$here/build" -j "$(nproc)" --target "${targets[@]}"

if [ -z "${VELTRANA_CLOUD_URL:-}" ]; then
  config_home="${XDG_CONFIG_HOME:-}"
  [[ "$config_home" == /* ]] || config_home="$HOME/.config" # as the application reads it
  data="${VELTRANA_CLASSROOM_DATA:-$config_home/Veltrana3/classroom}"
  # The service watches this shell's process, which becomes the application below (exec):
  # when the application ends, also by a crash or a kill, the service stops within a moment.
  source "$here/scripts/lib/classroom-service.bash"
  start_classroom_service $$ --data "$data" --course "$here/build/classroom/sample-course" \
    --port "${VELTRANA_CLASSROOM_PORT:-0}" || exit 1
  export VELTRANA_CLOUD_URL
fi
exec "$here/build/Veltrana3" "$@"
