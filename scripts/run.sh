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
# folder, VELTRANA_CLASSROOM_PORT a fixed port (default: the port of its last start when it is
# free, else any free one). One service serves a data folder: a second scripts/run.sh starts its
# application against the service already running, which then stops when the last
# application using it ends. When the service has stopped while an application still runs,
# a second scripts/run.sh starts it again at the same address (it then serves both and stops
# after the last), and so does scripts/classroom.sh --data on the same folder (which runs until
# it is stopped); either serves the same course and records.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The set-up (system packages, the first configuration) runs once, for a build folder that is
# not configured yet; afterwards `cmake --build` runs CMake again by itself when a CMake file
# changed, and builds only what changed.
if [ ! -f "$here/build/CMakeCache.txt" ]; then
  "$here/scripts/setup.sh" "$here/build"
fi
targets=(Veltrana3)
if [ -z "${VELTRANA_CLOUD_URL:-}" ]; then
  targets+=(veltrana_sample_course grade-fields)
fi
# Nothing in the tree newer than the last successful build of these targets: nothing to
# build, and the window opens at once (even a build with nothing to do walks every target's
# dependencies, which takes many seconds on a busy machine).
stamp="$here/build/run-stamp-$(IFS=-; echo "${targets[*]}")"
changed="$(find "$here" \( -path "$here/build*" -o -path "$here/.git" \) -prune -o -type f -newer "$stamp" -print -quit 2>/dev/null || echo unknown)"
if [ ! -f "$stamp" ] || [ -n "$changed" ]; then
  touch "$stamp.new"
  cmake --build "$here/build" -j "$(nproc)" --target "${targets[@]}"
  mv "$stamp.new" "$stamp"
fi

# The service watches this shell's process, which stays while the application runs (it reaps
# the service should the service end first) and ends with it: when the application ends, also
# by a crash or a kill, the service stops within a moment.
source "$here/scripts/lib/classroom-service.bash"
run_with_classroom_service "$here/build" "$here/build/Veltrana3" "$@"
