#!/usr/bin/env bash
# Installs what is missing, builds everything with the sanitizers and runs every test, then checks
# the release build on a booted device (scripts/release_check.sh), then runs each fuzz target (built
# in the test tree) briefly. Each step's time is printed as it ends.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
started=$SECONDS
phase_from=$SECONDS
# Run inside a cpuacct control group of its own (scripts/ci_timing.sh makes one), each step also
# gives the processor time that every process it caused used.
cg=$(sed -n 's/^[0-9]*:cpuacct:\(.*\)$/\1/p' /proc/self/cgroup)
cg_usage=/sys/fs/cgroup/cpuacct${cg}/cpuacct.usage
[[ -n "$cg" && "$cg" != / && -r "$cg_usage" ]] || cg_usage=
cpu_from=$([[ -n "$cg_usage" ]] && cat "$cg_usage" || echo 0)
phase() {
  local cpu=""
  if [[ -n "$cg_usage" ]]; then
    local now
    now=$(cat "$cg_usage")
    cpu=", processor time $(((now - cpu_from) / 1000000000)) s"
    cpu_from=$now
  fi
  echo "test.sh: $1 took $((SECONDS - phase_from)) s (total $((SECONDS - started)) s)$cpu"
  phase_from=$SECONDS
}
bash scripts/install-deps.sh
phase "installing what is missing"
jobs=$(nproc)
# The sanitizer tree is compiled by clang (installed for the fuzz targets), which builds it in half
# gcc's time; line tables are all the sanitizers' reports need, the rest of the debug information
# costs build and link time. The fuzz targets are built in it too (the same clang, sanitizers and
# debug level; the libraries they link get the fuzzer's edge counters, which every test runs too, and
# only the targets' own sources its comparison tracing), and the benchmarks, whose cheapest
# build is this one (unoptimized clang), so that they keep compiling. Libraries and programs are
# compiled as unity sources, as the release tree is. The release tree stays the default compiler's,
# as scripts/boot.sh builds it.
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHU_SANITIZE=ON -DHU_BENCH=ON \
  -DHU_FUZZ=ON -DHU_UNITY=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
cmake --build build/test -j "$jobs"
phase "building the test tree"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# A test keeps a core busy about half of its time (it mostly waits on the programs it drives): on a
# small machine twice as many tests as cores run side by side.
test_jobs=$jobs
((jobs > 4)) || test_jobs=$((jobs * 2))
(cd build/test && ctest --output-on-failure -j "${HU_TEST_JOBS:-$test_jobs}" --timeout 1800)
phase "running the tests"
(
  unset ASAN_OPTIONS UBSAN_OPTIONS
  HU_BUILD_JOBS=$jobs bash scripts/release_check.sh build/release
)
phase "building and checking the release tree"
bash scripts/fuzz.sh build/test
phase "running the fuzz targets"
