#!/usr/bin/env bash
# Runs the README's "First steps" block as written (no sleeps added) in a fresh device root of this
# build, each line checked for success, then checks what they did: the key sent right after
# `devicectl wait Movara` reached the player (its stored volume is one above the default), the
# launcher logged the tap, the start and the power-off cancelled, and no program output reached the
# terminal. Usage: first_steps_test.sh SOURCE_DIR DEVICECTL_DIR IMAGE_DIR
set -euo pipefail
src=$1 bin=$2 image=$3
work=$(mktemp -d)
export PATH="$bin:$PATH"
# A loaded machine may take longer than devicectl wait's 10 s to start a program.
export HU_DEVICECTL_WAIT_S=120
root=""
cleanup() {
  [ -z "$root" ] || DEVICE_ROOT=$root "$bin/devicectl" stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# The block under "## First steps": its indented lines, without the comments. The PATH line names
# the release tree; this build's devicectl stays first on the path.
awk '/^## First steps/{f=1; next} /^## /{f=0} f && /^    /{sub(/^    /, ""); print}' "$src/README.md" |
  grep -v '^export PATH=' >"$work/steps.sh"
[ "$(wc -l <"$work/steps.sh")" -ge 10 ] || { echo "FAIL: no first steps found in README.md"; exit 1; }
{
  echo 'set -e'
  cat "$work/steps.sh"
  # The background replay ends with the script (by its job id).
  echo 'kill %1 2>/dev/null || true'
} >"$work/run.sh"

# One run of the block in a fresh device root (attempt $1), then its checks. Sets `late` when the
# power-off pop-up's countdown (5 s, the unit's own) ran out with no cancel: on a loaded machine the
# three commands from the power key to the tap (each a process start of this build's devicectl) may
# take longer than that.
late=0
attempt() {
  late=0
  local dir="$work/$1"
  root="$dir/root"
  export DEVICE_ROOT=$root
  mkdir -p "$root" "$dir/tmp"
  "$bin/devicectl" init --image "$image" >/dev/null
  # The steps go on in a scratch folder of mktemp's: here, under the attempt's folder.
  if ! (cd "$dir" && TMPDIR="$dir/tmp" bash "$work/run.sh" >"$dir/out.txt" 2>&1); then
    echo "FAIL: a first step failed"; cat "$dir/out.txt"; return 1
  fi
  local misses=0 countdown=0
  bad() { echo "FAIL: $*"; misses=$((misses + 1)); }
  compgen -G "$dir/tmp/*/home.png" >/dev/null || bad "no home.png in the scratch folder"
  grep -q '^wait: "Movara" is shown and takes input' "$dir/out.txt" || bad "wait did not report the player ready"
  grep -q '^boot: the home screen takes input' "$dir/out.txt" || bad "boot did not wait for the home screen"
  # Only devicectl's own lines reach the terminal: no program's debug output.
  grep -v -E '^(boot|stop|wait|screenshot|card in|card out|signal|replaying|devicectl|[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} )' "$dir/out.txt" |
    grep -q . && bad "program output reached the terminal: $(grep -v -E '^(boot|stop|wait|screenshot|card|signal|replaying|devicectl|[0-9]{2}:)' "$dir/out.txt" | head -3)"
  local volume log
  volume=$("$bin/devicectl" reg get 'HKLM\SOFTWARE\Vantelric\Movara' Volume 2>&1 || true)
  echo "$volume" | grep -q -E '(^|[^0-9])17([^0-9]|$)' || bad "the key after wait did not reach the player (Volume: $volume)"
  log=$("$bin/devicectl" log Launcher)
  echo "$log" | grep -q 'icon 4 (Movara)' || bad "no log line for the icon tap"
  echo "$log" | grep -q 'Movara.exe> started' || bad "no log line for the start"
  if ! echo "$log" | grep -q 'power-off cancelled by a tap'; then
    bad "the tap did not cancel the power-off"
    echo "$log" | grep -q '\[LAUNCHER\] power off (0)' && countdown=1
  fi
  [ $misses = 1 ] && [ $countdown = 1 ] && late=1
  [ $misses = 0 ] || { echo "--- steps output (attempt $1)"; cat "$dir/out.txt"; }
  "$bin/devicectl" stop >/dev/null 2>&1 || true
  [ $misses = 0 ]
}

# A tap that never cancels fails every attempt; one that came after the countdown on a busy machine
# gets the block run again, up to three times in all. Any other failure ends the test at once.
for n in 1 2 3; do
  if attempt "$n"; then
    [ "$n" = 1 ] || echo "first steps: attempt $n passed (the earlier taps came after the pop-up's countdown)"
    exit 0
  fi
  [ $late = 1 ] || exit 1
  echo "first steps: the pop-up's countdown ran out before the tap (attempt $n of 3)"
done
exit 1
