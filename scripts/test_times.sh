#!/usr/bin/env bash
# Measures each ctest test of a built tree on its own: every test runs in a cpuacct control group of
# its own (every process it caused counted, the devices and programs it boots included), JOBS at a
# time. Prints the tests by processor time, the heaviest first, and the sum; the table is kept in
# TREE/test_times.txt (processor s, wall s, result, name). The longest tests start first, by ctest's
# record of earlier runs (TREE's, or the file HU_TIMES_COST names).
# Usage: test_times.sh [TREE] [JOBS] [REGEX]   (build/test, 3 and every test by default;
# HU_TIMES_EXCLUDE: a ctest -E pattern of tests left out)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
tree=$(cd "${1:-$top/build/test}" && pwd)
jobs=${2:-3}
regex=${3:-}
root=/sys/fs/cgroup/cpuacct
[[ -w "$root" ]] || { echo "test_times: $root is not writable here" >&2; exit 2; }
out=$(mktemp -d "${TMPDIR:-/tmp}/hu-times-XXXXXX")
trap 'rm -rf "$out"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$tree" && ctest -N ${regex:+-R "$regex"} ${HU_TIMES_EXCLUDE:+-E "$HU_TIMES_EXCLUDE"}) | sed -n 's/^ *Test *#[0-9]*: *//p' > "$out/listed"
cost=${HU_TIMES_COST:-$tree/Testing/Temporary/CTestCostData.txt}
if [[ -f "$cost" ]]; then
  awk 'NR == FNR { if (NF == 3 && $2 > 0) c[$1] = $3 / $2; next } { print (($0 in c) ? c[$0] : 0), $0 }' \
    "$cost" "$out/listed" | sort -rn -k1,1 | cut -d' ' -f2- > "$out/names"
else
  cp "$out/listed" "$out/names"
fi
echo "test_times: $(wc -l < "$out/names") tests in $tree, $jobs at a time, load $(cut -d' ' -f1-3 /proc/loadavg)"

# One test: a control group of its own, ctest runs only that test inside it; the group is removed
# once nothing of the test lives in it.
run_one() {
  local name=$1 tree=$2 out=$3 root=$4
  local cg="$root/hu-times-$$-$RANDOM$RANDOM"
  mkdir "$cg"
  local esc start rc=0 log
  log=$(mktemp "$out/log.XXXXXX")
  esc=$(printf '%s' "$name" | sed 's/[][\.*^$+?(){}|]/\\&/g')
  start=$(date +%s.%N)
  bash -c 'echo $$ > "$1/cgroup.procs"; cd "$2" && exec ctest -R "^$3\$" --timeout 1800 --output-on-failure' \
    _ "$cg" "$tree" "$esc" > "$log" 2>&1 || rc=$?
  local wall cpu left
  wall=$(echo "$(date +%s.%N) - $start" | bc)
  cpu=$(awk '{ printf "%.1f", $1 / 1e9 }' "$cg/cpuacct.usage")
  left=$(wc -l < "$cg/cgroup.procs")
  rmdir "$cg" 2>/dev/null || true
  printf '%s %.1f %s %s\n' "$cpu" "$wall" "$( ((rc == 0)) && echo ok || echo FAILED)$( ((left == 0)) || echo "+left$left")" "$name" >> "$out/times"
  if ((rc == 0)); then rm -f "$log"; else mv "$log" "$tree/test_times.$name.log"; fi
  return 0
}
export -f run_one
# A failed test is a row of the table, not the end of the run.
tr '\n' '\0' < "$out/names" | xargs -0 -P "$jobs" -I{} bash -c 'run_one "$1" "$2" "$3" "$4"' _ {} "$tree" "$out" "$root" || true
table=${HU_TIMES_OUT:-$tree/test_times.txt}
sort -rn "$out/times" > "$table"
awk '{ s += $1 } END { printf "test_times: sum of processor time %.0f s over %d tests\n", s, NR }' "$table"
echo "test_times: load now $(cut -d' ' -f1-3 /proc/loadavg); the heaviest:"
head -30 "$table"
grep -v ' ok ' "$table" | sed 's/^/test_times: not ok: /' || true
ls "$tree"/test_times.*.log 2>/dev/null | sed 's/^/test_times: the output of a failed test: /' || true
