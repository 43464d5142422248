#!/usr/bin/env bash
# Signs every program under a folder for the device's trust check: *.exe, *.dll and ELF files get
# a detached Ed25519 signature FILE.sig (64 raw bytes) when it is missing or older than the file.
# Usage: sign_programs.sh PRIVATE_KEY.pem FOLDER
set -euo pipefail
key=$1 dir=$2
[[ -d "$dir" ]] || exit 0
if [[ ! -f "$key" ]]; then
  echo "sign_programs: no signing key $key; programs under $dir stay unsigned" >&2
  exit 0
fi
n=0
while IFS= read -r -d '' f; do
  case "${f,,}" in
    *.exe|*.dll) ;;
    *.sig) continue ;;
    *) [[ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" == '177ELF' ]] || continue ;;
  esac
  if [[ ! -f "$f.sig" || "$f" -nt "$f.sig" ]]; then
    openssl pkeyutl -sign -rawin -inkey "$key" -in "$f" -out "$f.sig.tmp"
    mv "$f.sig.tmp" "$f.sig"
    n=$((n + 1))
  fi
done < <(find "$dir" -type f -print0)
[[ $n -eq 0 ]] || echo "sign_programs: signed $n program(s) under $dir"
