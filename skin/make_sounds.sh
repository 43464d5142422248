#!/usr/bin/env bash
# Makes the sounds the programs play by path and installs the font files they add, into a device root.
# Usage: make_sounds.sh ROOT FONT. Existing files are kept (the build caches them).
set -euo pipefail
root=$1 font=$2
rf="$root/ResidentFlash"
mkdir -p "$rf/Launcher/SND" "$rf/Common"
tone() {  # out seconds synth-args...
  local out=$1; shift
  [ -s "$out" ] && return 0
  if command -v sox >/dev/null; then
    sox -n -r 22050 -c 1 -b 16 "$out.tmp.wav" "$@" && mv "$out.tmp.wav" "$out"
  else
    echo "make_sounds: sox missing, $out not made" >&2
  fi
}
tone "$rf/Launcher/SND/click.wav" synth 0.04 sine 1800 fade 0 0.04 0.03 vol 0.6
tone "$rf/Launcher/SND/infend.wav" synth 0.35 sine 880:1320 fade 0 0.35 0.2 vol 0.5
tone "$rf/Common/default.wav" synth 0.25 sine 660 fade 0 0.25 0.15 vol 0.5
# The face the programs name ("윤고딕 550") is added from this file; it is a copy of the Korean font.
if [ -f "$font" ]; then
  [ -s "$rf/YGO550.TTF" ] || cp "$font" "$rf/YGO550.TTF"
else
  echo "make_sounds: font $font missing, YGO550.TTF not installed" >&2
fi
