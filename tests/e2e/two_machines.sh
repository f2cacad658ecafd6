#!/usr/bin/env bash
# Two machines repair the database folders they share on a file server at the same time, as a
# logon script starts the tool on every desktop at nine in the morning. Each machine is a prefix
# of its own, and a Windows machine has a Wine server of its own (its own named objects, as a PC
# has): nothing but the settings files' turns, byte-range locks on the files themselves, keeps
# their runs apart. The first machine names the database folders by UNC path
# (\\fileserver\db\DR4\DBnnn: the prefix's dosdevices/unc/fileserver/db), the second through a
# mapped drive (S:\DR4\DBnnn).
#
# The share is a local folder (local), or a real SMB server on the loopback address (see
# smb_share.sh) mounted through smbnetfs, which meets the server's own ways (no atomic rename, a
# rewrite in place seen half done, a 1 s attribute cache, ...). That client keeps locks within its
# mount and carries none to the server, where a Windows client or the kernel's cifs sends them
# on: with smb both machines use one mount, whose locks they see; with smb-two-mounts each has a
# mount of its own, as two PCs with such a client, where only runs whose writes never pass
# through a cut-short file (the Linux build's) can be safe.
#
# Every round puts each DRKANYO.INI back as it was (code page 932, CRLF, in one of a few shapes)
# and then:
#   two Windows machines   starts both quiet runs at the same instant;
#   Windows and Linux      starts the Windows run and, once it has repaired its first folder, the
#                          Linux run, again and again until the Windows run ends: a Linux run
#                          takes milliseconds where a Windows run takes seconds, and each meets
#                          files that the Windows run is in the middle of rewriting;
#   two Linux machines     starts both at the same instant, or the second a little later.
# Judged after each round, on the share's own folder: every run exited 0 and says done, listing
# every folder as repaired or already repaired; every file reads back as its original lines in
# their order with the key once in [Control], as the Windows profile functions read it (Wine's
# rewrite re-spaces "key = value"); nothing else is left in the folders, and no temporary file in
# the share or the prefixes. Without the turns, the runs lose lines of some file within a few
# rounds: a run reads a file that the other has cut short to write it anew, and writes back what
# it read.
#
# Usage: two_machines.sh WORKDIR local|smb|smb-two-mounts FIRST SECOND [FOLDERS [ROUNDS [SECONDS]]]
#   FIRST, SECOND: windows:TOOL or linux:TOOL. 100 folders; up to 6 rounds, but no round begins
#   after SECONDS (60) have passed once two have run. Exits 77 where this machine cannot run the
#   SMB server (not root, port 445 taken, no FUSE) or a Linux machine's tool is not built.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source-path=SCRIPTDIR source=concurrent_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/concurrent_lib.sh"
# shellcheck source-path=SCRIPTDIR source=smb_share.sh
source "$(dirname "${BASH_SOURCE[0]}")/smb_share.sh"

work="$(realpath -m "$1")"
share_kind="$2"
machines=()
for machine in "$3" "$4"; do
  if ! tool="$(realpath -e "${machine#*:}" 2>/dev/null)"; then
    # The Windows builds' tests meet the Linux build where the test command builds it first.
    [ "${machine%%:*}" != linux ] || { echo "SKIP: no Linux build at ${machine#*:}" && exit 77; }
    fail "no tool at ${machine#*:}"
  fi
  machines+=("${machine%%:*}:$tool")
done
folders="${5:-100}"
rounds="${6:-6}"
budget="${7:-60}"
unset DISPLAY WAYLAND_DISPLAY

smb_clear_stale "$work"
rm -rf "$work"
mkdir -p "$work/server"
cd "$work"

windows_prefixes=()
cleanup() {
  local p
  for p in "${windows_prefixes[@]}"; do WINEPREFIX="$p" wineserver -k 2>/dev/null || true; done
  [ "$share_kind" = local ] || smb_stop
  [ -z "${place:-}" ] || rm -rf "$place"
}
trap cleanup EXIT

# The share's folder on the server, and where each machine reaches it (share[1], share[2]). The
# mounts lie where every user may go: a Linux machine on the server runs the tool as an ordinary
# user (nobody), as a desktop does (root's runs refuse a way through the mount's folders, which
# any user may change).
declare -a share
case "$share_kind" in
  local) share=([1]="$work/server" [2]="$work/server") ;;
  smb | smb-two-mounts)
    smb_start "$work/smb" "db=$work/server" || exit $?
    place="$(smb_place "$(basename "$work")")" || fail "no folder for the mounts"
    smb_mount "$place/mount1" office1 || exit $?
    share=([1]="$(smb_share_path "$place/mount1")" [2]="$(smb_share_path "$place/mount1")")
    if [ "$share_kind" = smb-two-mounts ]; then
      smb_mount "$place/mount2" office2 || exit $?
      share[2]="$(smb_share_path "$place/mount2")"
    fi
    ;;
  *) fail "unknown share $share_kind" ;;
esac

# Machine $1 (1 or 2) of kind $2 with the tool $3: its prefix, the share as \\fileserver\db and as
# S:, the product registered, its NLB_DR4.ini naming the folders as that machine does; prints the
# command of its quiet run.
machine_paths=('\\fileserver\db\DR4' 'S:\DR4')
set_up_machine() {
  local n="$1" kind="$2" tool="$3" p="$work/machine$1"
  case "$kind" in
    windows)
      windows_prefixes+=("$p")
      (
        export DR4_WINEPREFIX="$p" WINEPREFIX="$p"
        windows_demo_prefix -l "unc/fileserver/db=${share[n]}" -l "s:=${share[n]}"
      ) >&2
      machine_run[n]="env DR4_WINEPREFIX='$p' WINEPREFIX='$p' timeout 120 '$root/scripts/wine-run' '$tool' /quiet </dev/null"
      ;;
    linux)
      if [ "$share_kind" = local ]; then
        fresh_prefix "$p"
        mkdir -p "$p/dosdevices/unc/fileserver"
        ln -s "${share[n]}" "$p/dosdevices/unc/fileserver/db"
        ln -s "${share[n]}" "$p/dosdevices/s:"
        machine_run[n]="env WINEPREFIX='$p' timeout 60 '$tool' --quiet </dev/null"
      else
        mkdir -p "$place/machine$n"
        p="$place/machine$n/prefix"
        machine_run[n]="$(user_desktop "$place/machine$n" "$tool" nobody \
          "unc/fileserver/db=${share[n]}" "s:=${share[n]}") --quiet </dev/null"
      fi
      ;;
    *) fail "unknown machine $kind:$tool" ;;
  esac
  machine_kind[n]="$kind"
  machine_prefix[n]="$p"
}

declare -a machine_run machine_kind machine_prefix
for n in 1 2; do
  set_up_machine "$n" "${machines[$((n - 1))]%%:*}" "${machines[$((n - 1))]#*:}"
done

# The folders on the share's own folder, named as machine 1 names them; machine 2's NLB_DR4.ini
# names the same folders its way.
prefix="${machine_prefix[1]}"
many_install "$folders" "$work/server/DR4" "${machine_paths[0]}"
many_setup_file "${machine_prefix[2]}/$app_rel/NLB_DR4.ini" "${machine_paths[1]}"
many_joined "$work/many-repaired" >"$work/repaired.ini"

# The server's folder changed behind the mount: it shows the old sizes for up to a second.
settle() { [ "$share_kind" = local ] || sleep 1.2; }

# The Windows run (machine $1) with Linux runs (machine $2) inside it; sets run_status and
# records as many_expect_done takes them.
windows_with_linux_inside() {
  local windows="$1" linux="$2" pid n=0 status first="$work/server/DR4/${many_folders[0]}/DRKANYO.INI"
  bash -c "${machine_run[windows]}" >"$work/run1.out" 2>"$work/run1.err" &
  pid=$!
  wait_until 60 bash -c "! cmp -s '$first' '$work/many-original/${many_folders[0]}/DRKANYO.INI' ||
    ! kill -0 $pid 2>/dev/null" || fail "the Windows run did not repair its first folder in 60 s"
  records=("$work/run1.out")
  run_status=(0)
  while kill -0 "$pid" 2>/dev/null; do
    n=$((n + 1))
    status=0
    bash -c "${machine_run[linux]}" >"$work/linux$n.out" 2>"$work/linux$n.err" || status=$?
    records+=("$work/linux$n.out")
    run_status+=("$status")
  done
  status=0
  wait "$pid" || status=$?
  run_status[0]=$status
  linux_runs=$((linux_runs + n))
}

linux_runs=0
started=$SECONDS
for ((round = 1; round <= rounds && (round <= 2 || SECONDS - started < budget); round++)); do
  many_restore
  settle
  case "${machine_kind[1]}:${machine_kind[2]}" in
    windows:windows)
      run_together "${machine_run[1]}" "${machine_run[2]}"
      records=()
      ;;
    windows:linux) windows_with_linux_inside 1 2 ;;
    linux:windows) windows_with_linux_inside 2 1 ;;
    linux:linux)
      if ((round % 2)); then
        run_together "${machine_run[1]}" "${machine_run[2]}"
      else
        run_together "${machine_run[1]}" "sleep 0.$((round / 2 % 4)); ${machine_run[2]}"
      fi
      records=()
      ;;
  esac
  many_expect_done "${records[@]}"
  many_joined "$work/server/DR4" >"$work/joined.ini"
  diff -u <(read_back "$work/repaired.ini") <(read_back "$work/joined.ini") >"$work/diff.txt" ||
    fail "round $round: database settings files do not read back repaired: $(head -n 30 "$work/diff.txt")"
  many_expect_nothing_else
  for p in "${machine_prefix[@]}"; do
    stray="$(find "$p" -name '.*.tmp' -print -quit)"
    [ -z "$stray" ] || fail "round $round: a temporary file was left: $stray"
  done
done
summary="$((round - 1)) rounds of ${machines[0]%%:*} and ${machines[1]%%:*} on $folders folders"
((linux_runs == 0)) || summary+=" ($linux_runs Linux runs inside the Windows runs)"
echo "$summary on a $share_kind share in $((SECONDS - started)) s;" \
  "$many_both_wrote times two runs repaired a folder, $many_found_done times one found it repaired"
echo "PASS: two-machines"
