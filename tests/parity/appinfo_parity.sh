#!/usr/bin/env bash
# Parity of the application information component: the Linux probe on a Wine prefix and the
# Windows probe of each Windows build (64-bit and the shipped 32-bit one) under Wine in that same
# prefix print the same answer to every property, for installations found through the legacy
# catalogue, the uninstall entry or both. Both builds are asked in one Wine server per installation.
#
# The prefix is the test's own (scripts/wine-prefix serve). The product's files are
# laid out with make-demo-prefix --files-only, the uninstall entry registered with
# "reg add /reg:32"; each build's folder library lies where only that build loads it: the Linux
# one in C:\Program Files (x86)\QOR\Shared Files, the Windows one in C:\QOR, where the search
# looks after a library it could not load. While the Windows probe runs, Shared Files holds a file
# that is no library at all: Wine hands an ELF file to dlopen, and a sanitizer build's library
# aborts any process that did not start with its runtime.
#
# Usage: appinfo_parity.sh LINUX_PROBE LINUX_LIBRARY PREFIX WORKDIR WINDOWS_BUILD...
# (a Windows build folder holds bin/appinfo_probe.exe and familylibs/QOR3FLDR.DLL).
# Exits 77 (skipped) when DR4_NO_WINE=1 or a Windows probe has not been built.
# shellcheck source=../e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"
linux_probe="$1" linux_library="$2" prefix="$(realpath -m "$3")" work="$4"
shift 4
builds=("$@")
mkdir -p "$work"

if [ "${DR4_NO_WINE:-}" = 1 ]; then
  echo "SKIP: DR4_NO_WINE=1"
  exit 77
fi
for build in "${builds[@]}"; do
  if [ ! -f "$build/bin/appinfo_probe.exe" ] || [ ! -f "$build/familylibs/QOR3FLDR.DLL" ]; then
    echo "SKIP: no Windows probe in $build (build its preset)"
    exit 77
  fi
done

export DR4_WINEPREFIX="$prefix" WINEPREFIX="$prefix"
trap 'wineserver -k 2>/dev/null || true' EXIT
"$root/scripts/wine-prefix" boot

ids=(DR4DD dr4dd HQBDD KKB01)

for scenario in legacy legacy-and-entry legacy-missing-program entry; do
  layout=()
  app_dir='D:\QORDR4\PROGRAM'
  case "$scenario" in
    legacy) layout=(--legacy) ;;
    legacy-and-entry) layout=(--catalogue) ;;
    legacy-missing-program) layout=(--legacy --missing-program) ;;
    entry) app_dir='C:\Program Files (x86)\QOR\DR4' ;;
  esac
  (cd "$prefix" && rm -rf drive_c/QOR "drive_c/Program Files (x86)/QOR" drive_d)
  "$root/scripts/make-demo-prefix" --files-only "${layout[@]}" "$prefix" >/dev/null
  mkdir -p "$prefix/drive_c/Program Files (x86)/QOR/Shared Files" "$prefix/drive_c/QOR"
  shared_library="$prefix/drive_c/Program Files (x86)/QOR/Shared Files/QOR3FLDR.DLL"
  echo 'not a library' >"$shared_library"
  # One Wine server for the scenario's registry entry and both probes.
  "$root/scripts/wine-prefix" serve
  if [ "$scenario" = legacy-and-entry ] || [ "$scenario" = entry ]; then
    set_uninstall_entry QORVersionString='2016年10月版' DisplayName='ＤＲ４' \
      InstallDirectory="$app_dir" Command="$app_dir\\DR4.exe" Parameter='/m' \
      DisplayIcon="$app_dir\\DR4.exe,2"
  else
    set_uninstall_entry
  fi
  for build in "${builds[@]}"; do
    bits="$(basename "$build")"
    cp "$build/familylibs/QOR3FLDR.DLL" "$prefix/drive_c/QOR/QOR3FLDR.DLL"
    timeout 120 "$root/scripts/wine-run" "$build/bin/appinfo_probe.exe" "${ids[@]}" | tr -d '\r' \
      >"$work/$scenario.$bits" || fail "$scenario: the $bits probe failed"
  done
  # The registry reaches system.reg, which the Linux build reads, when the server ends.
  "$root/scripts/wine-prefix" stop
  cp "$linux_library" "$shared_library"
  timeout 60 "$linux_probe" "${ids[@]}" >"$work/$scenario.linux" ||
    fail "$scenario: the Linux probe failed"
  for build in "${builds[@]}"; do
    bits="$(basename "$build")"
    diff -u --label "$scenario ($bits)" --label "$scenario (Linux)" "$work/$scenario.$bits" \
      "$work/$scenario.linux" >&2 || fail "$scenario: the $bits build and Linux answer differently"
  done
  # The scenario was what it says: the product found, or not, as the installation has it.
  want=True
  [ "$scenario" != legacy-missing-program ] || want=False
  sed -n '2p' "$work/$scenario.linux" | grep -qx "IsInstalled=$want" ||
    fail "$scenario: DR4DD is not IsInstalled=$want"
  echo "$scenario: same answers"
done
echo "PASS"
