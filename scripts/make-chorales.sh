#!/usr/bin/env bash
# Makes the chorale settings of the built-in collection from their tunes: for each
# resources/scores/zq2r/NNN.tune the setting as progression text (NNN.txt) and as MusicXML
# (NNN.xml). Run it after changing a tune or the setter; commit what it writes.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here/resources/scores/zq2r"
for tune in [0-9][0-9][0-9].tune; do
  n="${tune%.tune}"
  title="$(sed -n 's/^title: *//p' "$tune")"
  origin="$(sed -n 's/^origin: *//p' "$tune")"
  "$here/scripts/harmonize-chorale.py" "$tune" "$n.txt"
  "$here/scripts/progression-to-musicxml.py" --title "$title" --composer "Tune: $origin" \
    --rights "Setting: the Veltrana developers" "$n.txt" "$n.xml"
done
