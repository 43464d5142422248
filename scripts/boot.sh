#!/usr/bin/env bash
# Installs what is missing, builds the release tree, prepares the device root and boots the device:
# with the SDL display when a desktop display is present, headless otherwise.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
export DEVICE_ROOT=${DEVICE_ROOT:-$top/build/device}
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DHU_TESTS=OFF -DHU_BENCH=OFF -DHU_UNITY=ON
cmake --build build/release -j "$(nproc)"
# The build keeps the programs, skin and sample card in build/release/image; init links them in.
build/release/bin/devicectl init
display=headless
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then display=sdl; fi
build/release/bin/devicectl boot --display "$display"
echo "device booted at $DEVICE_ROOT ($display display)"
echo "stop it with: DEVICE_ROOT=$DEVICE_ROOT build/release/bin/devicectl stop"
