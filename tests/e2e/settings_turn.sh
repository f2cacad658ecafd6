#!/usr/bin/env bash
# Another machine's run in the middle of rewriting a database settings file when the tool, a
# quiet run, comes to it. The other run is a stand-in (settings_turn_other.py) that does what the
# Windows profile functions do on a share: it takes the file's turn as every build takes it (a
# POSIX record lock of the turn's bytes, as Wine and Samba make of LockFileEx), cuts the file
# short and writes its first line, then waits until another process has the file open, a second
# more, and writes the rest. A run that read the file meanwhile would write back only its first
# line and the flag.
#
# Judged: the other run saw the tool at the file while it held the turn; the tool exits 0 and
# says done; the file reads back with every line of the original and the flag; nothing else is
# left in its folder.
#
# Usage: settings_turn.sh TOOL PREFIX WORKDIR linux|windows
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

tool="$1"
prefix="$(realpath -m "$2")"
work="$3"
build="$4"
mkdir -p "$work"
export WINEPREFIX="$prefix"
unset DISPLAY WAYLAND_DISPLAY
data1="$prefix/$data1_rel/DRKANYO.INI"

case "$build" in
  linux)
    fresh_prefix "$prefix"
    run=(timeout 120 "$tool" --quiet)
    ;;
  windows)
    export DR4_WINEPREFIX="$prefix"
    trap 'wineserver -k 2>/dev/null || true' EXIT
    windows_demo_prefix
    run=(timeout 120 "$root/scripts/wine-run" "$tool" /quiet)
    ;;
  *) fail "unknown build $build" ;;
esac

cp "$data1" "$work/original.ini"
rm -f "$work/ready" "$work/other.out"
/usr/bin/python3 "$e2e_dir/settings_turn_other.py" "$data1" "$work/ready" >"$work/other.out" &
other=$!
wait_until 20 test -e "$work/ready" || fail "the other run did not start its rewrite"

status=0
"${run[@]}" </dev/null >"$work/out.txt" 2>"$work/err.txt" || status=$?
wait "$other" || fail "the other run failed: $(cat "$work/other.out")"

[ "$status" = 0 ] || fail "the tool exited $status: $(cat "$work/err.txt" "$work/out.txt")"
if [ "$build" = linux ]; then
  grep -q "result${tab}done" "$work/out.txt" || fail "the record does not say done: $(cat "$work/out.txt")"
fi
expect_read_back "$data1" "$expected/Data1-DRKANYO.INI"
leftovers="$(find "$(dirname "$data1")" -mindepth 1 ! -name DRKANYO.INI)"
[ -z "$leftovers" ] || fail "left beside the file: $leftovers"
grep -qx 'saw another process at the file' "$work/other.out" ||
  fail "the tool never came to the file while the other run held its turn: $(cat "$work/other.out")"
echo "PASS: the tool waited for the other run's rewrite and kept every line"
