#!/usr/bin/env bash
# Builds the benchmarks in a Release tree (build/release-bench) and runs them all. With FILTER, runs
# only the benchmark programs whose name contains it (kernel, bench_nmea), or, when it names none,
# only the benchmarks matching it as a regular expression (BM_Event.*idle) in every program. Each
# benchmark is repeated REPS times (3 by default) and reported as its median; further arguments go
# to every benchmark program as they are.
#   bash scripts/bench.sh [FILTER] [--benchmark_... ...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
filter=""
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
    filter=$1
    shift
fi
reps=${REPS:-3}
build=build/release-bench

# Compiled as the release tree that scripts/boot.sh builds (one unit per library): the benchmarks
# measure the programs users run, down to which libraries a program loads.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHU_TESTS=OFF -DHU_BENCH=ON -DHU_UNITY=ON >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target benchmarks

programs=()
for bench in "$build"/bin/bench_*; do
    [ -x "$bench" ] && programs+=("$bench")
done
args=()
[ "$reps" -gt 1 ] && args+=(--benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true)
if [ -n "$filter" ]; then
    chosen=()
    for bench in "${programs[@]}"; do
        case $(basename "$bench") in *"$filter"*) chosen+=("$bench") ;; esac
    done
    if [ ${#chosen[@]} -gt 0 ]; then
        programs=("${chosen[@]}")
    else
        args+=(--benchmark_filter="$filter")
    fi
fi

failed=()
for bench in "${programs[@]}"; do
    echo "=== $(basename "$bench")"
    "$bench" "${args[@]}" "$@" || failed+=("$(basename "$bench")")
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "failed: ${failed[*]}" >&2
    exit 1
fi
