#!/usr/bin/env bash
# Media kit figures beside their floors, one run: the in-process benchmarks (bench_media: open to
# first frame, seek to first frame, inspection) as medians of 5 repetitions, then whole processes:
# `devicectl media play F --frames 1` beside gst-launch-1.0 with a fakesink of one buffer, the
# start at 15 s beside the start at 0 with gst-play-1.0 (context), and CPU per second of 20-s
# H.264 and MPEG-2 films at 720x480 (the kit's process plus the window server) beside gst-play-1.0
# with RGB16 conversion into synchronised fakesinks.
# Usage: bench/bench_media.sh [BUILD_DIR]   (a Release tree: -DCMAKE_BUILD_TYPE=Release -DHU_BENCH=ON)
set -euo pipefail
build=$(cd "${1:-build/release}" && pwd)
bin=$build/bin
for t in ffmpeg gst-launch-1.0 gst-play-1.0 python3; do
  command -v "$t" >/dev/null || { echo "bench_media: $t missing" >&2; exit 1; }
done
tmp=$(mktemp -d /tmp/hu-bench-media-XXXXXX)
export DEVICE_ROOT=$tmp/root
mkdir -p "$DEVICE_ROOT"
cleanup() { "$bin/devicectl" stop >/dev/null 2>&1 || true; rm -rf "$tmp"; }
trap cleanup EXIT

media=$tmp/card
mkdir -p "$media"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
ff -f lavfi -i testsrc2=size=720x480:rate=25:duration=20 -f lavfi -i sine=frequency=440:duration=20 \
   -c:v libx264 -preset veryfast -g 25 -pix_fmt yuv420p -c:a aac -b:a 96k -shortest "$media/h264_720x480.mp4"
ff -f lavfi -i testsrc2=size=720x480:rate=25:duration=20 -f lavfi -i sine=frequency=550:duration=20 \
   -c:v mpeg2video -b:v 4000k -g 12 -c:a mp2 -b:a 192k -shortest -f mpeg "$media/mpeg2_720x480.mpg"

median() { python3 -c 'import sys,statistics; print("%.1f" % statistics.median(float(x) for x in sys.argv[1:]))' "$@"; }
ratio() { python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) / float(sys.argv[2])))' "$1" "$2"; }
ms() { python3 -c 'import time; print("%.3f" % (time.monotonic() * 1000))'; }

echo "== in process (bench_media, medians of 5 repetitions; load: $(cut -d' ' -f1-3 /proc/loadavg))"
HU_BENCH_MEDIA=$media "$bin/bench_media" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$tmp/bench.json" --benchmark_out_format=json >/dev/null
python3 - "$tmp/bench.json" <<'PY'
import json, sys
runs = {b["run_name"].split("/")[0]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
for kit, raw, goal in [("BM_KitOpenToFirstFrame", "BM_RawPlaybinOpenToFirstFrame", 1.2),
                       ("BM_KitSeekToFrame", "BM_RawPlaybinSeekToFrame", 1.2),
                       ("BM_KitInspect", "BM_RawDiscoverer", 1.1)]:
    print("%-24s %8.1f ms   floor %-30s %8.1f ms   ratio %.2f (goal <= %.1f)" %
          (kit[3:], runs[kit], raw[3:], runs[raw], runs[kit] / runs[raw], goal))
PY

echo "== whole process, open to first frame (medians of 5)"
"$bin/devicectl" boot --display headless >"$tmp/boot.txt"
server=$(sed -n 's/.*pid \([0-9]*\).*/\1/p' "$tmp/boot.txt" | head -1)
"$bin/devicectl" card in "$media" >/dev/null
uri="file://$media/h264_720x480.mp4"
# Warm both registries and the disk cache first.
"$bin/devicectl" media play '\SDMMC\h264_720x480.mp4' --frames 1 >/dev/null
gst-launch-1.0 -q playbin uri="$uri" flags=0x1 video-sink="fakesink num-buffers=1" >/dev/null 2>&1
kit=() raw=()
for i in 1 2 3 4 5; do
  t0=$(ms); "$bin/devicectl" media play '\SDMMC\h264_720x480.mp4' --frames 1 >/dev/null; t1=$(ms)
  gst-launch-1.0 -q playbin uri="$uri" flags=0x1 video-sink="fakesink num-buffers=1" >/dev/null 2>&1; t2=$(ms)
  kit+=("$(python3 -c "print($t1-$t0)")") raw+=("$(python3 -c "print($t2-$t1)")")
done
k=$(median "${kit[@]}") r=$(median "${raw[@]}")
echo "devicectl media play --frames 1   $k ms   floor gst-launch-1.0 playbin fakesink num-buffers=1   $r ms   ratio $(ratio "$k" "$r") (goal <= 1.5)"

echo "== context: gst-play-1.0 starting at 15 s beside starting at 0 (medians of 5)"
s15=() s0=()
for i in 1 2 3 4 5; do
  for start in 15 0; do
    t0=$(ms)
    gst-play-1.0 -q --no-interactive -s "$start" --videosink="fakesink num-buffers=1" \
      --audiosink="fakesink num-buffers=1" "$media/h264_720x480.mp4" >/dev/null 2>&1
    t1=$(ms)
    if [ "$start" = 15 ]; then s15+=("$(python3 -c "print($t1-$t0)")"); else s0+=("$(python3 -c "print($t1-$t0)")"); fi
  done
done
a=$(median "${s15[@]}") b=$(median "${s0[@]}")
echo "gst-play-1.0 -s 15   $a ms   -s 0   $b ms   ratio $(ratio "$a" "$b")"

echo "== CPU per second of playing (20 s films, 720x480)"
ticks=$(getconf CLK_TCK)
cpu_of() { awk -v t="$ticks" '{print ($14 + $15) / t}' "/proc/$1/stat"; }
for f in h264_720x480.mp4 mpeg2_720x480.mpg; do
  s0=$(cpu_of "$server")
  /usr/bin/time -f "%U %S %e" -o "$tmp/kit.time" "$bin/devicectl" media play "\\SDMMC\\$f" >/dev/null
  s1=$(cpu_of "$server")
  read -r ku ks ke <"$tmp/kit.time"
  kitcpu=$(python3 -c "print(($ku + $ks + $s1 - $s0) / $ke)")
  /usr/bin/time -f "%U %S %e" -o "$tmp/raw.time" gst-play-1.0 -q --no-interactive \
    --videosink="videoconvert ! video/x-raw,format=RGB16 ! fakesink sync=true" \
    --audiosink="fakesink sync=true" "$media/$f" >/dev/null 2>&1
  read -r ru rs re <"$tmp/raw.time"
  rawcpu=$(python3 -c "print(($ru + $rs) / $re)")
  servercpu=$(python3 -c "print(($s1 - $s0) / $ke)")
  printf "%-20s kit + server %.3f CPU-s/s (server %.3f)   floor gst-play-1.0 %.3f CPU-s/s   ratio %s (goal <= 1.5)\n" \
    "$f" "$kitcpu" "$servercpu" "$rawcpu" "$(ratio "$kitcpu" "$rawcpu")"
done
