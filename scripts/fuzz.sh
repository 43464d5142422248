#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a few seconds on its seed corpus.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
[[ -f fuzz/CMakeLists.txt ]] || { echo "fuzz: no targets"; exit 0; }
secs=${FUZZ_SECONDS:-10}
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHU_FUZZ=ON -DHU_TESTS=OFF -DHU_BENCH=OFF > build/fuzz.configure.log
cmake --build build/fuzz -j "$(nproc)" --target fuzz_all > build/fuzz.build.log
for t in build/fuzz/bin/fuzz_*; do
  [[ -x "$t" ]] || continue
  name=$(basename "$t")
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="fuzz/seeds/${name#fuzz_}"
  args=("$corpus")
  [[ -d "$seeds" ]] && args+=("$seeds")
  echo "fuzz: $name for ${secs}s"
  "$t" -max_total_time="$secs" -print_final_stats=0 "${args[@]}" > "build/$name.log" 2>&1 \
    || { tail -50 "build/$name.log"; exit 1; }
done
echo "fuzz: all targets ran clean"
