#!/usr/bin/env bash
# What a file server's faults leave: database folders on a real SMB server on the loopback
# address (smb_share.sh), mounted through smbnetfs and named by UNC path
# (\\fileserver\db\DR4\DBnnn: the prefix's dosdevices/unc/fileserver/db). The Windows build runs
# under Wine as root; the Linux build as an ordinary user (nobody) on a prefix of that user's, as
# on a desktop (root's runs refuse a way through the mount's folders, which any user may change).
# Each case judges the files on the server's own folder.
#   repaired          20 folders repaired (by the Linux build byte for byte), then /check finds
#                     every one repaired; nothing else left in the folders
#   server-killed     the server dies in the middle of a quiet run over 200 folders (amid a rewrite
#                     of the Windows build, which cuts a file short first; once the Linux build
#                     has repaired DB020, as it never cuts a file it grows): the run ends
#                     in bounded time with exit 3 and an error naming a settings file; every folder
#                     recorded repaired holds its repair, every other file is as it was (the one
#                     named may hold its whole repair, whose write landed before the fault, or be
#                     short only if the server died amid its write and never came back for the
#                     original to be put back); the folders after it untouched
#   server-restarted  the same, the server started again 2 s after it died: no file is left short
#   read-only-share   the share is read-only: /quiet and /check both exit 3 naming the first
#                     folder's file, nothing changed
#   unwritable-file   one settings file the share's user may not write (the server acts as an
#                     ordinary user, the file is root's): /quiet and /check both exit 3 naming it,
#                     the folders before it repaired, nothing else changed
#   log               a quiet run and a check log to one file on the share, then four checks at
#                     once: every record lands whole, its lines together and in their order
#   mount-gone        the mount is gone (unc/fileserver/db names a folder that no longer exists):
#                     /quiet and /check both exit 3 naming the first folder's file
#
# Usage: smb_faults.sh windows:TOOL|linux:TOOL WORKDIR CASE
#   Exits 77 where this machine cannot run the SMB server (not root, port 445 taken, no FUSE).
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source-path=SCRIPTDIR source=concurrent_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/concurrent_lib.sh"
# shellcheck source-path=SCRIPTDIR source=smb_share.sh
source "$(dirname "${BASH_SOURCE[0]}")/smb_share.sh"

build="${1%%:*}"
tool="$(realpath -e "${1#*:}")"
work="$(realpath -m "$2")"
case_name="$3"
unset DISPLAY WAYLAND_DISPLAY
smb_clear_stale "$work"
rm -rf "$work"
mkdir -p "$work/server"
cd "$work"

cleanup() {
  [ "$build" != windows ] || wineserver -k 2>/dev/null || true
  smb_stop
  [ -z "${place:-}" ] || rm -rf "$place"
}
trap cleanup EXIT

folders=20
case "$case_name" in
  server-killed | server-restarted) folders=200 ;;
  read-only-share) smb_read_only=(db) ;;
  unwritable-file)
    # The server acts as an ordinary user, who owns the folders but not one file.
    export SMB_UNIX_USER=nobody
    ;;
  repaired | mount-gone | log) ;;
  *) fail "unknown case $case_name" ;;
esac

smb_start "$work/smb" "db=$work/server" || exit $?
case "$build" in
  windows)
    prefix="$work/prefix"
    export DR4_WINEPREFIX="$prefix" WINEPREFIX="$prefix"
    mount="$work/mount"
    smb_mount "$mount" office || exit $?
    windows_demo_prefix -l "unc/fileserver/db=$(smb_share_path "$mount")"
    quiet="timeout 120 '$root/scripts/wine-run' '$tool' /quiet </dev/null"
    check="timeout 120 '$root/scripts/wine-run' '$tool' /check </dev/null"
    log='\\fileserver\db\dr4.log'
    ;;
  linux)
    place="$(smb_place "$(basename "$work")")" || fail "no folder for the desktop"
    prefix="$place/prefix"
    mount="$place/mount"
    smb_mount "$mount" office || exit $?
    desktop="$(user_desktop "$place" "$tool" nobody "unc/fileserver/db=$(smb_share_path "$mount")")"
    quiet="$desktop --quiet </dev/null"
    check="$desktop --check </dev/null"
    log="$(smb_share_path "$mount")/dr4.log"
    ;;
  *) fail "unknown build $build" ;;
esac
many_install "$folders" "$work/server/DR4" '\\fileserver\db\DR4'
if [ "$case_name" = unwritable-file ]; then
  chown -R nobody: "$work/server/DR4"
  chown root: "$work/server/DR4/DB005/DRKANYO.INI"
fi
# The server's folder changed behind the mount, which shows the old sizes for up to a second.
sleep 1.2
snapshot "$work/server" >"$work/before"

# Runs command $1, its record in $work/$2.out; sets status.
run() {
  status=0
  bash -c "$1" >"$work/$2.out" 2>"$work/$2.err" || status=$?
}

# The run's record ($1.out) ended with exit 3 and an error at folder $2 naming its settings file.
expect_error_at() {
  local file="\\\\fileserver\\db\\DR4\\$2\\DRKANYO.INI"
  [ "$status" = 3 ] || fail "$1 exited $status, not 3: $(tail -n 3 "$work/$1.out" "$work/$1.err")"
  # The read's error or the write's, each naming the file.
  grep -F "[$2]${tab}error (エラー): " "$work/$1.out" | cut -f3 | grep -qF "$file" ||
    fail "$1 does not name $file: $(tail -n 3 "$work/$1.out")"
  tail -n 1 "$work/$1.out" | grep -q "^[a-z]*${tab}result${tab}stopped " ||
    fail "$1 does not end as stopped: $(tail -n 1 "$work/$1.out")"
}

# Folder $1's settings file on the server reads back as its repair, or is byte for byte its
# original.
reads_repaired() {
  diff -q <(read_back "$work/many-repaired/$1/DRKANYO.INI") \
    <(read_back "$work/server/DR4/$1/DRKANYO.INI") >/dev/null 2>&1
}
is_original() { cmp -s "$work/many-original/$1/DRKANYO.INI" "$work/server/DR4/$1/DRKANYO.INI"; }

# After a stopped quiet run ($1.out): each folder it recorded repaired holds its repair, every
# other one is as it was; but folder $2 if given, whose write met the fault, may hold its whole
# repair (the write landed and what followed it did not), and may be short if $3 is "short".
expect_record_holds() {
  local name state at_fault="${2:-}" may_be_short="${3:-}"
  for name in "${many_folders[@]}"; do
    state="$(awk -F '\t' -v f="[$name]" '$2 == f { print $3 }' "$work/$1.out")"
    case "$state" in
      repaired*)
        reads_repaired "$name" || fail "$name is recorded repaired but does not read back so"
        ;;
      *)
        is_original "$name" || { [ "$name" = "$at_fault" ] && reads_repaired "$name"; } ||
          [ "$name:$may_be_short" = "$at_fault:short" ] ||
          fail "$name ($state) is not as it was: $(od -c "$work/server/DR4/$name/DRKANYO.INI" | head)"
        ;;
    esac
  done
}

# Kills the server the moment a settings file from DB020 on is seen cut short on the server (the
# Windows profile functions cut a file to nothing and write it again line by line): the server
# dies in the middle of a rewrite, once the run has repaired a tenth of the folders.
kill_amid_rewrite() {
  (cd "$work/server/DR4" && exec /usr/bin/python3 - "$smb_pid" "${many_folders[@]:19}") \
    >"$work/watcher.out" 2>&1 <<'PY'
import os, signal, sys, time
server, names = int(sys.argv[1]), sys.argv[2:]
files = [name + "/DRKANYO.INI" for name in names]
sizes = [os.stat(f).st_size for f in files]
deadline = time.monotonic() + 120
while time.monotonic() < deadline:
    for f, size in zip(files, sizes):
        try:
            now = os.stat(f).st_size
        except FileNotFoundError:
            now = 0
        if now < size // 2:
            os.killpg(server, signal.SIGKILL)
            print("killed the server at %s, %d of %d bytes" % (f, now, size))
            sys.exit(0)
sys.exit("no file was seen cut short")
PY
}

case "$case_name" in
  repaired)
    run "$quiet" quiet
    [ "$status" = 0 ] || fail "the run exited $status: $(tail -n 3 "$work/quiet.out" "$work/quiet.err")"
    run_status=(0)
    many_expect_done "$work/quiet.out"
    if [ "$build" = linux ]; then
      diff -r "$work/many-repaired" "$work/server/DR4" >"$work/diff.txt" ||
        fail "the files differ from their repair: $(head -n 20 "$work/diff.txt")"
    else
      expect_record_holds quiet
    fi
    many_expect_nothing_else
    run "$check" check
    [ "$status" = 0 ] || fail "the check exited $status: $(tail -n 3 "$work/check.out")"
    ;;
  server-killed | server-restarted)
    if [ "$build" = linux ]; then
      bash -c "$quiet" >"$work/quiet.out" 2>"$work/quiet.err" &
      pid=$!
      wait_until 120 reads_repaired DB020 || fail "the run did not repair DB020 within 120 s"
      echo "killed the server once DB020 was repaired" >"$work/watcher.out"
    else
      kill_amid_rewrite &
      watcher=$!
      bash -c "$quiet" >"$work/quiet.out" 2>"$work/quiet.err" &
      pid=$!
      wait "$watcher" || fail "the server was not killed amid a write: $(cat "$work/watcher.out")"
    fi
    killed=$SECONDS
    # Its RPC helper too, and the harness knows the server gone.
    smb_kill_server
    if [ "$case_name" = server-restarted ]; then
      sleep 2
      smb_restart || fail "the server did not start again"
    fi
    status=0
    wait "$pid" || status=$?
    took=$((SECONDS - killed))
    ((took <= 60)) || fail "the run took $took s to end after the server died"
    failed="$(grep -o "^quiet${tab}\[DB[0-9]*\]${tab}error " "$work/quiet.out" | grep -o 'DB[0-9]*')" ||
      fail "the run names no folder's error: $(tail -n 3 "$work/quiet.out" "$work/quiet.err")"
    expect_error_at quiet "$failed"
    if [ "$case_name" = server-restarted ]; then
      expect_record_holds quiet "$failed"
    else
      # The server's folder is read directly: the server is down. Only the Windows profile
      # functions cut a file short as they rewrite it.
      short=""
      [ "$build" != windows ] || short=short
      expect_record_holds quiet "$failed" "$short"
    fi
    echo "$(cat "$work/watcher.out"); the run ended $took s later, at $failed"
    ;;
  read-only-share)
    for mode in check quiet; do
      run "${!mode}" "$mode"
      expect_error_at "$mode" DB001
    done
    diff -u "$work/before" <(snapshot "$work/server") || fail "files on the read-only share changed"
    ;;
  unwritable-file)
    run "$check" check
    expect_error_at check DB005
    diff -u "$work/before" <(snapshot "$work/server") || fail "the check changed files"
    run "$quiet" quiet
    expect_error_at quiet DB005
    expect_record_holds quiet
    for name in DB001 DB002 DB003 DB004; do
      reads_repaired "$name" || fail "$name before the unwritable file was not repaired"
    done
    ;;
  log)
    # A Windows log begins with a byte order mark; the lines are compared without it.
    run "${quiet% </dev/null} --log '$log' </dev/null" quiet
    [ "$status" = 0 ] || fail "the logged run exited $status: $(cat "$work/quiet.err")"
    pids=()
    for n in 1 2 3 4 5; do
      bash -c "${check% </dev/null} --log '$log' </dev/null" >"$work/check$n.out" 2>&1 &
      pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid" || fail "a logged check failed: $(cat "$work"/check*.out)"; done
    sed -e '1s/^\xef\xbb\xbf//' -e 's/\r$//' "$work/server/dr4.log" | cut -f4- >"$work/log.txt"
    # One quiet record of the folders and its result, then five whole check records.
    awk -F '\t' -v folders="$folders" '
      $2 == "result" { if (n != folders) { print "record " r + 1 " has " n " folders"; exit 1 }
                       r++; n = 0; next }
      { if (mode[r] == "") mode[r] = $1; if ($1 != mode[r]) { print "mixed at " NR; exit 1 }; n++ }
      END { if (r != 6) { print r " records"; exit 1 } }' "$work/log.txt" ||
      fail "the log on the share is not six whole records: $(head -c 2000 "$work/log.txt")"
    ;;
  mount-gone)
    smb_unmount "$mount"
    for mode in check quiet; do
      run "${!mode}" "$mode"
      expect_error_at "$mode" DB001
    done
    diff -u "$work/before" <(snapshot "$work/server") || fail "files on the share changed"
    ;;
esac
echo "PASS: smb-faults.$case_name"
