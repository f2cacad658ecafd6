#!/usr/bin/env bash
# Two quiet runs of the Linux tool started at the same instant on one demo prefix, as a logon
# script starts the tool for two users who log on together: an NLB_DR4.ini naming many database
# folders, each DRKANYO.INI (code page 932, CRLF, in one of a few shapes) put back as it was
# before every round. After each round: both runs exited 0 and say "done", listing every folder
# as repaired or already repaired; every file holds exactly its original lines in their order
# with the key once in [Control] (byte for byte); nothing else is left in the folders, and no
# temporary file anywhere in the prefix.
#
# Usage: concurrent_runs.sh TOOL WORKDIR [FOLDERS [ROUNDS [SECONDS]]]
#   200 folders; up to 12 rounds, but no round begins after SECONDS (15) have passed once three
#   have run, so that the test stays short on a busy machine and meets more races on an idle one.
# Odd rounds start both runs together: both prepare most files from the old content. Even rounds
# start the second run a little later, so that the first places files the second has prepared
# from the old content or is about to read.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source-path=SCRIPTDIR source=concurrent_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/concurrent_lib.sh"

tool="$1"
work="$2"
folders="${3:-200}"
rounds="${4:-12}"
budget="${5:-15}"
prefix="$work/prefix"
mkdir -p "$work"
cd "$work"

fresh_prefix "$prefix"
many_install "$folders"

run="env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX='$prefix' timeout 60 '$tool' --quiet </dev/null"
started=$SECONDS
for ((round = 1; round <= rounds && (round <= 3 || SECONDS - started < budget); round++)); do
  many_restore
  if ((round % 2)); then
    run_together "$run" "$run"
  else
    run_together "$run" "sleep 0.$((round / 2 % 4)); $run"
  fi
  many_expect_done
  diff -r "$work/many-repaired" "$many_root" >"$work/diff.txt" 2>&1 ||
    fail "round $round: database settings files differ from their repair: $(head -n 20 "$work/diff.txt")"
  many_expect_nothing_else
done
echo "$((round - 1)) rounds of two runs on $folders folders in $((SECONDS - started)) s;" \
  "$many_both_wrote times both runs repaired a folder, $many_found_done times one found it repaired"
echo "PASS: concurrent-runs"
