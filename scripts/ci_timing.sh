#!/usr/bin/env bash
# Times `.ci/run` as CI runs it: a fresh clone of this checkout's HEAD, limited to CORES cores
# (taskset), with no compiler cache, beside the shared test data. Prints each step's time (from
# scripts/test.sh) and the total; the clone and its builds are removed at the end.
# Usage: ci_timing.sh [CORES] (2 by default)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cores=${1:-2}
first=0
last=$((cores - 1))
((cores <= $(nproc --all))) || { echo "ci_timing: this machine has fewer than $cores cores"; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/hu-ci-XXXXXX")
trap 'rm -rf "$work"' EXIT
git clone -q --no-local "$top" "$work/hu"
git -C "$work/hu" checkout -q "$(git -C "$top" rev-parse HEAD)"
# The test data lies beside the clone, as beside the main checkout.
testdata=$(cmake -L -N "$top/build/test" 2>/dev/null | sed -n 's/^HU_TESTDATA_DIR:PATH=//p')
[[ -n "$testdata" ]] || testdata=$(cd "$top/.." && pwd)/shared/testdata
mkdir -p "$work/shared" && ln -s "$testdata" "$work/shared/testdata"
echo "ci_timing: $work/hu at $(git -C "$work/hu" rev-parse --short HEAD), cores $first-$last, load $(cut -d' ' -f1-3 /proc/loadavg)"
start=$SECONDS
rc=0
# The processor time the run used counts every process it caused, also those the device host starts
# in a session of their own: the run goes into a cpuacct control group of its own when this machine
# lets us make one, else the processor time of its own process tree is given. Other work on a shared
# machine stretches the wall time, not the processor time.
cg=/sys/fs/cgroup/cpuacct/hu-ci-$$
mkdir "$cg" 2>/dev/null || cg=
CCACHE_DISABLE=1 taskset -c "$first-$last" /usr/bin/time -o "$work/cpu" -f '%U %S' \
  bash -c '[[ -z "$1" ]] || echo $$ > "$1/cgroup.procs"; exec bash "$2/.ci/run"' _ "$cg" "$work/hu" \
  > "$work/ci.log" 2>&1 || rc=$?
grep '^test.sh: ' "$work/ci.log" || true
echo "ci_timing: .ci/run exited $rc after $((SECONDS - start)) s; load now $(cut -d' ' -f1-3 /proc/loadavg)"
if [[ -n "$cg" ]]; then
  cpu=$(awk '{ printf "%.0f", $1 / 1e9 }' "$cg/cpuacct.usage")
  echo "ci_timing: processor time of every process the run caused: $cpu s, $(awk -v t="$cpu" -v c="$cores" 'BEGIN { printf "%.1f", t / c / 60 }') min on $cores idle cores"
  rmdir "$cg" 2>/dev/null || echo "ci_timing: processes of the run still live in $cg"
else
  read -r user sys < <(tail -1 "$work/cpu") || true
  echo "ci_timing: processor time of the run's own process tree: user ${user:-?} s, system ${sys:-?} s"
fi

if ((rc != 0)); then tail -60 "$work/ci.log"; cp "$work/ci.log" "$top/build/ci_timing.log" && echo "log: build/ci_timing.log"; fi
exit $rc
