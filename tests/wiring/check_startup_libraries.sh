#!/usr/bin/env bash
# The libraries the application opens when first needed (the secret store's, the sound
# files', the web requests') are no load-time needs of the executable: loading them and what
# they pull in at every start was a part of the start-up a person waits for. Checks the
# executable's and its load-time libraries' list (ldd), and that each is still there to be
# opened when needed.
# Usage: check_startup_libraries.sh APPLICATION. Exit 0 when it holds, 1 when not.
set -euo pipefail
app="$1"
status=0
loaded="$(ldd "$app")"
# Read whole, not piped into grep -q: grep's early exit would make ldconfig fail (SIGPIPE),
# and under pipefail that reads as a missing library.
installed="$(ldconfig -p)"
for library in libsecret-1.so.0 libsndfile.so.1 libcurl.so.4; do
  if grep -q "^[[:space:]]*$library " <<<"$loaded"; then
    echo "FAIL  $library is loaded with the executable"
    status=1
  else
    echo "ok    $library is not loaded with the executable"
  fi
  if ! grep -q "^[[:space:]]*$library " <<<"$installed"; then
    echo "FAIL  $library cannot be opened when it is needed"
    status=1
  fi
done
exit "$status"
