#!/usr/bin/env bash
# Boots a headless device from a built tree (its own device root, BUILD_DIR/device-telvisto), feeds
# the tuner the sample broadcast the build ships, opens the T-DMB player (its first scan finds the
# sample's television and radio services), waits until the television picture is on the screen,
# writes the screen as a PNG (default docs/telvisto.png, the README's picture) and stops the device.
#   bash scripts/telvisto_screenshot.sh [BUILD_DIR] [OUT.png]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/release}
out=${2:-$top/docs/telvisto.png}
ctl="$build/bin/devicectl"
[[ -x "$ctl" ]] || { echo "telvisto_screenshot: no $ctl (build the tree first)" >&2; exit 1; }
export DEVICE_ROOT=$build/device-telvisto
cleanup() { "$ctl" stop > /dev/null 2>&1 || true; }
trap cleanup EXIT
"$ctl" stop > /dev/null 2>&1 || true
rm -f "$DEVICE_ROOT/ResidentFlash/Telvisto/FicData.dat"
"$ctl" init > /dev/null
"$ctl" dmb feed sample > /dev/null
"$ctl" boot --display headless > /dev/null 2>&1
"$ctl" wait Launcher > /dev/null
"$ctl" run '\ResidentFlash\Telvisto\Telvisto.exe' DMB_RUNNING > /dev/null 2>&1
"$ctl" wait TDMB_Warning --timeout 60 > /dev/null
"$ctl" key enter > /dev/null
"$ctl" wait Telvisto --timeout 60 > /dev/null
# The scan, the first channel, then its pictures: the screen window shows the picture, not its key.
for _ in $(seq 1 600); do
  if "$ctl" log Telvisto | grep -q "OnWmTDmbVideoStart>"; then
    "$ctl" screenshot "$out" > /dev/null
    rgb=$(convert "$out" -crop 1x1+120+120 -depth 8 txt:- | grep -o '([0-9]*,[0-9]*,[0-9]*' | tr -d '(' | head -1)
    IFS=, read -r r g b <<< "${rgb:-248,0,248}"
    (( r > 240 && g < 16 && b > 240 )) || break
  fi
  sleep 0.2
done
echo "T-DMB player: $out"
