#!/usr/bin/env bash
# Installs what is missing, builds the release tree and prepares (and, once it exists, boots) the device.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
export DEVICE_ROOT=${DEVICE_ROOT:-$top/build/device}
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DHU_TESTS=OFF -DHU_BENCH=OFF \
  -DHU_DEVICE_ROOT="$DEVICE_ROOT"
cmake --build build/release -j "$(nproc)"
build/release/bin/devicectl init
echo "device root prepared at $DEVICE_ROOT"
echo "the window system has not landed yet: there is no screen to boot into"
