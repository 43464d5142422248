#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/deps.txt that are missing; does nothing otherwise.
# When another installation holds the package manager's lock, it waits for it (up to
# HU_APT_LOCK_WAIT seconds, 600 by default) instead of failing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lock_wait=${HU_APT_LOCK_WAIT:-600}
retry_every=${HU_APT_RETRY_SECONDS:-5}
missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done < "$here/deps.txt"
((${#missing[@]})) || exit 0

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"

# apt-get with the given arguments, tried again while another installation holds a lock (apt also
# waits by itself for the dpkg lock, up to the same time).
apt_get() {
  local deadline=$((SECONDS + lock_wait)) out rc
  while :; do
    rc=0
    out=$($sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" 2>&1) || rc=$?
    [[ -n "$out" ]] && printf '%s\n' "$out"
    ((rc == 0)) && return 0
    if grep -qiE "could not get lock|unable to acquire|another process" <<<"$out" && ((SECONDS < deadline)); then
      echo "install-deps: another package installation is running; waiting for it"
      sleep "$retry_every"
      continue
    fi
    return "$rc"
  done
}

echo "installing: ${missing[*]}"
apt_get update -qq
apt_get install -y -qq "${missing[@]}"
