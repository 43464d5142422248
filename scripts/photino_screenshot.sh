#!/usr/bin/env bash
# Boots a headless device from a built tree (its own device root, BUILD_DIR/device-photino), puts the
# sample card's pictures on its card, opens the picture viewer on \SDMMC\Picture\, waits until the
# album's thumbnails are drawn, writes the screen as a PNG (default docs/photino.png, the README's
# picture) and stops the device again.
#   bash scripts/photino_screenshot.sh [BUILD_DIR] [OUT.png]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/release}
out=${2:-$top/docs/photino.png}
ctl="$build/bin/devicectl"
[[ -x "$ctl" ]] || { echo "photino_screenshot: no $ctl (build the tree first)" >&2; exit 1; }
export DEVICE_ROOT=$build/device-photino
cleanup() { "$ctl" stop > /dev/null 2>&1 || true; }
trap cleanup EXIT
"$ctl" stop > /dev/null 2>&1 || true
"$ctl" init > /dev/null
card=$DEVICE_ROOT/.system/cards/photino
mkdir -p "$card/Infocask"
bash "$top/skin/make_pictures.sh" "$card"
"$ctl" card out > /dev/null 2>&1 || true
"$ctl" card in "$card" > /dev/null
"$ctl" reg set 'HKLM\SOFTWARE\Vantelric\Photino' 'Help View' dword 0 > /dev/null
"$ctl" reg set 'HKLM\SOFTWARE\Vantelric\Photino' 'Folder Name' sz '\SDMMC\Picture\' > /dev/null
"$ctl" reg set 'HKLM\SOFTWARE\Vantelric\Photino' 'File Name' sz 'bars.bmp' > /dev/null
"$ctl" boot --display headless > /dev/null 2>&1
"$ctl" wait Launcher > /dev/null
"$ctl" run '\ResidentFlash\Photino\Photino.exe' > /dev/null 2>&1
"$ctl" wait Photino > /dev/null
mkdir -p "$(dirname "$out")"
# The last picture's cell (tower.jpg, its yellow bar) is drawn last.
for _ in $(seq 1 300); do
  "$ctl" screenshot "$out" > /dev/null
  rgb=$(convert "$out" -crop 1x1+274+234 -depth 8 txt:- | grep -o '([0-9]*,[0-9]*,[0-9]*' | tr -d '(' | head -1)
  IFS=, read -r r g b <<< "${rgb:-0,0,0}"
  (( r > 224 && g > 176 && b < 128 )) && break
  sleep 0.2
done
echo "picture viewer: $out"
