#!/bin/bash
# Makes Chimeon's voice file: clip 0 a chime, 1 "지금 시각은", 2 "오전", 3 "오후", 4-15 the hours,
# 16 "입니다", spoken by espeak-ng's Korean voice (sox tones when espeak-ng is not installed), each
# turned into 16 kHz mono raw IMA ADPCM by sox. Usage: make_timesig.sh MAKETIMESIG OUT
set -euo pipefail
tool=$1
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
texts=("" "지금 시각은" "오전" "오후" "한 시" "두 시" "세 시" "네 시" "다섯 시" "여섯 시" "일곱 시" "여덟 시"
       "아홉 시" "열 시" "열한 시" "열두 시" "입니다")
have_espeak=1
command -v espeak-ng >/dev/null 2>&1 || { have_espeak=0; echo "make_timesig: espeak-ng not found, the clips are tones" >&2; }
clips=()
for i in $(seq 0 16); do
  wav=$work/clip$i.wav
  if [ "$i" -eq 0 ]; then
    sox -D -n -r 16000 -c 1 -b 16 "$wav" synth 0.25 sine 880 synth 0.25 sine 660 fade 0 0.5 0.2 vol 0.6 2>/dev/null \
      || sox -D -n -r 16000 -c 1 -b 16 "$wav" synth 0.5 sine 880 vol 0.6
  elif [ "$have_espeak" -eq 1 ]; then
    espeak-ng -v ko -s 150 -w "$work/raw$i.wav" "${texts[$i]}"
    sox -D "$work/raw$i.wav" -r 16000 -c 1 -b 16 "$wav"
  else
    sox -D -n -r 16000 -c 1 -b 16 "$wav" synth 0.3 sine $((300 + 40 * i)) vol 0.5
  fi
  sox -D "$wav" -r 16000 -c 1 -t ima "$work/clip$i.ima"
  clips+=("$work/clip$i.ima")
done
mkdir -p "$(dirname "$out")"
"$tool" "$out.new" "${clips[@]}"
mv "$out.new" "$out"
