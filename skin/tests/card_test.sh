#!/usr/bin/env bash
# Makes a sample card in a temporary folder and checks its media: what the players accept, and
# CP949 subtitles. Exits 77 (skipped) when the media tools are missing.
set -euo pipefail
src=$1
for t in ffmpeg ffprobe sox id3v2 iconv convert; do
  command -v "$t" >/dev/null || { echo "SKIP: $t is not installed (scripts/deps.txt)"; exit 77; }
done
/usr/bin/python3 -c 'import mutagen' 2>/dev/null || { echo "SKIP: python3-mutagen is not installed (scripts/deps.txt)"; exit 77; }
card=$(mktemp -d); trap 'rm -rf "$card"' EXIT
bash "$src/make_card.sh" "$card"
fail=0
bad() { echo "FAIL: $*"; fail=1; }
for v in "$card"/Video/*.mp4 "$card"/Video/*.avi "$card"/Video/*.mkv "$card"/Video/*.mpg; do
  read -r codec w h < <(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 "$v" | tr ',' ' ')
  [ $((w * h)) -le 345600 ] && [ "$w" -le 720 ] && [ "$h" -le 480 ] || bad "$v is ${w}x${h}"
  case "$codec" in mpeg1video|msmpeg4*|mpeg4) bad "$v video is $codec";; esac
  case "$v" in *.mp4) a=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$v")
    [ "$codec" = h264 ] && [ "$a" = aac ] || bad "$v is $codec/$a, not h264/aac";; esac
done
for s in "$card"/Video/*.smi; do
  case "$s" in *utf16*) continue;; esac
  iconv -f CP949 -t UTF-8 "$s" | grep -q '자막' || bad "$s is not Korean CP949"
  ! iconv -f UTF-8 -t UTF-8 "$s" >/dev/null 2>&1 || bad "$s is UTF-8, not CP949"
done
for m in "$card"/Music/*.mp3; do
  ver=$(head -c 4 "$m" | tail -c 1 | od -An -tu1 | tr -d ' ')
  [ "$ver" = 3 ] || [ "$ver" = 4 ] || bad "$m has no ID3v2.3/2.4 tag"
  ffprobe -v error -show_entries format_tags=title -of csv=p=0 "$m" | grep -q . || bad "$m has no title"
  [ "$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 "$m")" = mjpeg ] || bad "$m has no picture"
  # The lyrics are a real USLT frame (no user text frame standing in for it).
  /usr/bin/python3 - "$m" <<'PY' || bad "$m has no USLT lyrics"
import sys
from mutagen.id3 import ID3
t = ID3(sys.argv[1])
lyrics = t.getall("USLT")
sys.exit(0 if lyrics and lyrics[0].text.startswith("가사") and not t.getall("TXXX") else 1)
PY
done
grep -l . "$card"/Music/*.mp3 >/dev/null
[ "$(ls "$card"/Music/*.mp3 | wc -l)" -ge 3 ] || bad "fewer than three MP3 files"
read -r w h < <(identify -format '%w %h\n' "$card/Picture/large.jpg")
[ "$w" -gt 800 ] && [ "$h" -gt 480 ] || bad "large.jpg is not larger than the screen"
exit $fail
