#!/usr/bin/env bash
# The release build as users run it (scripts/boot.sh's configuration), booted headless in a device
# root of its own with every resident program, and each resident program's device or peer used
# once: the launcher reads a GPS receiver streaming from power-on into the shared GPS record,
# Boxwarden talks to the dashboard-camera recorder (the parking pop-up, frames with RMC sentences
# in the recorder's log), Camvista shows the capture input's frames. Every step waits for what it
# reads (with a limit no load reaches); the device and the replay end also on failure.
# Usage: release_check.sh [BUILD_DIR] (build/release by default; built first unless
# HU_RELEASE_CHECK_NO_BUILD=1).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=${1:-build/release}
if [[ "${HU_RELEASE_CHECK_NO_BUILD:-0}" != 1 ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHU_TESTS=OFF -DHU_BENCH=OFF -DHU_UNITY=ON >/dev/null
  cmake --build "$build" -j "${HU_BUILD_JOBS:-$(nproc)}"
fi
dc=$(cd "$build/bin" && pwd)/devicectl
[[ -x "$dc" ]] || { echo "release check: no devicectl in $build/bin"; exit 1; }

work=$(mktemp -d)
export DEVICE_ROOT="$work/root"
# devicectl wait's own limit, raised so that a loaded machine never reaches it.
export HU_DEVICECTL_WAIT_S=300
replay=
# The script's own output, for the clean-up: a signal may run it inside a step whose output is
# silenced.
exec 3>&1 4>&2
cleanup() {
  local rc=$?
  exec 1>&3 2>&4
  if ((rc != 0)); then
    echo "release check: FAILED; the device's logs:"
    for p in Launcher Boxwarden Camvista devicectl; do
      echo "--- $p"; "$dc" log "$p" 2>&1 | tail -20 || true
    done
    echo "--- blackbox.log"; tail -5 "$DEVICE_ROOT/.system/log/blackbox.log" 2>/dev/null || true
  fi
  "$dc" blackbox detach >/dev/null 2>&1 || true
  "$dc" stop >/dev/null 2>&1 || true
  if [[ -n "$replay" ]]; then kill "$replay" 2>/dev/null || true; wait "$replay" 2>/dev/null || true; fi
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

step() { echo "release check: $*"; }
# until WHAT COMMAND...: runs COMMAND until it succeeds; fails naming WHAT after the limit (a hang
# guard: 300 s, or HU_RELEASE_CHECK_LIMIT_S).
until_ok() {
  local what=$1; shift
  local deadline=$((SECONDS + ${HU_RELEASE_CHECK_LIMIT_S:-300}))
  until "$@" >/dev/null 2>&1; do
    if ((SECONDS > deadline)); then echo "release check: no $what"; return 1; fi
    sleep 0.2
  done
}
has() { local text; text=$("${@:2}" 2>/dev/null) && grep -qF -- "$1" <<<"$text"; }
gps_fix() {
  local rec
  rec=$("$dc" shm dump GPSDATA_SHAREDMEM 2>/dev/null) || return 1
  grep -qE '^present +1$' <<<"$rec" && ! grep -qE '^latitude +0\.000000$' <<<"$rec"
}
frames_shown() {
  local n
  n=$("$dc" state 2>/dev/null | sed -n 's/^video port: running,.*frames shown \([0-9]*\)$/\1/p')
  [[ -n "$n" && "$n" -gt 0 ]]
}

step "device root $DEVICE_ROOT"
"$dc" init >/dev/null
# The receiver streams from power-on, as in the README's first steps.
"$dc" gps replay --sample --rate 4 >/dev/null 2>&1 </dev/null &
replay=$!
"$dc" boot --display headless

step "the resident programs run"
for p in Orbitfetch.exe Netwisp.exe VxTpegBackup.exe Chimeon.exe Boxwarden.exe Telvisto.exe \
         OdolinePlus_Deamon.exe Snapgrab.exe Feedwarden.exe; do
  until_ok "running $p" has "$p" "$dc" ps
done

step "launcher: the GPS port's fixes reach GPSDATA_SHAREDMEM"
until_ok "fix in GPSDATA_SHAREDMEM" gps_fix
"$dc" shm dump GPSDATA_SHAREDMEM | grep -E '^(present|latitude|longitude|date|valid) '

step "Boxwarden: the recorder (UBH1:, MTK1:) with parking events"
"$dc" blackbox attach --events 2 3
until_ok "parking pop-up (BoxwardenPopUp)" "$dc" wait BoxwardenPopUp --exists
until_ok "parking events in Boxwarden's log" has "parking events: motion 2 impact 3" "$dc" log Boxwarden
until_ok "RMC frame in the recorder's log" grep -qF 'UBH1 97 len 128 gps $GPRMC' "$DEVICE_ROOT/.system/log/blackbox.log"
grep -F 'UBH1 97 len 128 gps $GPRMC' "$DEVICE_ROOT/.system/log/blackbox.log" | tail -1

step "Camvista: the capture input's frames on the video port"
"$dc" signal source test
"$dc" signal rearcam on
until_ok "Camvista window" "$dc" wait Camvista --exists
until_ok "frames shown on the video port" frames_shown
"$dc" state | grep '^video port:'
"$dc" signal rearcam off

step "passed"
