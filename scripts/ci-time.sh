#!/usr/bin/env bash
# Measures a cold CI run: clones this repository's current commit into a temporary folder,
# runs .ci/run there with the compiler cache off and prints the CPU time it took, summed
# over every process it started (compilers, linkers, tests):
#
#   cold CI: N CPU-seconds (user U, system S), W wall seconds on C cores
#
# preceded by the lines scripts/test.sh prints at the end of each phase, the build and the
# tests of each tree: "test.sh: build/ built in W wall seconds, C CPU-seconds".
#
#   scripts/ci-time.sh [--keep]
#
# Commit first: what is measured is the commit checked out here (HEAD), not the working
# tree. The output of .ci/run goes to ci.log in the temporary folder, which is removed
# afterwards unless --keep is given (or the run fails). The machine's other load inflates
# the wall time; the CPU-seconds are the figure to compare.
set -euo pipefail

keep=false
case "${1:-}" in
  --keep) keep=true ;;
  "") ;;
  -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "usage: scripts/ci-time.sh [--keep]" >&2; exit 2 ;;
esac

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
commit="$(git -C "$here" rev-parse HEAD)"
work="$(mktemp -d "${TMPDIR:-/tmp}/veltrana-ci-time.XXXXXX")"
clone="$work/veltrana"
log="$work/ci.log"

git clone --quiet --no-checkout "$here" "$clone"
git -C "$clone" checkout --quiet --detach "$commit"

export CCACHE_DISABLE=1
start=$(date +%s.%N)
status=0
# A subshell, so that `times` below counts this run's processes only.
( cd "$clone" && .ci/run ) >"$log" 2>&1 || status=$?
end=$(date +%s.%N)

# The second line of `times` is the CPU time of the finished children: "XmY.YYYs XmY.YYYs"
# (run in this shell, not in a pipe's, whose children are none).
times >"$work/times"
read -r user_time system_time < <(sed -n 2p "$work/times")
seconds() { awk -v t="$1" 'BEGIN { split(t, p, "m"); sub("s", "", p[2]); printf "%.0f", p[1] * 60 + p[2] }'; }
user=$(seconds "$user_time")
system=$(seconds "$system_time")
wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.0f", b - a }')

grep '^test.sh: ' "$log" || true
if [ "$status" -ne 0 ]; then
  tail -n 40 "$log" >&2
  echo "scripts/ci-time.sh: .ci/run failed (exit $status) after $wall seconds; its log: $log" >&2
  exit "$status"
fi

echo "cold CI: $((user + system)) CPU-seconds (user $user, system $system), $wall wall seconds on $(nproc) cores"
if $keep; then
  echo "the clone and its log: $work" >&2
else
  rm -rf "$work"
fi
