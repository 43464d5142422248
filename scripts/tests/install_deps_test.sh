#!/usr/bin/env bash
# install-deps.sh against a stand-in package manager: it waits while another installation holds the
# lock, gives up on other errors at once, and gives up on a lock held too long.
set -euo pipefail
scripts=$1
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
cat > "$work/bin/dpkg-query" <<'X'
#!/usr/bin/env bash
exit 1
X
cat > "$work/bin/sudo" <<'X'
#!/usr/bin/env bash
exec "$@"
X
# apt-get: the first $LOCKED calls find the lock held; with FAIL set every call fails otherwise.
cat > "$work/bin/apt-get" <<'X'
#!/usr/bin/env bash
n=$(($(cat "$STATE/calls" 2>/dev/null || echo 0) + 1)); echo "$n" > "$STATE/calls"
echo "$*" >> "$STATE/log"
if ((n <= LOCKED)); then
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
  exit 100
fi
if [[ -n "${FAIL:-}" ]]; then echo "E: Unable to locate package nosuch" >&2; exit 100; fi
exit 0
X
chmod +x "$work/bin/"*
fail=0
bad() { echo "FAIL: $*"; fail=1; }
run() {  # LOCKED FAIL LOCK_WAIT -> exit code; output in $work/out
  rm -f "$work/calls" "$work/log"
  local rc=0
  STATE=$work LOCKED=$1 FAIL=$2 HU_APT_LOCK_WAIT=$3 HU_APT_RETRY_SECONDS=0 PATH="$work/bin:$PATH" \
    bash "$scripts/install-deps.sh" > "$work/out" 2>&1 || rc=$?
  return $rc
}

run 2 "" 60 || bad "a lock held for two tries was not waited out: $(cat "$work/out")"
[[ $(cat "$work/calls") == 4 ]] || bad "expected 3 tries of update and 1 install, got $(cat "$work/calls")"
grep -q "waiting for it" "$work/out" || bad "no waiting notice"
grep -q -- "install -y" "$work/log" || bad "install did not run"

if run 0 yes 60; then bad "a failing install reported success"; fi
[[ $(cat "$work/calls") == 1 ]] || bad "an error other than the lock was tried again"

if run 1000 "" 0; then bad "a lock held beyond the wait reported success"; fi

((fail == 0)) && echo "install-deps: all cases pass"
exit $fail
