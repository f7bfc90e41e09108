#!/usr/bin/env bash
# Builds the application and starts it on the current display.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh" "$here/build"
cmake --build "$here/build" -j "$(nproc)" --target Veltrana3
exec "$here/build/Veltrana3" "$@"
