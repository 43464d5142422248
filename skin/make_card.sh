#!/usr/bin/env bash
# Makes the sample storage card: short videos with Korean SAMI subtitles (CP949), MP3 files with
# ID3v2.3 and v2.4 tags, and pictures. Usage: make_card.sh CARD_DIR [FONT]. Made files are kept.
set -euo pipefail
card=$1
for t in ffmpeg sox id3v2 iconv convert; do
  command -v "$t" >/dev/null || { echo "make_card: $t missing, sample card not made" >&2; exit 0; }
done
# The lyrics frames are written with mutagen (Debian's python3-mutagen, for the system's python).
py=/usr/bin/python3
"$py" -c 'import mutagen' 2>/dev/null || { echo "make_card: python3-mutagen missing, sample card not made" >&2; exit 0; }
mkdir -p "$card/Video" "$card/Music" "$card/Picture"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
make() {  # out command...: runs the command into a temporary file, then moves it into place
  local out=$1; shift
  [ -s "$out" ] && return 0
  local part="$tmp/$(basename "$out")"
  "$@" "$part" && mv "$part" "$out"
}
smi() {  # out.smi title: a SAMI file in CP949 with three Korean captions
  [ -s "$1" ] && return 0
  cat > "$tmp/s.smi" <<SMI
<SAMI>
<HEAD><TITLE>$2</TITLE>
<STYLE TYPE="text/css"><!--
P { font-family: sans-serif; }
.KRCC { Name: 한국어; lang: ko-KR; }
--></STYLE></HEAD>
<BODY>
<SYNC Start=0><P Class=KRCC>$2
<SYNC Start=1000><P Class=KRCC>안녕하세요, 자막 시험입니다.
<SYNC Start=2500><P Class=KRCC>즐거운 드라이브 되세요!
<SYNC Start=3800><P Class=KRCC>&nbsp;
</BODY>
</SAMI>
SMI
  iconv -f UTF-8 -t CP949 "$tmp/s.smi" > "$1"
}
src="testsrc2=size=640x360:rate=25:duration=4"
aud="sine=frequency=440:duration=4"
make "$card/Video/sample_h264.mp4" ff -f lavfi -i "$src" -f lavfi -i "$aud" -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 64k -shortest -f mp4
make "$card/Video/sample_mpeg4.avi" ff -f lavfi -i "testsrc=size=480x272:rate=25:duration=4" -f lavfi -i "$aud" -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a libmp3lame -b:a 64k -shortest -f avi
make "$card/Video/sample_vp8.mkv" ff -f lavfi -i "smptebars=size=320x240:rate=25:duration=4" -f lavfi -i "sine=frequency=660:duration=4" -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 64k -shortest -f matroska
make "$card/Video/sample_mpeg2.mpg" ff -f lavfi -i "testsrc2=size=720x480:rate=25:duration=3" -f lavfi -i "sine=frequency=550:duration=3" -c:v mpeg2video -b:v 1500k -c:a mp2 -b:a 128k -shortest -f mpeg
smi "$card/Video/sample_h264.smi" "샘플 동영상"
smi "$card/Video/sample_mpeg4.smi" "두 번째 동영상"
smi "$card/Video/sample_vp8.smi" "세 번째 동영상"
smi "$card/Video/sample_mpeg2.smi" "네 번째 동영상"
# A UTF-16 subtitle the player is expected not to caption.
if [ ! -s "$card/Video/sample_utf16.smi" ]; then
  smi "$tmp/u.smi" "유니코드 자막"; iconv -f CP949 -t UTF-16 "$tmp/u.smi" > "$card/Video/sample_utf16.smi"
  cp "$card/Video/sample_h264.mp4" "$card/Video/sample_utf16.mp4"
fi
# Pictures (make_pictures.sh), then a cover for the MP3 files.
bash "$(dirname "$0")/make_pictures.sh" "$card"
cover="$tmp/cover.jpg"; convert -size 300x300 'gradient:#ff6a1a-#14171b' "$cover"
mp3() {  # out seconds freq version title artist album
  local out=$1
  [ -s "$out" ] && return 0
  ff -f lavfi -i "sine=frequency=$3:duration=$2" -i "$cover" -map 0:a -map 1:v -c:a libmp3lame -b:a 96k -c:v mjpeg \
     -id3v2_version "$4" -metadata title="$5" -metadata artist="$6" -metadata album="$7" \
     -metadata:s:v title="Album cover" -metadata:s:v comment="Cover (front)" -disposition:v attached_pic "$tmp/m.mp3"
  # The lyrics as a USLT frame (Korean, empty descriptor): UTF-16 in a v2.3 tag, UTF-8 in v2.4.
  "$py" - "$tmp/m.mp3" "$4" <<'PY'
import sys
from mutagen.id3 import ID3, USLT
path, version = sys.argv[1], int(sys.argv[2])
tags = ID3(path)
tags.delall("TXXX:lyrics")
tags.add(USLT(encoding=3 if version == 4 else 1, lang="kor", desc="", text="가사 첫 줄\r\n가사 둘째 줄"))
tags.save(path, v2_version=version, v1=0)
PY
  mv "$tmp/m.mp3" "$out"
}
mp3 "$card/Music/01_아침.mp3" 6 440 3 "아침 햇살" "샘플 밴드" "첫 번째 앨범"
mp3 "$card/Music/02_저녁.mp3" 6 523 4 "저녁 노을" "샘플 밴드" "첫 번째 앨범"
mp3 "$card/Music/03_drive.mp3" 5 392 3 "Drive" "Sample Trio" "Road"
