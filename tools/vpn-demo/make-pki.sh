#!/bin/sh
# A private CA and a server certificate for the local OpenVPN demo server. The client checks
# the server with remote-cert-tls server, so the certificate carries extendedKeyUsage serverAuth.
# Usage: make-pki.sh OUTDIR   (writes ca.key, ca.crt, server.key, server.crt; keeps good ones)
set -eu
[ $# -eq 1 ] || { echo "usage: $0 OUTDIR" >&2; exit 2; }
out=$1
mkdir -p "$out"
umask 077

if [ -s "$out/ca.crt" ] && [ -s "$out/server.key" ] && [ -s "$out/server.crt" ] &&
  openssl verify -CAfile "$out/ca.crt" "$out/server.crt" >/dev/null 2>&1 &&
  openssl x509 -in "$out/server.crt" -noout -checkend 86400 >/dev/null 2>&1; then
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 \
  -subj "/CN=Orvalis VPN demo CA" \
  -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -keyout "$work/ca.key" -out "$work/ca.crt" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -sha256 -subj "/CN=orvalis-vpn-demo" \
  -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
cat >"$work/server.ext" <<'EXT'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
EXT
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.crt" -CAkey "$work/ca.key" \
  -CAcreateserial -days 825 -sha256 -extfile "$work/server.ext" -out "$work/server.crt" 2>/dev/null
chmod 600 "$work/ca.key" "$work/server.key"
chmod 644 "$work/ca.crt" "$work/server.crt"
for f in ca.key ca.crt server.key server.crt; do mv "$work/$f" "$out/$f"; done
