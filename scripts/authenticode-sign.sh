#!/usr/bin/env bash
# Signs Windows files (programs, installers, MSI packages) in place with Authenticode, by Debian's
# osslsigncode, with the maker's code-signing certificate:
#   authenticode-sign.sh [--name TEXT] [--url URL] FILE...
# From the environment:
#   QUORVANE_AUTHENTICODE_PKCS12          the PKCS#12 file holding the certificate, its chain and
#                                         its private key (required)
#   QUORVANE_AUTHENTICODE_PASSWORD_FILE   a file whose first line is that file's password, or
#   QUORVANE_AUTHENTICODE_PASSWORD        the password itself (neither: no password)
#   QUORVANE_AUTHENTICODE_TIMESTAMP       an RFC 3161 time-stamping server's URL (optional; without
#                                         one a signature is valid only while the certificate is)
# The password goes to osslsigncode through a file descriptor, never on a command line.
set -euo pipefail

name="" url=""
while [ $# -gt 0 ]; do
  case "$1" in
    --name) name=$2; shift 2 ;;
    --url) url=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--name TEXT] [--url URL] FILE..." >&2; exit 2; }
pkcs12=${QUORVANE_AUTHENTICODE_PKCS12:?QUORVANE_AUTHENTICODE_PKCS12 names no certificate}
[ -r "$pkcs12" ] || { echo "authenticode-sign: cannot read the certificate $pkcs12" >&2; exit 1; }

args=(-pkcs12 "$pkcs12" -h sha256)
[ -z "$name" ] || args+=(-n "$name")
[ -z "$url" ] || args+=(-i "$url")
[ -z "${QUORVANE_AUTHENTICODE_TIMESTAMP:-}" ] || args+=(-ts "$QUORVANE_AUTHENTICODE_TIMESTAMP")

for file in "$@"; do
  signed="$file.signing"
  rm -f "$signed"
  if [ -n "${QUORVANE_AUTHENTICODE_PASSWORD_FILE:-}" ]; then
    osslsigncode sign "${args[@]}" -readpass "$QUORVANE_AUTHENTICODE_PASSWORD_FILE" \
      -in "$file" -out "$signed" >/dev/null
  elif [ -n "${QUORVANE_AUTHENTICODE_PASSWORD:-}" ]; then
    osslsigncode sign "${args[@]}" -readpass /dev/fd/3 -in "$file" -out "$signed" >/dev/null \
      3<<<"$QUORVANE_AUTHENTICODE_PASSWORD"
  else
    osslsigncode sign "${args[@]}" -in "$file" -out "$signed" >/dev/null
  fi
  # Keeps the file's mode; the signed bytes replace the unsigned ones whole.
  cat "$signed" >"$file"
  rm -f "$signed"
done
