#!/usr/bin/env bash
# Installs what is missing, builds everything with the sanitizers and runs every test,
# then builds the fuzz targets with clang and runs each briefly.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHU_SANITIZE=ON -DHU_BENCH=ON
cmake --build build/test -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build/test && ctest --output-on-failure -j "$jobs" --timeout 600)
bash scripts/fuzz.sh
