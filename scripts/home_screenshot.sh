#!/usr/bin/env bash
# Boots a headless device from a built tree (its own device root, BUILD_DIR/device-screenshot),
# waits until the launcher's start-up is over, writes the home screen as a PNG (default
# docs/home.png, the README's picture) and stops the device again.
#   bash scripts/home_screenshot.sh [BUILD_DIR] [OUT.png]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/release}
out=${2:-$top/docs/home.png}
ctl="$build/bin/devicectl"
[[ -x "$ctl" ]] || { echo "home_screenshot: no $ctl (build the tree first)" >&2; exit 1; }
export DEVICE_ROOT=$build/device-screenshot
cleanup() { "$ctl" stop > /dev/null 2>&1 || true; }
trap cleanup EXIT
"$ctl" stop > /dev/null 2>&1 || true
"$ctl" init > /dev/null
"$ctl" boot --display headless > /dev/null
# The launcher's auto-run step ends its start-up; its line is the sign.
for _ in $(seq 1 200); do
  if "$ctl" log Launcher 2>/dev/null | grep -q "TIMER_AUTORUN [0-9]"; then break; fi
  sleep 0.1
done
"$ctl" log Launcher | grep -q "TIMER_AUTORUN [0-9]" || { echo "home_screenshot: the launcher did not start" >&2; exit 1; }
# The clock is drawn 200 ms after the frame becomes active.
sleep 0.5
mkdir -p "$(dirname "$out")"
"$ctl" screenshot "$out"
echo "home screen: $out"
