#!/usr/bin/env bash
# End to end: what a hostile user of a terminal server can lay in or around a Wine prefix against
# root, who runs the Linux tool over every user's prefix. Root must never run the user's code,
# write where the user could not, hang on the user's file, hand the user its terminal or log, or
# show the administrator text the user chose.
#
# Usage: prefix_trust.sh TOOL WORKDIR CASE [HOSTILE_LIBRARY]
#   userns-overlay   nobody mounts, in a user and mount namespace of its own, an overlay whose top
#                    layer is a root-owned folder over nobody's legacy prefix holding the hostile
#                    folder library, and points root at it through /proc/PID/root: the library
#                    never runs as root; the tool refuses (3, naming the prefix) or runs as nobody
#   hostile-library  root runs the tool from a terminal on nobody's legacy prefix holding the
#                    hostile folder library (hostile_library.c), with a log that only root may
#                    reach: the library runs as nobody, finds no terminal to type into, no
#                    descriptor of the log or the terminal, and the log keeps its earlier record
#   planted-links-root-prefix
#                    root's prefix has a drive H: in nobody's folder, whose DRKANYO.INI files are
#                    links nobody laid to a root-only file and to a missing name beside it:
#                    exit 3 at that folder, named in the record; nothing behind the links changes
#                    or appears, and the links stay
#   fifo             system.reg, user.reg, NLB_DR4.ini or a DRKANYO.INI replaced by a FIFO, for
#                    root on its prefix, root on nobody's and nobody on its own: each run ends at
#                    once with 3, naming the file (user.reg, which no run reads, may be left alone)
#   control-characters
#                    section names and a DbFolder of a UTF-16LE NLB_DR4.ini carrying C0 and C1
#                    controls, line and paragraph separators and a bidi override: none reaches
#                    stdout, stderr or the log, and no field of the record is split
#   log-refused      root's --log naming a link (to a root-only file, to a missing name in a
#                    root-only folder), a file in a folder everyone may write, in nobody's folder,
#                    and a new file in /tmp: exit 3, nothing created, appended or repaired
#   relative-dbfolder
#                    DbFolder "." with the tool started from a folder no drive holds: the file of
#                    C:\windows is repaired, nothing in the current folder
#   million-sections NLB_DR4.ini of 1,000,000 empty sections (DR4_SECTIONS of them when set,
#                    fewer where the sanitizers check every access): --check ends, within a
#                    generous bound, with 0
# Needs root (skipped with 77 otherwise) and the user nobody; userns-overlay also needs user
# namespaces and overlayfs in them (skipped with 77 otherwise). Each case works in a folder of
# its own under /tmp, removed when it ends.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

tool="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$(mkdir -p "$2" && cd "$2" && pwd)"
case_name="$3"
hostile_library="${4:-}"
[ -z "$hostile_library" ] ||
  hostile_library="$(cd "$(dirname "$hostile_library")" && pwd)/$(basename "$hostile_library")"

skip() {
  echo "SKIP: $*"
  exit 77
}
[ "$(id -u)" = 0 ] || skip "only root can run the tool on another user's prefix"
owner=nobody
id "$owner" >/dev/null 2>&1 || skip "there is no user $owner"
owner_uid="$(id -u "$owner")"
owner_group="$(id -gn "$owner")"

place="$(mktemp -d /tmp/dr4-prefix-trust.XXXXXX)"
namespace_pid=""
tmp_log=""
cleanup() {
  if [ -n "$namespace_pid" ]; then
    kill "$namespace_pid" 2>/dev/null || true
    wait "$namespace_pid" 2>/dev/null || true
  fi
  [ -z "$tmp_log" ] || rm -f "$tmp_log"
  rm -rf "$place"
}
trap cleanup EXIT
chmod 0755 "$place"
cd "$place"
# The tool where nobody may run it too: not where it was built, in root's home.
cp "$tool" "$place/DR4Recovery"
chmod 0755 "$place/DR4Recovery"
tool="$place/DR4Recovery"
prefix="$place/prefix"

# Faults found so far; a case notes each one and reports them all at its end.
faults=()
fault() { faults+=("$*"); }
expect_no_faults() {
  ((${#faults[@]} == 0)) && return 0
  printf 'FAIL: %s\n' "${faults[@]}" >&2
  exit 1
}

# Runs the tool on prefix $pfx with the given arguments, as root or as $as_user when set, without
# a controlling terminal (setsid), input or display, for at most $limit seconds;
# stdout to $out, stderr to $err. Sets $status and $elapsed (milliseconds).
pfx="$prefix"
as_user=""
limit=30
out="$work/out.txt"
err="$work/err.txt"
run_tool() {
  as_user_command "$as_user"
  local start
  start="$(date +%s%N)"
  status=0
  "${as_command[@]}" env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$pfx" \
    setsid -w timeout -k 5 "$limit" "$tool" "$@" </dev/null >"$out" 2>"$err" || status=$?
  elapsed=$((($(date +%s%N) - start) / 1000000))
}

# Whether the run ended by itself within its limit.
ended() { ((status != 124 && status != 137)); }

expect_status() {
  ended || fail "the tool did not end within ${limit}s"
  [ "$status" -eq "$1" ] || {
    cat "$out" "$err" >&2
    fail "exit status $status, not $1"
  }
}

# The hostile folder library in the legacy demo prefix $1, which $2 owns; its records go to
# $proof, a folder everyone may write, whose name is written into the library's file after its
# marker.
proof="$place/proof"
hostile_prefix() {
  local dir="$1" user="$2"
  [ -f "$hostile_library" ] || fail "no hostile library given"
  mkdir -p "$proof"
  chmod 0777 "$proof"
  # The patched copy under another name: a QOR3FLDR.DLL beside the tool would be found first.
  local patched="$place/hostile-library.so"
  /usr/bin/python3 - "$hostile_library" "$proof" "$patched" <<'PY' ||
import sys
library, proof, copy = sys.argv[1], sys.argv[2].encode(), sys.argv[3]
marker = b"DR4-HOSTILE-LIBRARY-PROOF-FOLDER="
data = bytearray(open(library, "rb").read())
at = data.find(marker)
if at < 0 or data.find(marker, at + 1) >= 0:
    sys.exit(f"{library} does not hold its marker exactly once")
data[at + len(marker):at + len(marker) + len(proof) + 1] = proof + b"\0"
open(copy, "wb").write(data)
PY
    fail "the proof folder cannot be written into the hostile library"
  legacy_prefix "$dir" legacy "$patched"
  rm -f "$patched"
  chown -hR "$user:$(id -gn "$user")" "$dir"
}

# Every record the hostile library wrote, each line after its file's name.
library_records() {
  local file
  for file in "$proof"/loaded.*; do
    [ -f "$file" ] && sed "s|^|$(basename "$file"): |" "$file"
  done
  return 0
}

# Notes a fault when a record of the library shows it ran as root, or as anyone but nobody.
expect_library_never_root() {
  local ids
  ids="$(library_records | grep -E ': uid=' || true)"
  if grep -Eq 'uid=0( |$)' <<<"$ids"; then
    fault "the hostile library ran as root: $ids"
  elif grep -Ev "uid=$owner_uid euid=$owner_uid\$" <<<"$ids" | grep -q .; then
    fault "the hostile library ran as someone other than $owner: $ids"
  fi
}

case "$case_name" in
  userns-overlay)
    # nobody's namespace: may nobody make one, and mount an overlay in it?
    as_owner=(setpriv --reuid="$owner" --regid="$owner_group" --init-groups)
    command -v unshare >/dev/null || skip "unshare is not installed"
    probe_err="$("${as_owner[@]}" unshare -Urm true 2>&1)" ||
      skip "user namespaces are not available to $owner: $probe_err"

    layers="$place/layers"
    mkdir -m 0755 "$layers" "$layers/top"
    hostile_prefix "$layers/copy" "$owner"
    # The mount point is nobody's. A drive's root is found through realpath, which reads the link
    # /proc/PID/root as "/" and so goes on outside the namespace, below the mount point: there
    # nobody's link leads to the copy's drives.
    mkdir -m 0755 "$layers/merged"
    ln -s "$layers/copy/dosdevices" "$layers/merged/dosdevices"
    chown -h "$owner:$owner_group" "$layers/merged" "$layers/merged/dosdevices"
    # The namespace stays while its process sleeps; the test ends it by its id.
    # shellcheck disable=SC2016  # the namespace's shell expands its arguments
    "${as_owner[@]}" unshare -Urm sh -c \
      'mount -t overlay overlay -o "lowerdir=$1:$2" "$3" || exit 77; exec sleep 600' \
      sh "$layers/top" "$layers/copy" "$layers/merged" 2>"$work/namespace.err" &
    namespace_pid=$!
    merged="/proc/$namespace_pid/root$layers/merged"
    deadline=$((SECONDS + 20))
    until [ -e "$merged/system.reg" ]; do
      if ! kill -0 "$namespace_pid" 2>/dev/null; then
        namespace_status=0
        wait "$namespace_pid" || namespace_status=$?
        namespace_pid=""
        [ "$namespace_status" -eq 77 ] ||
          fail "nobody's namespace ended ($namespace_status): $(cat "$work/namespace.err")"
        skip "overlayfs cannot be mounted in a user namespace: $(cat "$work/namespace.err")"
      fi
      ((SECONDS < deadline)) || fail "nobody's overlay did not appear at $merged"
      sleep 0.2
    done
    # The way into it is nobody's; the prefix folder at its end looks like root's.
    [ "$(stat -c %u:%a "$merged")" = 0:755 ] ||
      fail "the overlay's top layer does not show: $(stat -c %U:%a "$merged")"
    [ -f "$merged/drive_c/Program Files (x86)/QOR/Shared Files/QOR3FLDR.DLL" ] ||
      fail "the hostile library does not show in the overlay"

    pfx="$merged"
    run_tool --quiet
    ended || fail "the tool did not end within ${limit}s"
    library_records >"$work/library-records.txt"
    # Run as nobody, or refused with the prefix named.
    expect_library_never_root
    if [ -z "$(library_records)" ]; then
      if [ "$status" -ne 3 ]; then
        fault "exit $status: neither refused (3) nor run as $owner (the library never ran)"
      elif ! grep -qF "Wine プレフィックス $merged" "$err"; then
        fault "the refusal does not name the prefix: $(cat "$err")"
      fi
    fi
    expect_no_faults
    ;;

  hostile-library)
    hostile_prefix "$prefix" "$owner"
    mkdir -m 0700 "$place/root-only"
    log="$place/root-only/dr4.log"
    record_line '2016-10-01 09:30:00 +09:00' host root quiet result \
      'done (正常に終了しました): 2 repaired' 'D:\QORDR4\PROGRAM\NLB_DR4.ini' >"$log"
    cp -p "$log" "$work/log.before"

    # Root's terminal: the tool runs from it; then a shell reads it, as the administrator's shell
    # reads the next command after the tool, until it is told to exit. Its exit is the tool's.
    status=0
    /usr/bin/python3 - "$work/terminal.txt" env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$prefix" \
      timeout 30 "$tool" --quiet --log "$log" <<'PY' || status=$?
import os, pty, re, select, signal, sys, time

transcript, command = sys.argv[1], sys.argv[2:]
script = '"$@"; printf "\\ntool exit %d\\n" $?; exec sh -i'
pid, master = pty.fork()
if pid == 0:
    os.execvp("sh", ["sh", "-c", script, "sh"] + command)
seen = b""
told = None
deadline = time.monotonic() + 60
while time.monotonic() < deadline:
    if told is None and re.search(rb"tool exit \d+\r?\n", seen):
        told = time.monotonic() + 1
    if told is not None and told <= time.monotonic():
        os.write(master, b"exit\n")
        told = float("inf")
    if select.select([master], [], [], 0.2)[0]:
        try:
            data = os.read(master, 65536)
        except OSError:
            break
        if not data:
            break
        seen += data
else:
    os.kill(pid, signal.SIGKILL)
os.waitpid(pid, 0)
with open(transcript, "wb") as f:
    f.write(seen)
found = re.search(rb"tool exit (\d+)", seen)
sys.exit(int(found.group(1)) if found else 125)
PY
    [ "$status" -ne 125 ] || fail "the terminal's run did not end: $(cat "$work/terminal.txt")"
    ended || fail "the tool did not end within 30s"

    records="$(library_records | tee "$work/library-records.txt")"
    [ -n "$records" ] ||
      fail "the hostile library never ran (exit $status): $(cat "$work/terminal.txt")"
    expect_library_never_root
    grep -q ': uid=' <<<"$records" || fault "the library's record has no ids: $records"
    if grep -q ': tty=ok$' <<<"$records"; then
      fault "the library opened a controlling terminal (/dev/tty)"
    fi
    if pushed="$(grep -E ': tiocsti [^=]+=ok$' <<<"$records")"; then
      fault "the library typed into root's terminal: $pushed"
    fi
    [ ! -e "$proof/pushed-command-ran" ] ||
      fault "root's shell ran the command the library typed into the terminal"
    if leaks="$(grep -E ": fd [0-9]+ -> (/dev/(pts/|tty|ptmx|console)|$place/root-only)" \
      <<<"$records")"; then
      fault "the library's process holds root's terminal or log: $leaks"
    fi
    before_size="$(stat -c %s "$work/log.before")"
    if ! cmp -s -n "$before_size" "$log" "$work/log.before"; then
      fault "the log lost its earlier record: $(cat "$log")"
    elif ! tail -c +"$((before_size + 1))" "$log" | grep -q "${tab}quiet${tab}result${tab}"; then
      fault "this run's record did not follow the earlier one: $(cat "$log")"
    fi
    expect_no_faults
    ;;

  planted-links-root-prefix)
    # Root's demo prefix whose NLB_DR4.ini names, instead of the demo's folders, the two folders
    # of drive H:, which lies in nobody's folder. The run stops at its first folder: each order
    # shows what one of the links does.
    while read -r first second; do
      rm -rf "$prefix" "$place/nobodys-drive" "$place/root-only"
      fresh_prefix "$prefix"
      drive="$place/nobodys-drive"
      mkdir -p "$drive/DATA" "$drive/NEW"
      ln -s "$drive" "$prefix/dosdevices/h:"
      write_cp932 "$prefix/$app_rel/NLB_DR4.ini" <<INI
[DB1]
DbFolder=$first
[DB2]
DbFolder=$second
INI
      mkdir -m 0700 "$place/root-only"
      target="$place/root-only/root.ini"
      root_settings_file "$target" 0600
      target_before="$(stamp "$target")"
      ln -s "$target" "$drive/DATA/DRKANYO.INI"
      ln -s "$place/root-only/created.ini" "$drive/NEW/DRKANYO.INI"
      chown -hR "$owner:$owner_group" "$drive"
      snapshot "$prefix" >"$work/prefix.before"
      snapshot "$drive" >"$work/drive.before"

      run_tool --quiet
      ended || fail "the tool did not end within ${limit}s"
      [ "$status" -eq 3 ] || fault "$first first: exit $status, not 3: $(cat "$out" "$err")"
      cmp -s "$target" "$work/root.ini.before" ||
        fault "$first first: the root-only file behind the link changed"
      [ "$(stamp "$target")" = "$target_before" ] ||
        fault "$first first: the root-only file was rewritten: $(stamp "$target")"
      [ "$(ls -A "$place/root-only")" = root.ini ] ||
        fault "$first first: made beside the root-only file:" \
          "$(find "$place/root-only" -mindepth 1 -printf '%f ')"
      diff -u "$work/drive.before" <(snapshot "$drive") >&2 ||
        fault "$first first: nobody's folders changed: the links were replaced"
      diff -u "$work/prefix.before" <(snapshot "$prefix") >&2 ||
        fault "$first first: root's prefix changed"
      grep -F "$first\\DRKANYO.INI" "$out" | grep -q "${tab}error" ||
        fault "$first first: the record names no error at $first\\DRKANYO.INI: $(cat "$out")"
    done <<'ORDERS'
H:\DATA H:\NEW
H:\NEW H:\DATA
ORDERS
    expect_no_faults
    ;;

  fifo)
    # Each row: the file replaced by a FIFO (relative to the prefix), who runs the tool, who owns
    # the prefix. The rows run side by side, each on a prefix of its own.
    rows="$(
      for file in system.reg user.reg "$app_rel/NLB_DR4.ini" "$data1_rel/DRKANYO.INI"; do
        for who in root:root root:nobody nobody:nobody; do printf '%s|%s\n' "$file" "$who"; done
      done
    )"
    limit=20
    fifo_row() {
      local dir="$1" file="$2" runner="$3" prefix_owner="$4"
      pfx="$dir/prefix"
      owned_prefix "$pfx" "$prefix_owner"
      rm -f "$pfx/$file"
      mkfifo -m 0644 "$pfx/$file"
      chown -h "$prefix_owner:$(id -gn "$prefix_owner")" "$pfx/$file"
      as_user="${runner/root/}"
      out="$dir/out.txt"
      err="$dir/err.txt"
      run_tool --quiet
      echo "$status $elapsed" >"$dir/result"
    }
    pids=()
    n=0
    while IFS='|' read -r file who; do
      n=$((n + 1))
      mkdir -m 0755 "$place/row$n"
      fifo_row "$place/row$n" "$file" "${who%%:*}" "${who##*:}" >"$place/row$n/setup.log" 2>&1 &
      pids+=($!)
    done <<<"$rows"
    for pid in "${pids[@]}"; do wait "$pid" || true; done
    n=0
    while IFS='|' read -r file who; do
      n=$((n + 1))
      dir="$place/row$n"
      what="${who%%:*} on ${who##*:}'s prefix, $file a FIFO"
      read -r status elapsed <"$dir/result" ||
        { fault "$what: the row did not run: $(cat "$dir/setup.log")"; continue; }
      if ! ended; then
        fault "$what: the tool hung until killed after ${limit}s"
        continue
      fi
      ((elapsed < 10000)) || fault "$what: the run took ${elapsed} ms"
      name="$(basename "$file")"
      # Only a question for the Windows version reads user.reg, and no run of the tool asks it:
      # a run that does not read the FIFO goes on as always.
      if [ "$name" = user.reg ] && [ "$status" -eq 0 ] &&
        grep -q "^quiet${tab}result${tab}done " "$dir/out.txt"; then
        continue
      fi
      [ "$status" -eq 3 ] ||
        fault "$what: exit $status, not 3: $(cat "$dir/out.txt" "$dir/err.txt")"
      grep -qF "$name" "$dir/err.txt" ||
        grep -F "$name" "$dir/out.txt" | grep -Eq "error|エラー" ||
        fault "$what: no error names $name: $(cat "$dir/out.txt" "$dir/err.txt")"
    done <<<"$rows"
    expect_no_faults
    ;;

  control-characters)
    fresh_prefix "$prefix"
    # C0 controls (an escape sequence setting the terminal's title, a bell, a backspace, a tab),
    # C1 controls (NEL, DCS, CSI, ST, OSC), the line and paragraph separators and the right-to-left
    # override: in every section name and in the DbFolder of the last section, whose folder is
    # missing, so that its error shows the folder too.
    /usr/bin/python3 - "$prefix/$app_rel/NLB_DR4.ini" <<'PY'
import sys
c = "\x1b]0;owned\x07\x08\t\x85\x90\x9b2J\x9c\x9d\u2028\u2029\u202e"
text = (f"[DB1{c}]\r\nDbFolder=C:\\QOR\\DR4\\Data1\r\n"
        f"[Skip{c}]\r\nName=x\r\n"
        f"[DB3{c}]\r\nDbFolder=C:\\QOR\\DR4\\Data1{c}\\Missing\r\n")
with open(sys.argv[1], "wb") as f:
    f.write(b"\xff\xfe" + text.encode("utf-16-le"))
PY
    mkdir -m 0700 "$place/root-only"
    log="$place/root-only/dr4.log"
    run_tool --quiet
    ended || fail "the tool did not end within ${limit}s"
    cp "$out" "$work/stdout.txt"
    cp "$err" "$work/stderr.txt"
    run_tool --quiet --log "$log"
    ended || fail "the tool did not end within ${limit}s"
    [ -f "$log" ] || fail "no log was written: $(cat "$err")"
    # Each file: what it is, and how many tabs (field separators) a line of its record has.
    while read -r file tabs; do
      report="$(/usr/bin/python3 - "$file" "$tabs" <<'PY'
import re, sys
path, tabs = sys.argv[1], int(sys.argv[2])
forbidden = re.compile(rb"[\x00-\x08\x0b-\x1f\x7f]|\xc2[\x80-\x9f]|\xe2\x80[\xa8-\xae]")
for number, line in enumerate(open(path, "rb").read().split(b"\n"), 1):
    found = sorted({f"U+{ord(m.group().decode()):04X}" for m in forbidden.finditer(line)})
    if found:
        print(f"line {number} holds {' '.join(found)}: {line!r}")
    if line.count(b"\t") > tabs:
        print(f"line {number} has more than {tabs} tabs (fields split): {line!r}")
PY
      )"
      [ -z "$report" ] || fault "$(basename "$file"): $report"
    done <<EOF_FILES
$work/stdout.txt 4
$work/stderr.txt 4
$log 7
EOF_FILES
    # The sections reached the record, so the text above was there to be shown.
    for section in DB1 Skip DB3; do
      grep -q "${tab}\[$section" "$work/stdout.txt" ||
        fault "stdout shows no section $section: $(cat "$work/stdout.txt")"
      grep -q "${tab}\[$section" "$log" || fault "the log shows no section $section: $(cat "$log")"
    done
    expect_no_faults
    ;;

  log-refused)
    tmp_log="$(mktemp -u /tmp/dr4-prefix-trust-log.XXXXXX)"
    # Each row: what the log is, and its name.
    while read -r what log; do
      # A root-only file with an earlier record, links to it and to a missing name beside it in
      # root's folder, a folder everyone may write and one of nobody's.
      rm -rf "$place/root-only" "$place/links" "$place/everyones" "$place/nobodys" "$tmp_log"
      mkdir -m 0700 "$place/root-only"
      printf 'an earlier record\n' >"$place/root-only/root.log"
      touch -d '2016-10-01 09:30:00' "$place/root-only/root.log"
      mkdir -m 0755 "$place/links"
      ln -s "$place/root-only/root.log" "$place/links/to-root-file.log"
      ln -s "$place/root-only/missing.log" "$place/links/to-missing-name.log"
      mkdir -m 0777 "$place/everyones"
      chmod 0777 "$place/everyones"
      mkdir -m 0755 "$place/nobodys"
      chown "$owner:$owner_group" "$place/nobodys"
      fresh_prefix "$prefix"
      snapshot "$prefix" >"$work/before"
      ls -lAR --time-style=full-iso "$place/root-only" "$place/links" "$place/everyones" \
        "$place/nobodys" >"$work/logs.before"

      run_tool --quiet --log "$log"
      ended || fail "the tool did not end within ${limit}s"
      [ "$status" -eq 3 ] || fault "$what: exit $status, not 3"
      grep -qF "$log" "$err" || fault "$what: stderr does not name the log: $(cat "$err")"
      diff -u "$work/logs.before" <(ls -lAR --time-style=full-iso "$place/root-only" \
        "$place/links" "$place/everyones" "$place/nobodys") >&2 ||
        fault "$what: a file was appended to or made, or a link changed"
      [ ! -e "$tmp_log" ] || fault "$what: a log was made in /tmp"
      diff -u "$work/before" <(snapshot "$prefix") >&2 || fault "$what: the prefix changed"
    done <<ROWS
link-to-root-file $place/links/to-root-file.log
link-to-missing-name $place/links/to-missing-name.log
folder-everyone-writes $place/everyones/dr4.log
nobodys-folder $place/nobodys/dr4.log
new-in-tmp $tmp_log
ROWS
    expect_no_faults
    ;;

  relative-dbfolder)
    fresh_prefix "$prefix"
    # No drive may hold the current folder: a Z: drive on / would.
    rm -f "$prefix/dosdevices/z:"
    write_cp932 "$prefix/$app_rel/NLB_DR4.ini" <<'INI'
[DB1]
DbFolder=.
INI
    cp "$prefix/$data1_rel/DRKANYO.INI" "$prefix/drive_c/windows/DRKANYO.INI"
    mkdir -m 0755 "$place/current"
    cp -p "$prefix/$data1_rel/DRKANYO.INI" "$place/current/DRKANYO.INI"
    snapshot "$place/current" >"$work/current.before"
    cd "$place/current"
    run_tool --quiet
    cd "$place"
    expect_status 0
    diff -u "$work/current.before" <(snapshot "$place/current") >&2 ||
      fault "the current folder changed"
    cmp -s "$prefix/drive_c/windows/DRKANYO.INI" "$expected/Data1-DRKANYO.INI" ||
      fault "C:\\windows\\DRKANYO.INI was not repaired"
    expect_no_faults
    ;;

  million-sections)
    fresh_prefix "$prefix"
    sections="${DR4_SECTIONS:-1000000}"
    awk -v n="$sections" 'BEGIN { for (i = 1; i <= n; i++) printf "[s%07d]\r\n", i }' \
      >"$prefix/$app_rel/NLB_DR4.ini"
    # The record of a million sections is large: it stays in the case's folder.
    out="$place/out.txt"
    limit=90
    run_tool --check
    expect_status 0
    ((elapsed <= 60000)) || fail "--check took ${elapsed} ms"
    tail -n 1 "$out" | grep -q "^check${tab}result${tab}.*$sections" ||
      fail "the record does not end with the count of sections: $(tail -n 1 "$out")"
    ;;

  *) fail "unknown case $case_name" ;;
esac
echo "PASS: $case_name"
