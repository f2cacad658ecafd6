#!/usr/bin/env bash
# Drive parity: the drive probe of the Linux build, answering from a Wine prefix, against the
# probe of the Windows build running under Wine in that same prefix. The prefix has fixed,
# network, CD-ROM (one of them DVD-RAM), floppy, RAM-disk and missing drives, a dangling link, a
# read-only root, an empty root, a labelled root and /proc (a RAM disk to Wine); both probes
# print every answer of every letter and the letters of every kind of drive walk, and the outputs
# must match.
#
# Compared with room to move: the free-space figures, since the disk under the prefix fills and
# empties between the two runs (totals and everything else must be equal). The DVD-RAM answer
# comes from the family library's stand-in on both sides (steered by QOR3DVD_DVDRAM_DRIVES), not
# from Wine, which has no DVD-RAM drives here; a network path (UNC) is empty on both, as Wine
# maps no drive to a remote name. A label set while a wineserver runs is not seen through that
# server (Wine reads labels when its server starts), so the set label is compared in a new run.
#
#   drive_parity.sh <linux drive_probe> <linux QOR3DVD.DLL> <Windows build folder>
# The Windows build is the 64-bit or the 32-bit one. Exits with 77 (skipped) when DR4_NO_WINE=1
# or its probe has not been built.
set -euo pipefail
linux_probe=$1 linux_dvd=$2 win_build=$3
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
win_probe=$win_build/bin/drive_probe.exe
win_dvd=$win_build/familylibs/QOR3DVD.DLL
if [ "${DR4_NO_WINE:-0}" = 1 ]; then
  echo "drive_parity: skipped (DR4_NO_WINE=1)"
  exit 77
fi
if [ ! -f "$win_probe" ] || [ ! -f "$win_dvd" ]; then
  echo "drive_parity: skipped ($win_probe or $win_dvd not built)"
  exit 77
fi
base=${DR4_WINEPREFIX:-$root/build/wine-prefix}
"$root/scripts/wine-prefix" boot

work=$(mktemp -d "${TMPDIR:-/tmp}/dr4-drives-XXXXXX")
prefix=$work/prefix
cleanup() {
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work" "${win_dir:-}"
}
trap cleanup EXIT

# A prefix of its own that shares the base prefix's Windows folder (it is only read) and has
# its own registry and drives.
mkdir -p "$prefix/dosdevices" "$work/roots" "$work/lin"
ln -s "$base/drive_c" "$prefix/drive_c"
win_name=dr4-drive-parity-${work##*-}
win_dir=$base/drive_c/$win_name
mkdir -p "$win_dir"
cp "$base/system.reg" "$base/user.reg" "$base/userdef.reg" "$base/.update-timestamp" "$prefix/"
cat >>"$prefix/system.reg" <<'REG'

[Software\\Wine\\Drives] 1765790000
"e:"="cdrom"
"F:"="CDROM"
"g:"="floppy"
"k:"="network"
"r:"="ramdisk"
"m:"="hd"
REG

r=$work/roots
mkdir -p "$r/floppy" "$r/fixed/Data" "$r/cdrom" "$r/cdrom2" "$r/floppy2" "$r/network" \
  "$r/labelled" "$r/readonly" "$r/empty" "$r/ramdisk" "$r/scratch"
echo "DRKANYO" >"$r/fixed/Data/DRKANYO.INI"
echo "x" >"$r/floppy/readme.txt"
printf 'Backup 2016 \r\n' >"$r/labelled/.windows-label"
printf '1234abcd\n' >"$r/labelled/.windows-serial"
printf '  0x00C0FFEE' >"$r/cdrom2/.windows-serial"
echo "x" >"$r/readonly/file.txt"
chmod 555 "$r/readonly"
link() { ln -s "$2" "$prefix/dosdevices/$1:"; }
link a "$r/floppy"
link c ../drive_c
link d "$r/fixed"
link e "$r/cdrom"
link f "$r/cdrom2"
link g "$r/floppy2"
link h "$r/missing"
link k "$r/network"
link l "$r/labelled"
link m "$r/readonly"
link n "$r/empty"
link r "$r/ramdisk"
link s "$r/scratch"
link y /proc

# Each probe runs beside its own DVD-RAM library, where a plain name finds it. The Windows one
# lies on drive C: (no drive of this prefix reaches $work), where Wine finds a 32-bit program.
cp "$linux_probe" "$linux_dvd" "$work/lin/"
cp "$win_probe" "$win_dvd" "$win_dir/"
export QOR3DVD_DVDRAM_DRIVES=E

# The label is set in a run of its own: Wine reads the labels when its server starts, so the
# probe that compares sees it through a new server. Both must leave the same label file.
label=$r/scratch/.windows-label
WINEPREFIX=$prefix LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 \
  "$work/lin/drive_probe" label 'S:\' 'Set by probe' >"$work/linux-set.txt"
mv "$label" "$work/linux-label"
DR4_WINEPREFIX=$prefix "$root/scripts/wine-run" "C:\\$win_name\\drive_probe.exe" label 'S:\' \
  'Set by probe' | tr -d '\r' >"$work/wine-set.txt"
WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
linux_set=$(head -n 1 "$work/linux-set.txt") wine_set=$(head -n 1 "$work/wine-set.txt")
if [ "$linux_set" != "$wine_set" ] || ! cmp -s "$work/linux-label" "$label"; then
  echo "drive_parity: setting a label differs: $linux_set / $wine_set" >&2
  exit 1
fi

WINEPREFIX=$prefix LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 "$work/lin/drive_probe" >"$work/linux.txt"
DR4_WINEPREFIX=$prefix "$root/scripts/wine-run" "C:\\$win_name\\drive_probe.exe" |
  tr -d '\r' >"$work/wine.txt"
WINEPREFIX=$prefix wineserver -k 2>/dev/null || true

if [ "$(wc -l <"$work/linux.txt")" -lt 100 ]; then
  echo "drive_parity: the Linux probe printed too little" >&2
  cat "$work/linux.txt" >&2
  exit 1
fi

# Line by line; free-space figures may differ by 1% plus 64 MiB.
status=0
paste -d '\t' "$work/linux.txt" "$work/wine.txt" | awk -F '\t' '
  function value(line) { sub(/^[^=]*=/, "", line); return line + 0 }
  function key(line) { sub(/=.*/, "", line); return line }
  {
    if ($1 == $2) next
    k = key($1)
    if (k == key($2) && k ~ /(spaceex\.free|spaceex\.totalfree|space\.freeclusters|drive\.freespace)$/) {
      a = value($1); b = value($2); d = a > b ? a - b : b - a
      slack = a / 100 + (k ~ /clusters$/ ? 16384 : 67108864)
      if (d <= slack) next
    }
    printf "linux: %s\nwine:  %s\n", $1, $2; bad = 1
  }
  END { exit bad }' || status=1
if [ $status -ne 0 ]; then
  echo "drive_parity: the Linux build answers differently from Wine (above)" >&2
else
  echo "drive_parity: $(wc -l <"$work/linux.txt") answers alike"
fi
exit $status
