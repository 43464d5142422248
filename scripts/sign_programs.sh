#!/usr/bin/env bash
# Signs every program under a folder for the device's trust check: *.exe, *.dll and ELF files get
# a detached Ed25519 signature FILE.sig (64 raw bytes) unless the one they have already holds.
# A signature holds for one device path: FOLDER is seen on the device as the volume VOLUME
# ("SDMMC": FOLDER/Tools/x.exe starts as \SDMMC\Tools\x.exe). What is signed is the statement
# platform/devices/trust/trust.h describes: "card program 1", the path, the file's SHA-256.
# Usage: sign_programs.sh PRIVATE_KEY.pem FOLDER VOLUME
set -euo pipefail
key=$1 dir=$2 volume=$3
[[ -d "$dir" ]] || exit 0
if [[ ! -f "$key" ]]; then
  echo "sign_programs: no signing key $key; programs under $dir stay unsigned" >&2
  exit 0
fi
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
n=0
while IFS= read -r -d '' f; do
  case "${f,,}" in
    *.sig) continue ;;
    *.exe|*.dll) ;;
    *) [[ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" == '177ELF' ]] || continue ;;
  esac
  # The device path in its signed form: "\", the names joined by "\", ASCII letters in lower case.
  rel=${f#"$dir"/}
  path=$(printf '\\%s\\%s' "$volume" "${rel//\//\\}" | LC_ALL=C tr 'A-Z' 'a-z')
  { printf 'card program 1\n%s\n' "$path"; openssl dgst -sha256 -binary "$f"; } > "$tmp/statement"
  if [[ -f "$f.sig" ]] &&
     openssl pkeyutl -verify -rawin -inkey "$key" -sigfile "$f.sig" -in "$tmp/statement" >/dev/null 2>&1; then
    continue
  fi
  openssl pkeyutl -sign -rawin -inkey "$key" -in "$tmp/statement" -out "$f.sig.tmp"
  mv "$f.sig.tmp" "$f.sig"
  n=$((n + 1))
done < <(find "$dir" -type f -print0)
[[ $n -eq 0 ]] || echo "sign_programs: signed $n program(s) under $dir"
