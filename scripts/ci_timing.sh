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
CCACHE_DISABLE=1 taskset -c "$first-$last" bash "$work/hu/.ci/run" > "$work/ci.log" 2>&1 || rc=$?
grep '^test.sh: ' "$work/ci.log" || true
echo "ci_timing: .ci/run exited $rc after $((SECONDS - start)) s; load now $(cut -d' ' -f1-3 /proc/loadavg)"
if ((rc != 0)); then tail -60 "$work/ci.log"; cp "$work/ci.log" "$top/build/ci_timing.log" && echo "log: build/ci_timing.log"; fi
exit $rc
