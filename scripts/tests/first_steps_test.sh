#!/usr/bin/env bash
# Runs the README's "First steps" block as written (no sleeps added) in a fresh device root of this
# build, each line checked for success, then checks what they did: the key sent right after
# `devicectl wait Movara` reached the player (its stored volume is one above the default), the
# launcher logged the tap, the start and the power-off cancelled, and no program output reached the
# terminal. Usage: first_steps_test.sh SOURCE_DIR DEVICECTL_DIR IMAGE_DIR
set -euo pipefail
src=$1 bin=$2 image=$3
work=$(mktemp -d)
root="$work/root"
export DEVICE_ROOT=$root
# A loaded machine may take longer than devicectl wait's 10 s to start a program.
export HU_DEVICECTL_WAIT_S=120
export PATH="$bin:$PATH"
cleanup() {
  DEVICE_ROOT=$root "$bin/devicectl" stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$root"
"$bin/devicectl" init --image "$image" >/dev/null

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

# The steps go on in a scratch folder of mktemp's: here, under the work folder.
mkdir -p "$work/tmp"
cd "$work"
if ! TMPDIR="$work/tmp" bash "$work/run.sh" >"$work/out.txt" 2>&1; then
  echo "FAIL: a first step failed"; cat "$work/out.txt"; exit 1
fi
fail=0
bad() { echo "FAIL: $*"; fail=1; }
compgen -G "$work/tmp/*/home.png" >/dev/null || bad "no home.png in the scratch folder"
grep -q '^wait: "Movara" is shown and takes input' "$work/out.txt" || bad "wait did not report the player ready"
grep -q '^boot: the home screen takes input' "$work/out.txt" || bad "boot did not wait for the home screen"
# Only devicectl's own lines reach the terminal: no program's debug output.
grep -v -E '^(boot|stop|wait|screenshot|card in|card out|signal|replaying|devicectl|[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} )' "$work/out.txt" |
  grep -q . && bad "program output reached the terminal: $(grep -v -E '^(boot|stop|wait|screenshot|card|signal|replaying|devicectl|[0-9]{2}:)' "$work/out.txt" | head -3)"
volume=$("$bin/devicectl" reg get 'HKLM\SOFTWARE\Vantelric\Movara' Volume 2>&1 || true)
echo "$volume" | grep -q -E '(^|[^0-9])17([^0-9]|$)' || bad "the key after wait did not reach the player (Volume: $volume)"
log=$("$bin/devicectl" log Launcher)
echo "$log" | grep -q 'icon 4 (Movara)' || bad "no log line for the icon tap"
echo "$log" | grep -q 'Movara.exe> started' || bad "no log line for the start"
echo "$log" | grep -q 'power-off cancelled by a tap' || bad "the tap did not cancel the power-off"
[ $fail = 0 ] || { echo "--- steps output"; cat "$work/out.txt"; }
exit $fail
