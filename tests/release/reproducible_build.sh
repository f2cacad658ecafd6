#!/usr/bin/env bash
# Two clean builds of the shipped program (preset win32: DR4Recovery.exe, its debug file and the
# folder library QOR3FLDR.DLL) from the same sources in two other folders must give the same
# bytes: the first through the compiler cache, the second without it, so that a cached object
# cannot hide a difference. Both build a copy of the working tree (tracked and new files as they
# are now), so an edit made meanwhile cannot tell them apart.
#
# Usage: reproducible_build.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir="$1"
work="$2"
shipped=(bin/DR4Recovery.exe bin/DR4Recovery.exe.debug familylibs/QOR3FLDR.DLL)
python=/usr/bin/python3
[ -x "$python" ] || python=python3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work/a" "$work/second/folder"
snapshot_a="$work/a/src"
# Another depth and another name for the second, so that no path of either can hide in the bytes.
snapshot_b="$work/second/folder/DR4Recovery-sources"
mkdir -p "$snapshot_a"
(cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf -) | tar -xf - -C "$snapshot_a"
cp -a "$snapshot_a" "$snapshot_b"

# The time of the last commit, as a release build takes it.
epoch="$(git -C "$source_dir" log -1 --format=%ct)"
export SOURCE_DATE_EPOCH="$epoch"

build() {
  local src="$1" dir="$2"
  shift 2
  (cd "$src" && cmake --preset win32 -B "$dir" -DDR4_TESTS=OFF "$@" >"$dir.configure.log" 2>&1) ||
    { cat "$dir.configure.log"; fail "configure of $dir"; }
  cmake --build "$dir" --target DR4Recovery QOR3FLDR -j "$(nproc)" >"$dir.build.log" 2>&1 ||
    { cat "$dir.build.log"; fail "build in $dir"; }
}
build "$snapshot_a" "$work/a/build"
CCACHE_DISABLE=1 build "$snapshot_b" "$work/second/b-build" -DDR4_CCACHE=OFF
if grep -q ccache "$work/second/b-build/build.ninja"; then
  fail "the second build went through the compiler cache"
fi

status=0
for f in "${shipped[@]}"; do
  a="$work/a/build/$f" b="$work/second/b-build/$f"
  [ -f "$a" ] || fail "$f was not built in the first build"
  [ -f "$b" ] || fail "$f was not built in the second build"
  if ! cmp -s "$a" "$b"; then
    status=1
    echo "FAIL: $f differs between the two builds ($(cmp -l "$a" "$b" 2>/dev/null | wc -l) bytes;" \
      "sizes $(stat -c %s "$a") and $(stat -c %s "$b")); the first differing bytes" \
      "(offset, then octal values of each build):" >&2
    cmp -l "$a" "$b" 2>/dev/null | head -20 >&2 || true
  fi
done

# What makes the bytes the same, checked on the first build where the comparison alone could miss
# it (both builds would agree on a time stamp of the same second, or on a path of the same length).
exe="$work/a/build/bin/DR4Recovery.exe"
debug="$exe.debug"
"$python" - "$epoch" "$exe" "$debug" "$work/a/build/familylibs/QOR3FLDR.DLL" <<'PY' || status=1
import struct, sys, zlib
epoch = int(sys.argv[1])
bad = False
for name in sys.argv[2:]:
    data = open(name, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    stamp = struct.unpack_from("<I", data, pe + 8)[0]
    if stamp != epoch:
        print(f"FAIL: {name}: PE time stamp {stamp}, not SOURCE_DATE_EPOCH {epoch}")
        bad = True
sys.exit(bad)
PY
for f in "${shipped[@]}"; do
  "$python" "$source_dir/scripts/pe-checksum" --check "$work/a/build/$f" || status=1
done
# The program's link to its debug file: the file's name, then (4-byte aligned) its CRC-32.
i686-w64-mingw32-objcopy --dump-section .gnu_debuglink="$work/debuglink" "$exe" "$work/exe.tmp" ||
  fail "no .gnu_debuglink in $exe"
"$python" - "$work/debuglink" "$debug" <<'PY' || status=1
import struct, sys, zlib
link = open(sys.argv[1], "rb").read()
name = link[:link.index(b"\0")].decode()
crc = struct.unpack_from("<I", link, len(link) - 4)[0]
actual = zlib.crc32(open(sys.argv[2], "rb").read())
if name != "DR4Recovery.exe.debug" or crc != actual:
    print(f"FAIL: the program links to {name} with CRC {crc:08x}; the debug file's is {actual:08x}")
    sys.exit(1)
PY
for f in "${shipped[@]}"; do
  for dir in "$work/a" "$source_dir"; do
    if grep -qaF "$dir" "$work/a/build/$f"; then
      status=1
      echo "FAIL: $f holds the path $dir" >&2
    fi
  done
done
[ "$status" -eq 0 ] && echo "the two builds are identical: ${shipped[*]}"
exit "$status"
