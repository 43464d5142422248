#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a few seconds on its seed corpus, one per
# core at a time. The run is a smoke check of every target (corrupt input refused, never a crash):
# unoptimized, which halves the build, and each target's seconds are set so that the step takes about
# two minutes on any number of cores (3 to 10 s a target; FUZZ_SECONDS sets them).
# Usage: fuzz.sh [BUILD_DIR]: a tree configured with -DHU_FUZZ=ON (the sanitizer test tree, as
# scripts/test.sh configures it), else a tree of its own, build/fuzz.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
[[ -f fuzz/CMakeLists.txt ]] || { echo "fuzz: no targets"; exit 0; }
tree=${1:-}
if [[ -z "$tree" ]]; then
  tree=build/fuzz
  CC=clang CXX=clang++ cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DHU_FUZZ=ON -DHU_TESTS=OFF -DHU_BENCH=OFF > build/fuzz.configure.log
elif ! grep -q '^HU_FUZZ:BOOL=ON$' "$tree/CMakeCache.txt" 2>/dev/null; then
  echo "fuzz: $tree is not configured with -DHU_FUZZ=ON"; exit 2
fi
cmake --build "$tree" -j "$(nproc)" --target fuzz_all > build/fuzz.build.log
jobs_max=${FUZZ_JOBS:-$(nproc)}
targets=("$tree"/bin/fuzz_*)
secs=${FUZZ_SECONDS:-$((120 * jobs_max / ${#targets[@]}))}
((secs >= 3)) || secs=3
((secs <= 10)) || secs=10
run_one() {
  local t=$1 name corpus seeds
  name=$(basename "$t")
  corpus="$tree/corpus/$name"
  mkdir -p "$corpus"
  seeds="fuzz/seeds/${name#fuzz_}"
  local args=("$corpus")
  [[ -d "$seeds" ]] && args+=("$seeds")
  echo "fuzz: $name for ${secs}s"
  if ! "$t" -max_total_time="$secs" -print_final_stats=0 "${args[@]}" > "build/$name.log" 2>&1; then
    echo "fuzz: $name FAILED"; tail -50 "build/$name.log"; return 1
  fi
}
# Each target runs on one core: run as many at once as there are cores, stop at the first failure.
failed=0
running=0
for t in "${targets[@]}"; do
  [[ -x "$t" ]] || continue
  if (( running >= jobs_max )); then
    wait -n || failed=1
    running=$((running - 1))
    (( failed )) && break
  fi
  run_one "$t" &
  running=$((running + 1))
done
while (( running > 0 )); do
  wait -n || failed=1
  running=$((running - 1))
done
(( failed )) && { echo "fuzz: a target failed"; exit 1; }
echo "fuzz: all targets ran clean"
