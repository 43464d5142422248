#!/usr/bin/env bash
# Makes the sample card's pictures: JPEG, PNG, 24- and 16-bit BMP, a portrait and one larger than the
# screen. Usage: make_pictures.sh CARD_DIR (the Picture folder is made in it). Made files are kept.
set -euo pipefail
card=$1
command -v convert >/dev/null || { echo "make_pictures: convert missing, pictures not made" >&2; exit 0; }
mkdir -p "$card/Picture"
p="$card/Picture"
[ -s "$p/sunset.jpg" ] || convert -size 640x400 'gradient:#ff8a3d-#1b2a4a' "$p/sunset.jpg"
[ -s "$p/pattern.png" ] || convert -size 400x300 pattern:checkerboard -fill '#ff6a1a' -draw 'circle 200,150 200,60' "$p/pattern.png"
[ -s "$p/bars.bmp" ] || convert -size 320x240 'gradient:#2a3038-#5a6470' -type TrueColor "BMP3:$p/bars.bmp"
[ -s "$p/large.jpg" ] || convert -size 2048x1536 plasma:fractal -seed 7 -quality 80 "$p/large.jpg"
[ -s "$p/tower.jpg" ] || convert -size 480x800 'gradient:#3d8aff-#1b2a4a' -fill '#ffd040' -draw 'rectangle 190,200 290,760' "$p/tower.jpg"
[ -s "$p/tiles16.bmp" ] || convert -size 320x200 'gradient:#20c080-#103060' -fill '#f0f0f0' -draw 'circle 160,100 160,40' \
  -alpha off -define bmp:subtype=RGB565 "$p/tiles16.bmp"
exit 0
