#!/usr/bin/env bash
# Makes the sample T-DMB broadcast the build ships (one ensemble of 8 s that loops: a television
# service and a radio service with two dynamic labels and a slideshow picture) with `devicectl dmb
# make` from streams ffmpeg encodes here. Usage: make_broadcast.sh OUT.eti DEVICECTL
set -euo pipefail
out=$1 devicectl=$2
command -v ffmpeg >/dev/null || { echo "make_broadcast: ffmpeg missing, no sample broadcast" >&2; exit 0; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
# Television: a moving test picture with a tone, H.264 (baseline, a key frame a second) and AAC in
# an MPEG transport stream.
ff -f lavfi -i "testsrc2=size=320x240:rate=15:duration=8" -f lavfi -i "sine=frequency=660:sample_rate=48000:duration=8" \
   -c:v libx264 -profile:v baseline -preset veryfast -pix_fmt yuv420p -b:v 400k -maxrate 400k -bufsize 200k -g 15 \
   -c:a aac -b:a 64k -ac 1 -ar 48000 -shortest -f mpegts "$tmp/tv.ts"
# Radio: a 440 Hz tone, MPEG-1 Layer II, mono, 48 kHz, 96 kbit/s (room for the X-PAD in each frame).
ff -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=8" -ac 1 -c:a mp2 -b:a 96k -f mp2 "$tmp/radio.mp2"
# The slide: a still test picture.
ff -f lavfi -i "testsrc=size=320x240:rate=1:duration=1" -frames:v 1 -q:v 6 "$tmp/slide.jpg"
DEVICE_ROOT="$tmp/root" "$devicectl" dmb make "$tmp/sample.eti" --tv "$tmp/tv.ts" --radio "$tmp/radio.mp2" \
  --slide "$tmp/slide.jpg" --label "T-DMB 샘플 라디오입니다" --label "지금은 440 Hz 시험음이 나옵니다"
mkdir -p "$(dirname "$out")"
mv "$tmp/sample.eti" "$out"
