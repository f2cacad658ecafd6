#!/usr/bin/env bash
# Drive parity: the drive probe of the Linux build, answering from a Wine prefix, against the
# probe of the Windows build running under Wine in that same prefix. Two prefixes between them
# hold every kind of dosdevices entry that Wine tells apart, and both probes print every answer
# of every letter and the letters of every kind of drive walk; the outputs must match.
#
# The main prefix has fixed, network, CD-ROM (one of them DVD-RAM), floppy, RAM-disk and missing
# drives, a dangling link, a read-only root, an empty root, a labelled root and /proc (a RAM disk
# to Wine); links to a file, to themselves and in a loop of two; a plain folder and a plain file
# named as drives; upper-case links beside and instead of lower-case ones; device entries (x::)
# that are files held by another drive, by their own drive and by none, a character device, a
# folder, a dangling link, an empty block device; and entries of other names. The second prefix
# has drives of removable media without a medium, drives of every registry kind whose link leads
# to a file, a link to a character device, two drives at / and two at /dev/shm (serials of shared
# mount points), device entries alone (a file, a character device another drive has, a folder, a
# dangling link, an empty block device) and the drive whose label is set. Every entry that Wine
# does not count as a drive would shift the device numbers of the letters after it, so whole
# walks and every letter's device name are compared.
#
# Compared with room to move: the free-space figures, since the disk under the prefix fills and
# empties between the two runs (totals and everything else must be equal). The DVD-RAM answer
# comes from the family library's stand-in on both sides (steered by QOR3DVD_DVDRAM_DRIVES), not
# from Wine, which has no DVD-RAM drives here; a network path (UNC) is empty on both, as Wine
# maps no drive to a remote name. A label set while a wineserver runs is not seen through that
# server (Wine reads labels when its server starts): the run that sets it is compared without
# that label, and the set label in the other prefix's run, whose drive S: is the same folder.
#
#   drive_parity.sh <linux drive_probe> <linux QOR3DVD.DLL> <Windows build folder>
# The Windows build is the 64-bit or the 32-bit one. Exits with 77 (skipped) when DR4_NO_WINE=1
# or its probe has not been built. Starts two Wine servers, one per prefix.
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
prefix=$work/prefix second=$work/second
cleanup() {
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  WINEPREFIX=$second wineserver -k 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work" "${win_dir:-}"
}
trap cleanup EXIT

# Prefixes of their own that share the base prefix's Windows folder (it is only read) and have
# their own registry and drives.
win_name=dr4-drive-parity-${work##*-}
win_dir=$base/drive_c/$win_name
mkdir -p "$win_dir" "$work/roots" "$work/lin"
for p in "$prefix" "$second"; do
  mkdir -p "$p/dosdevices"
  ln -s "$base/drive_c" "$p/drive_c"
  ln -s ../drive_c "$p/dosdevices/c:"
  cp "$base/system.reg" "$base/user.reg" "$base/userdef.reg" "$base/.update-timestamp" "$p/"
done
cat >>"$prefix/system.reg" <<'REG'

[Software\\Wine\\Drives] 1765790000
"e:"="cdrom"
"F:"="CDROM"
"g:"="floppy"
"k:"="network"
"r:"="ramdisk"
"m:"="hd"
"o:"="cdrom"
REG
cat >>"$second/system.reg" <<'REG'

[Software\\Wine\\Drives] 1765790000
"d:"="cdrom"
"e:"="floppy"
"f:"="network"
"g:"="ramdisk"
"h:"="cdrom"
"q:"="hd"
REG

r=$work/roots
mkdir -p "$r/floppy" "$r/fixed/Data" "$r/cdrom" "$r/cdrom2" "$r/floppy2" "$r/network" \
  "$r/labelled" "$r/readonly" "$r/empty" "$r/ramdisk" "$r/scratch" "$r/lower" "$r/upper" \
  "$r/upperonly" "$r/zero" "$r/zerodev" "$r/device" "$r/blockunder"
echo "DRKANYO" >"$r/fixed/Data/DRKANYO.INI"
echo "x" >"$r/floppy/readme.txt"
printf 'Backup 2016 \r\n' >"$r/labelled/.windows-label"
printf '1234abcd\n' >"$r/labelled/.windows-serial"
printf '  0x00C0FFEE' >"$r/cdrom2/.windows-serial"
echo "x" >"$r/readonly/file.txt"
echo "image" >"$r/cdrom/disc.img"
echo "image" >"$r/cdrom2/disc.img"
echo "image" >"$r/labelled/disk.img"
echo "image" >"$r/file.img"
echo "image" >"$work/outside.img"
echo "x" >"$r/upper/file.txt"
echo "x" >"$r/upperonly/file.txt"
printf 'Zero\n' >"$r/zerodev/.windows-label"
chmod 555 "$r/readonly"
# A block device that reads as nothing (a loop device with no file behind it, or one that cannot
# be read): Wine reads a device entry as a volume and recognises nothing on it.
block=
for dev in /dev/loop[0-9]*; do
  if [ -b "$dev" ] && [ "$(head -c 512 "$dev" 2>/dev/null | wc -c)" = 0 ]; then
    block=$dev
    break
  fi
done
entry() { ln -s "$3" "$1/dosdevices/$2"; }
link() { entry "$prefix" "$@"; }
link a: "$r/floppy"
link b: "$r/file.img"
link d: "$r/fixed"
link e: "$r/cdrom"
link f: "$r/cdrom2"
link f:: "$r/cdrom2/disc.img"
link g: "$r/floppy2"
link g:: "$r/gone"
link h: "$r/missing"
link i: i:
link j: t:
link k: "$r/network"
link k:: "$r/device"
link l: "$r/labelled"
link m: "$r/readonly"
link n: "$r/empty"
link n:: "$work/outside.img"
mkdir "$prefix/dosdevices/o:"
echo "x" >"$prefix/dosdevices/o:/inside.txt"
link p: "$r/lower"
link P: "$r/upper"
link Q: "$r/upperonly"
link r: "$r/ramdisk"
link s: "$r/scratch"
link t: j:
echo "x" >"$prefix/dosdevices/u:"
link v: "$r/device"
link v:: "$r/cdrom/disc.img"
link w:: "$r/labelled/disk.img"
link x: "$r/zero"
link x:: /dev/zero
link y: /proc
link z:: /dev/null
if [ -n "$block" ]; then link h:: "$block"; fi
link com1 "$r/device"
link aux "$r/device"
link a:b "$r/device"
link xy: "$r/device"
mkdir -p "$prefix/dosdevices/unc/server/share"

other() { entry "$second" "$@"; }
other a: "$r/missing"
if [ -n "$block" ]; then other b:: "$block"; fi
other d: "$r/missing"
other e: "$r/file.img"
other f: "$r/file.img"
other g: "$r/file.img"
other h: "$r/file.img"
other i: /dev/null
other j:: /dev/zero
other k: "$r/zerodev"
other k:: /dev/zero
other l: "$r/blockunder"
if [ -n "$block" ]; then other l:: "$block"; fi
other m: /dev/shm
other n: /dev/shm
other q: "$r/file.img"
other s: "$r/scratch"
other u:: "$work/outside.img"
other v:: "$r/gone"
other w:: "$r/device"
other x: /
other z: /

# Each probe runs beside its own DVD-RAM library, where a plain name finds it. The Windows one
# lies on drive C: (no drive of the main prefix reaches $work), where Wine finds a 32-bit program.
cp "$linux_probe" "$linux_dvd" "$work/lin/"
cp "$win_probe" "$win_dvd" "$win_dir/"
export QOR3DVD_DVDRAM_DRIVES=E

# The label is set in the second prefix's run: Wine reads the labels when its server starts, so
# the main run sees it through a new server. Both must leave the same label file.
label=$r/scratch/.windows-label
WINEPREFIX=$second LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 \
  "$work/lin/drive_probe" label 'S:\' 'Set by probe' >"$work/linux-set.txt"
mv "$label" "$work/linux-label"
# Wine's own complaints (it cannot read the device under / as a volume) go to a file, shown
# when the answers differ.
DR4_WINEPREFIX=$second "$root/scripts/wine-run" "C:\\$win_name\\drive_probe.exe" label 'S:\' \
  'Set by probe' 2>>"$work/wine-stderr.txt" | tr -d '\r' >"$work/wine-set.txt"
WINEPREFIX=$second wineserver -k 2>/dev/null || true
linux_set=$(head -n 1 "$work/linux-set.txt") wine_set=$(head -n 1 "$work/wine-set.txt")
if [ "$linux_set" != "$wine_set" ] || ! cmp -s "$work/linux-label" "$label"; then
  echo "drive_parity: setting a label differs: $linux_set / $wine_set" >&2
  sort -u "$work/wine-stderr.txt" >&2
  exit 1
fi
grep -v '^S: \(drive\.\)\?label=' "$work/linux-set.txt" >"$work/linux-second.txt"
grep -v '^S: \(drive\.\)\?label=' "$work/wine-set.txt" >"$work/wine-second.txt"

WINEPREFIX=$prefix LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 "$work/lin/drive_probe" >"$work/linux.txt"
DR4_WINEPREFIX=$prefix "$root/scripts/wine-run" "C:\\$win_name\\drive_probe.exe" \
  2>>"$work/wine-stderr.txt" | tr -d '\r' >"$work/wine.txt"
WINEPREFIX=$prefix wineserver -k 2>/dev/null || true

# Line by line; free-space figures may differ by 1% plus 64 MiB.
compare() {
  paste -d '\t' "$1" "$2" | awk -F '\t' '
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
    END { exit bad }'
}
status=0
answers=0
for run in "" -second; do
  if [ "$(wc -l <"$work/linux$run.txt")" -lt 100 ]; then
    echo "drive_parity: the Linux probe printed too little${run:+ in the second prefix}" >&2
    cat "$work/linux$run.txt" >&2
    exit 1
  fi
  if ! compare "$work/linux$run.txt" "$work/wine$run.txt"; then
    echo "drive_parity: the Linux build answers differently from Wine${run:+ in the second prefix} (above)" >&2
    status=1
  fi
  answers=$((answers + $(wc -l <"$work/linux$run.txt")))
done
if [ $status -ne 0 ]; then
  sort -u "$work/wine-stderr.txt" >&2
else
  echo "drive_parity: $answers answers alike"
fi
exit $status
