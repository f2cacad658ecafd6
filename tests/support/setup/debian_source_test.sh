#!/usr/bin/env bash
# The package source the setup adds its backports suite after: the machine's own source of Debian
# 12's main suite, whatever mirror or proxy and keyring it names and in whichever format, never a
# host of the project's choosing. Each case is an apt folder of its own.
set -uo pipefail
tool="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)/scripts/debian-source"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# case NAME EXPECTED: runs the tool on $work/NAME; EXPECTED is its output, or "none" for exit 1.
check() {
  local got status=0
  got="$("$tool" "$work/$1")" || status=$?
  if [ "$2" = none ]; then
    [ "$status" -eq 1 ] && [ -z "$got" ] && return
  else
    [ "$status" -eq 0 ] && [ "$got" = "$2" ] && return
  fi
  echo "FAIL: $1: got '$got' (exit $status), expected '$2'"
  failures=$((failures + 1))
}

apt() { mkdir -p "$work/$1/sources.list.d" && cat >"$work/$1/$2"; }

# Debian 12's own layout: security and backports beside the main suite, which is the one taken.
apt deb822 sources.list.d/debian.sources <<'SRC'
Types: deb
URIs: http://security.mirror.example/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src deb
URIs: http://mirror.example/debian http://second.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
check deb822 "http://mirror.example/debian /usr/share/keyrings/debian-archive-keyring.gpg"

# A one-line list through an office proxy, with options and a keyring of its own.
apt one-line sources.list <<'SRC'
deb [arch=amd64 signed-by=/etc/apt/keyrings/office.gpg] http://proxy.office.example:3142/debian bookworm main
SRC
check one-line "http://proxy.office.example:3142/debian /etc/apt/keyrings/office.gpg"

# A plain line without options: the keys apt trusts anyway.
apt plain sources.list <<'SRC'
deb-src http://source-only.example/debian bookworm main
deb http://plain.example/debian bookworm main contrib
SRC
check plain "http://plain.example/debian "

# Only other suites and other systems' sources: none.
apt elsewhere sources.list.d/other.sources <<'SRC'
Types: deb
URIs: http://mirror.example/debian
Suites: bookworm-backports
Components: main

Types: deb
URIs: https://vendor.example/apt
Suites: nodistro
Components: main
SRC
check elsewhere none

((failures == 0)) || exit 1
echo "PASS"
