#!/usr/bin/env bash
# Runs the tests on a busy machine: stress-ng keeps HU_LOAD_WORKERS CPU workers (all cores by
# default) busy beside the test command, ROUNDS times (default 1). By default the command is
# scripts/test.sh, what CI runs (build, every test, fuzz targets); with --ctest it is ctest alone in
# an already built build/test. HU_TEST_JOBS sets ctest's parallel jobs there (all cores by default),
# HU_TEST_REGEX the tests it runs (ctest -R; every test by default), e.g. the tests just changed.
# Each round's result and time, and the load average, are printed; the first failing round ends it.
#
#   bash scripts/load_test.sh [--ctest] [ROUNDS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

only_ctest=0
rounds=1
for arg in "$@"; do
  case "$arg" in
    --ctest) only_ctest=1 ;;
    ''|*[!0-9]*) echo "usage: bash scripts/load_test.sh [--ctest] [ROUNDS]" >&2; exit 2 ;;
    *) rounds=$arg ;;
  esac
done
workers=${HU_LOAD_WORKERS:-$(nproc)}
jobs=${HU_TEST_JOBS:-$(nproc)}

bash scripts/install-deps.sh
if ((only_ctest)) && [[ ! -f build/test/CTestTestfile.cmake ]]; then
  echo "load_test: build/test is not built (run bash scripts/test.sh once, or leave out --ctest)" >&2
  exit 2
fi

stress-ng --cpu "$workers" --timeout 0 --quiet &
stress_pid=$!
trap 'kill "$stress_pid" 2>/dev/null || true; wait "$stress_pid" 2>/dev/null || true' EXIT
echo "load_test: stress-ng --cpu $workers beside each round (pid $stress_pid)"

for ((round = 1; round <= rounds; round++)); do
  start=$SECONDS
  rc=0
  if ((only_ctest)); then
    (
      export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
      export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
      cd build/test && ctest --output-on-failure -j "$jobs" --timeout 1800 ${HU_TEST_REGEX:+-R "$HU_TEST_REGEX"}
    ) || rc=$?
  else
    bash scripts/test.sh || rc=$?
  fi
  echo "load_test: round $round of $rounds: $( ((rc == 0)) && echo passed || echo "FAILED ($rc)") in $((SECONDS - start)) s;" \
       "load average $(cut -d' ' -f1-3 /proc/loadavg)"
  ((rc == 0)) || exit "$rc"
done
