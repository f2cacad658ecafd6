#!/usr/bin/env bash
# Two quiet runs of the Windows build started at the same instant under Wine, in one Wine server
# of a prefix of its own (scripts/wine-prefix serve), on one installation: DR4DD registered
# with "reg import", the demo's product files, an NLB_DR4.ini naming many database folders
# (enough that the two runs' work overlaps despite the seconds a Wine start may take), each
# DRKANYO.INI (code page 932, CRLF, in one of a few shapes) put back as it was before every round.
# After each round: both runs exited 0 and say "done", listing every folder as repaired or
# already repaired, and no folder as repaired by both (they took turns); every file reads back as
# its original lines in their order with the key once in [Control] (the Windows profile functions
# under Wine re-space "key = value", so the text read back is compared, not the bytes), and
# nothing else is left in the folders.
#
# Usage: win32_concurrent_runs.sh TOOL PREFIX WORKDIR [FOLDERS [ROUNDS [SECONDS]]]
#   200 folders; up to 6 rounds, but no round begins after SECONDS (45) have passed once two have
#   run (a start of the 32-bit build under the emulator takes many seconds). Without turns between
#   the runs, Wine's profile functions lose lines of some file in about two rounds of five: a
#   run reads a file that the other has cut short to write it anew, and writes back what it read.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source-path=SCRIPTDIR source=concurrent_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/concurrent_lib.sh"

tool="$1"
prefix="$(realpath -m "$2")"
work="$3"
folders="${4:-200}"
rounds="${5:-6}"
budget="${6:-45}"
mkdir -p "$work"

export DR4_WINEPREFIX="$prefix" WINEPREFIX="$prefix"
unset DISPLAY WAYLAND_DISPLAY

cleanup() { wineserver -k 2>/dev/null || true; }
trap cleanup EXIT

# One Wine server for every run below: both runs of a round meet in it, as two programs of one
# Windows machine do.
windows_demo_prefix
many_install "$folders"
many_joined "$work/many-repaired" >"$work/repaired.ini"

run="timeout 120 '$root/scripts/wine-run' '$tool' /quiet </dev/null"
started=$SECONDS
for ((round = 1; round <= rounds && (round <= 2 || SECONDS - started < budget); round++)); do
  many_restore
  run_together "$run" "$run"
  many_expect_done
  # The runs took turns: the second found every folder repaired by the first.
  ((many_both_wrote == 0)) ||
    fail "round $round: both runs repaired $many_both_wrote folders: they did not take turns"
  many_joined "$many_root" >"$work/joined.ini"
  diff -u <(read_back "$work/repaired.ini") <(read_back "$work/joined.ini") >"$work/diff.txt" ||
    fail "round $round: database settings files do not read back repaired: $(head -n 30 "$work/diff.txt")"
  many_expect_nothing_else
done
echo "$((round - 1)) rounds of two runs on $folders folders in $((SECONDS - started)) s"
echo "PASS: win32-concurrent-runs"
