#!/usr/bin/env bash
# The release's signing step (scripts/sign) with a throwaway publisher certificate made here:
#
#   - the signature verifies against that certificate (osslsigncode verify -CAfile), and not
#     against another one;
#   - a byte changed anywhere the signature covers (code, version resource, PE header) fails the
#     verification;
#   - the password is on no command line the signing starts and in none of its output;
#   - the signed program still runs under Wine: /? prints the usage, a quiet repair repairs;
#   - a certificate that cannot be opened (wrong password) signs nothing.
#
# Usage: signing.sh TOOL WORKDIR
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

tool="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work/shims" "$work/signed"
python=/usr/bin/python3
[ -x "$python" ] || python=python3

# A publisher, a stranger, and the publisher's .p12 under a password unlikely to occur by chance.
certificate() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$2" \
    -addext extendedKeyUsage=codeSigning -keyout "$work/$1.key" -out "$work/$1.pem" \
    >"$work/openssl.log" 2>&1 || { cat "$work/openssl.log" >&2; fail "openssl could not make $1"; }
}
certificate publisher "DR4Recovery test publisher"
certificate stranger "Somebody else"
password="pw-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n') with spaces"
printf '%s\n' "$password" >"$work/password"
openssl pkcs12 -export -passout "file:$work/password" -inkey "$work/publisher.key" \
  -in "$work/publisher.pem" -out "$work/publisher.p12" || fail "openssl could not make the .p12"

# Every osslsigncode and openssl that the signing starts writes its command line down first.
for cmd in osslsigncode openssl; do
  real="$(command -v "$cmd")"
  printf '#!/bin/sh\nprintf "%%s\\n" "%s $*" >>"%s"\nexec "%s" "$@"\n' "$cmd" "$work/argv.log" \
    "$real" >"$work/shims/$cmd"
  chmod 755 "$work/shims/$cmd"
done
signed="$work/signed/DR4Recovery.exe"
sign() {
  PATH="$work/shims:$PATH" DR4_SIGN_PKCS12="$work/publisher.p12" DR4_SIGN_PASSWORD_FILE="$1" \
    "$root/scripts/sign" "$tool" "$signed" >"$work/sign.out" 2>&1
}
sign "$work/password" || { cat "$work/sign.out" >&2; fail "scripts/sign failed"; }
grep -q '^osslsigncode sign' "$work/argv.log" || fail "the signing started no osslsigncode sign"
if grep -qF -- "${password%% *}" "$work/argv.log" "$work/sign.out"; then
  fail "the password is on a command line or in the output of the signing"
fi

verify() { osslsigncode verify -CAfile "$work/$1.pem" -in "$2" >"$work/verify.txt" 2>&1; }
verify publisher "$signed" || { cat "$work/verify.txt" >&2; fail "the signature does not verify"; }
grep -q 'Signature verification: ok' "$work/verify.txt" || fail "no verified signature"
! verify stranger "$signed" || fail "the signature verifies against a certificate that did not sign"

# Offsets of a byte in each part of the image the signature covers.
"$python" - "$signed" >"$work/places" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", data, 0x3C)[0]
sections = struct.unpack_from("<H", data, pe + 6)[0]
optional = struct.unpack_from("<H", data, pe + 20)[0]
table = pe + 24 + optional
raw = {}
for i in range(sections):
    entry = table + 40 * i
    name = data[entry:entry + 8].rstrip(b"\0").decode()
    size, offset = struct.unpack_from("<II", data, entry + 16)
    raw[name] = (offset, size)
text = raw[".text"]
print("code", text[0] + text[1] // 2)
print("version-resource", data.index("FileVersion".encode("utf-16-le")))
print("header-time-stamp", pe + 8)
PY
while read -r place offset; do
  cp "$signed" "$work/changed.exe"
  "$python" -c 'import sys
f = open(sys.argv[1], "r+b"); f.seek(int(sys.argv[2])); b = f.read(1); f.seek(int(sys.argv[2]))
f.write(bytes([b[0] ^ 0xFF]))' "$work/changed.exe" "$offset"
  ! verify publisher "$work/changed.exe" || fail "a byte changed in the $place still verifies"
done <"$work/places"
[ "$(wc -l <"$work/places")" -eq 3 ] || fail "the image's parts were not found"

# A wrong password signs nothing, and leaves no program behind.
printf 'wrong\n' >"$work/wrong-password"
rm -f "$signed.keep"
mv "$signed" "$signed.keep"
! sign "$work/wrong-password" || fail "a wrong password signed"
[ ! -e "$signed" ] || fail "a failed signing left a program"
mv "$signed.keep" "$signed"

# The signed program under Wine, in a prefix of its own with the demo installation.
prefix="$work/prefix"
export DR4_WINEPREFIX="$prefix" WINEPREFIX="$prefix"
unset DISPLAY WAYLAND_DISPLAY
cleanup() { wineserver -k 2>/dev/null || true; }
trap cleanup EXIT
windows_demo_prefix
run_signed() {
  status=0
  timeout 60 "$root/scripts/wine-run" "$signed" "$@" </dev/null >"$work/out.txt" \
    2>"$work/err.txt" || status=$?
}
run_signed /?
[ "$status" -eq 0 ] || { cat "$work/err.txt" >&2; fail "/? exited $status"; }
grep -q '^使い方 / Usage:' "$work/out.txt" "$work/err.txt" || fail "/? printed no usage"
run_signed /quiet
[ "$status" -eq 0 ] || { cat "$work/out.txt" "$work/err.txt" >&2; fail "/quiet exited $status"; }
expect_read_back "$prefix/$data1_rel/DRKANYO.INI" "$expected/Data1-DRKANYO.INI"
echo "signed, verified, refused when changed, and runs: $signed"
