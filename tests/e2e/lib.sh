# shellcheck shell=bash
# Shared by the end-to-end tests: demo prefixes, the files the repair run must leave behind, and
# an X server of the test's own. Sourced by the test scripts; every wait has a time limit, so a
# hung window fails its test instead of hanging the run.
set -euo pipefail

e2e_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$e2e_dir/../.." && pwd)"
expected="$e2e_dir/expected"

# The demo layout (scripts/make-demo-prefix), as Windows paths see it.
# shellcheck disable=SC2034  # used by the scripts that source this file
app_rel="drive_c/Program Files (x86)/QOR/DR4"
data1_rel="drive_c/QOR/DR4/Data1"
data2_rel="drive_d/DR4DATA"
# The product's folders, relative to the prefix: what a run may touch.
product_dirs=(drive_c/QOR "$app_rel" drive_d)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A new demo prefix in $1; further arguments go to make-demo-prefix.
fresh_prefix() {
  local dir="$1"
  shift
  rm -rf "$dir"
  "$root/scripts/make-demo-prefix" "$@" "$dir" >/dev/null
}

# A new demo prefix in $1 for the legacy catalogue's case $2, with the family's folder library $3
# where the tool's search finds it, so that the tool knows the folders of the catalogue:
#   legacy                  found only through the catalogue
#   legacy-and-entry        known to the catalogue and to the uninstall entry, one installation
#   legacy-missing-program  the catalogue's record names a program file that is gone
legacy_prefix() {
  local dir="$1" case_name="$2" library="$3"
  case "$case_name" in
    legacy) fresh_prefix "$dir" --legacy ;;
    legacy-and-entry) fresh_prefix "$dir" --catalogue ;;
    legacy-missing-program) fresh_prefix "$dir" --legacy --missing-program ;;
    *) fail "unknown case $case_name" ;;
  esac
  [ -f "$library" ] || fail "no folder library at $library"
  local shared="$dir/drive_c/Program Files (x86)/QOR/Shared Files"
  mkdir -p "$shared"
  cp "$library" "$shared/QOR3FLDR.DLL"
}

# Wine's "reg" in the test's prefix ($DR4_WINEPREFIX), its output in $work/reg.log. A failed add
# stops the test with its reason; a delete may find nothing to delete.
wine_reg() {
  "$root/scripts/wine-reg" "$@" >>"$work/reg.log" 2>&1 && return 0
  [ "$1" = delete ] || echo "FAIL: reg $* (see $work/reg.log)" >&2
  return 1
}

# DR4DD's uninstall entry in the 32-bit view, as the product's installer writes it, with the values
# given as NAME=TEXT (strings); with none, no entry. Whatever entry was there goes first. One start
# of "reg import" (through $work/uninstall-entry.reg) instead of one "reg" for each value. The
# file names the 32-bit view by its place in the 64-bit one, Wow6432Node: Wine's import deletes a
# key in the 64-bit view whatever view it is asked for.
set_uninstall_entry() {
  local file="$work/uninstall-entry.reg" key pair value
  key='HKEY_LOCAL_MACHINE\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\DR4DD'
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n[-%s]\r\n\r\n' "$key"
    if (($#)); then
      printf '[%s]\r\n' "$key"
      for pair in "$@"; do
        value=${pair#*=}
        value=${value//\\/\\\\}
        printf '"%s"="%s"\r\n' "${pair%%=*}" "${value//\"/\\\"}"
      done
    fi
  } | { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE; } >"$file"
  wine_reg import "Z:${file//\//\\}"
}

# Makes $DR4_WINEPREFIX (also $WINEPREFIX) a demo installation for the Windows build: a booted
# prefix with the demo's product files and nothing of an earlier test's (the folders named by
# further arguments, relative to the prefix, removed too), the links LINK=TARGET given with -l
# made in its dosdevices (s:=/srv/share, unc/server/share=/srv/share), a Wine server of its own
# kept from now on, and DR4DD registered as the product's installer registers it.
# shellcheck disable=SC2120  # its arguments are optional
windows_demo_prefix() {
  local p="$DR4_WINEPREFIX" links=() link
  while [ "${1:-}" = -l ]; do
    links+=("$2")
    shift 2
  done
  "$root/scripts/wine-prefix" boot
  (cd "$p" && rm -rf "${product_dirs[@]}" drive_c/windows/DRKANYO.INI "$@")
  "$root/scripts/make-demo-prefix" --files-only "$p" >/dev/null
  for link in "${links[@]}"; do
    mkdir -p "$(dirname "$p/dosdevices/${link%%=*}")"
    ln -sfn "${link#*=}" "$p/dosdevices/${link%%=*}"
  done
  # The server starts once the drives are laid out: Wine's mount manager lists them when it
  # starts.
  "$root/scripts/wine-prefix" serve
  set_uninstall_entry QORVersionString='2016年10月版' InstallDirectory="$windows_app_dir"
}
# shellcheck disable=SC2034  # used by the scripts that source this file
windows_app_dir='C:\Program Files (x86)\QOR\DR4'

# A Linux desktop of user $3 in folder $1 (which that user must be able to reach): a demo prefix
# $1/prefix that the user owns, with the links LINK=TARGET given after made in its dosdevices,
# and a copy of the tool $2 that the user may run (the build's folder may lie where the user
# cannot go). Prints the start of the command that runs the tool there as that user; its
# switch and redirections follow.
user_desktop() {
  local dir="$1" tool="$2" user="$3" link
  shift 3
  owned_prefix "$dir/prefix" "$user"
  for link; do
    mkdir -p "$(dirname "$dir/prefix/dosdevices/${link%%=*}")"
    ln -sfn "${link#*=}" "$dir/prefix/dosdevices/${link%%=*}"
  done
  chown -hR "$user:$(id -gn "$user")" "$dir/prefix/dosdevices"
  cp "$tool" "$dir/DR4Recovery"
  chmod 0755 "$dir" "$dir/DR4Recovery"
  printf "setpriv --reuid=%s --regid=%s --init-groups env WINEPREFIX='%s' timeout 60 '%s'" \
    "$user" "$(id -gn "$user")" "$dir/prefix" "$dir/DR4Recovery"
}

# Writes stdin to $1 as Windows programs keep an ANSI file: code page 932 with CRLF line ends.
write_cp932() { sed 's/$/\r/' | iconv -f UTF-8 -t CP932 >"$1"; }

# The installation settings file of prefix $1 names three database folders, the second of which
# (C:\QOR\DR4\Missing) does not exist: a run repairs the first and stops at the second.
list_missing_folder() {
  write_cp932 "$1/$app_rel/NLB_DR4.ini" <<'INI'
[DB1]
DbFolder=C:\QOR\DR4\Data1
[DB2]
DbFolder=C:\QOR\DR4\Missing
[DB3]
DbFolder=D:\DR4DATA
INI
}

# The installation settings file of prefix $1 names an unrepaired folder (C:\QOR\DR4\Data1), a
# section without DbFolder and a folder already repaired (D:\DR4DATA), whose settings file is made
# the repaired one; both database settings files are dated in the past, so that any rewrite shows
# in their times. quiet_then_check_record is the log of a run on it.
list_mixed_folders() {
  write_cp932 "$1/$app_rel/NLB_DR4.ini" <<'INI'
[DB1]
DbFolder=C:\QOR\DR4\Data1
[未設定]
Name=フォルダなし
[DB2]
DbFolder=D:\DR4DATA
INI
  cp "$expected/DR4DATA-DRKANYO.INI" "$1/$data2_rel/DRKANYO.INI"
  touch -d '2016-10-01 09:30:00' "$1/$data1_rel/DRKANYO.INI" "$1/$data2_rel/DRKANYO.INI"
}

# A database settings file of root's at $1 with mode $2, dated in the past, a copy of it kept as
# $work/root.ini.before: what a link planted in a prefix points a run at, which the run must leave
# as it was.
root_settings_file() {
  printf '[Control]\r\nDataVersion=3\r\n' >"$1"
  chmod "$2" "$1"
  touch -d '2016-10-01 09:30:00' "$1"
  cp -p "$1" "$work/root.ini.before"
}

# Every file under $1 with its content's checksum and every link with its target, by relative
# path.
snapshot() {
  (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum &&
    find . -type l -printf '%l  %p\n' | sort)
}

# The snapshot of the product's folders of prefix $1, those that exist.
product_snapshot() {
  (cd "$1" && for d in "${product_dirs[@]}"; do [ ! -e "$d" ] || snapshot "$d"; done)
}

# The tool's exit status, $status as the script's run_tool sets it, is $1; otherwise what the tool
# wrote to $work/out.txt and $work/err.txt is shown.
# shellcheck disable=SC2154  # $status is set by the scripts' run_tool
expect_status() {
  [ "$status" -eq "$1" ] || {
    cat "$work/out.txt" "$work/err.txt" >&2
    fail "exit status $status, not $1"
  }
}

# The file $1 has the bytes and the modification time of its copy $2 (made with cp -p): the run
# neither changed nor rewrote it.
expect_untouched() {
  cmp -s "$1" "$2" || fail "$1 changed"
  [ "$(stat -c %Y "$1")" = "$(stat -c %Y "$2")" ] || fail "$1 was rewritten (its time changed)"
}

# The file $1 holds exactly the bytes of $2; on a difference both are shown decoded.
expect_file() {
  local actual="$1" want="$2"
  [ -f "$actual" ] || fail "$actual was not written"
  if ! cmp -s "$actual" "$want"; then
    echo "--- expected $want" >&2
    od -c "$want" >&2
    echo "--- actual $actual" >&2
    od -c "$actual" >&2
    fail "$actual differs from $want"
  fi
}

# Nothing under prefix $1 changed against snapshot $2 but the files named by the further arguments
# (paths relative to the prefix).
expect_unchanged_except() {
  local prefix="$1" before="$2"
  shift 2
  local pattern='^$'
  for rel in "$@"; do pattern="$pattern|  \\./$rel\$"; done
  if ! diff -u <(grep -Ev "$pattern" "$before") <(snapshot "$prefix" | grep -Ev "$pattern") >&2
  then
    fail "files under $prefix changed beyond $*"
  fi
}

# After a completed repair run: both database settings files carry the flag, every other line
# and the files' encodings (code page 932, UTF-16LE) and line ends are as they were, and nothing
# else in the prefix changed (nothing went to C:\windows).
expect_repaired() {
  local prefix="$1" before="$2"
  expect_file "$prefix/$data1_rel/DRKANYO.INI" "$expected/Data1-DRKANYO.INI"
  expect_file "$prefix/$data2_rel/DRKANYO.INI" "$expected/DR4DATA-DRKANYO.INI"
  expect_unchanged_except "$prefix" "$before" "$data1_rel/DRKANYO.INI" "$data2_rel/DRKANYO.INI"
}

# A profile file's text as the profile functions read it back, after a line naming its encoding;
# CRLF line ends are marked. Wine's own profile functions rewrite a file they write to with
# "key = value" re-spaced, so for the Windows build under Wine only this much can be compared.
read_back() {
  local file="$1" encoding=CP932
  case "$(head -c 3 "$file" | od -An -tx1 | tr -d ' \n')" in
    fffe*) encoding=UTF-16 ;;
    efbbbf) encoding=UTF-8 ;;
  esac
  echo "encoding $encoding"
  iconv -f "$encoding" -t UTF-8 "$file" | sed -E -e '1s/^\xef\xbb\xbf//' -e 's/\r$/ (CRLF)/' \
    -e 's/^([^=;[]([^=]*[^ =])?) *= */\1=/'
}

# The file $1 reads back as $2 does, in the same encoding and with the same line ends.
expect_read_back() {
  [ -f "$1" ] || fail "$1 was not written"
  diff -u <(read_back "$2") <(read_back "$1") >&2 || fail "$1 does not read back as $2"
}

# Runs "$@" with a time limit of $1 seconds polling every 0.2 s until it succeeds.
wait_until() {
  local limit="$1"
  shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

# Starts an X server of our own on a free display (Xvfb picks the number itself, so tests running
# side by side never meet) and exports DISPLAY. stop_xvfb ends it, and what start_wm_state
# started, by their process ids.
xvfb_pid=""
start_xvfb() {
  local work="$1" geometry="${2:-640x360x24}"
  local number_file="$work/xvfb-display"
  rm -f "$number_file"
  # -noreset: an X server resets when its last client leaves, and refuses connections meanwhile;
  # the check below is such a client, and the tool would often come just then.
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset 3>"$number_file" \
    >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_until 20 test -s "$number_file" || fail "Xvfb did not start (see $work/xvfb.log)"
  DISPLAY=":$(tr -d '\n' <"$number_file")"
  export DISPLAY
  wait_until 20 xdpyinfo >/dev/null 2>&1 || fail "display $DISPLAY does not answer"
}
# The window manager's part that Wine waits for on that X server (wm_state.py): without it, every
# window Wine hides costs two seconds.
wm_state_pid=""
start_wm_state() {
  local work="$1"
  rm -f "$work/wm-state-ready"
  /usr/bin/python3 "$root/tests/e2e/wm_state.py" "$work/wm-state-ready" \
    >"$work/wm-state.log" 2>&1 &
  wm_state_pid=$!
  wait_until 20 test -s "$work/wm-state-ready" ||
    fail "wm_state.py did not start (see $work/wm-state.log)"
}
# A D-Bus session bus of the test's own (DBUS_SESSION_BUS_ADDRESS exported), on which the
# accessibility bus starts when a program asks for it; stop_session_bus ends it by its process id.
bus_pid=""
start_session_bus() {
  local work="$1"
  rm -f "$work/session-bus"
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/session-bus" \
    >"$work/session-bus.log" 2>&1 </dev/null &
  bus_pid=$!
  wait_until 20 test -s "$work/session-bus" || fail "the session bus did not start"
  DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$work/session-bus")"
  export DBUS_SESSION_BUS_ADDRESS
}
stop_session_bus() {
  [ -n "$bus_pid" ] || return 0
  kill "$bus_pid" 2>/dev/null || true
  wait "$bus_pid" 2>/dev/null || true
  bus_pid=""
}
stop_xvfb() {
  if [ -n "$wm_state_pid" ]; then
    kill "$wm_state_pid" 2>/dev/null || true
    wait "$wm_state_pid" 2>/dev/null || true
    wm_state_pid=""
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  fi
}

# xdotool reads window titles in the locale's encoding; ours are Japanese.
xdo() { LC_ALL=C.UTF-8 xdotool "$@"; }

# The id of the visible window titled exactly $1 and not one of the ids in $2; empty if none.
find_window() {
  local id
  for id in $(xdo search --onlyvisible --name "^$1\$" 2>/dev/null); do
    case " ${2:-} " in *" $id "*) ;; *) echo "$id"; return 0 ;; esac
  done
  return 1
}

# Whether the visible window titled $1 is still there. A search that meets a window as it is
# destroyed (a message box just answered) finds nothing at all, so a miss is asked again for a
# moment; a window that closed stays closed.
still_open() { wait_until 2 find_window "$1" >/dev/null; }

# Waits up to $3 seconds (default 60: a first start may build font caches) for such a window
# and prints its id.
wait_window() {
  local title="$1" except="${2:-}" limit="${3:-60}" deadline
  deadline=$((SECONDS + limit))
  until find_window "$title" "$except"; do
    ((SECONDS < deadline)) || fail "no window titled $title within ${limit}s"
    sleep 0.2
  done
}

# Asks window $1 to close as a window manager does when its close button is clicked (the
# WM_DELETE_WINDOW message of ICCCM); the test's X server has no window manager to do it.
ask_to_close() {
  /usr/bin/python3 - "$1" <<'PY'
import sys

from Xlib import X, display
from Xlib.protocol import event

screen = display.Display()
window = screen.create_resource_object("window", int(sys.argv[1]))
protocols = screen.intern_atom("WM_PROTOCOLS")
delete = screen.intern_atom("WM_DELETE_WINDOW")
window.send_event(
    event.ClientMessage(window=window, client_type=protocols,
                        data=(32, [delete, X.CurrentTime, 0, 0, 0])),
    event_mask=X.NoEventMask)
screen.flush()
PY
}

window_gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable'; }

# Clicks at (x, y) of window $1, measured from its top left corner.
click_at() {
  xdo mousemove --window "$1" "$2" "$3"
  xdo click 1
}

# Answers the message box $1 with Enter, as the user presses its OK, and waits until it is gone.
press_enter_on() {
  xdo windowfocus --sync "$1" 2>/dev/null || xdo windowfocus "$1"
  xdo key Return
  wait_until 20 window_gone "$1" || fail "message box $1 did not close on Enter"
}

# Presses the button of the main window $1 by a click at its middle or, with $2 = enter, by Enter
# on the window, whose first and only tab stop it is. The button's place is given at 96 dpi and
# scaled by $3 percent (default 100: 96 dpi, as an X server without settings of its own reports).
press_button() {
  local main="$1" how="${2:-click}" percent="${3:-100}"
  if [ "$how" = enter ]; then
    xdo windowfocus --sync "$main" 2>/dev/null || xdo windowfocus "$main"
    xdo key Return
  else
    click_at "$main" $(((264 + 75 / 2) * percent / 100)) $(((49 + 25 / 2) * percent / 100))
  fi
}

# Answers the message boxes the run shows next, one for each argument, with Enter; before each,
# read_box (which the test defines) checks that box's texts against what the argument names
# (start, done, not-installed, ...), given the box's window id after the name. Each box is waited
# for up to $box_wait seconds (default 60).
boxes_seen=""
answer_boxes() {
  local name box
  for name; do
    box="$(wait_window DR4Recovery "$boxes_seen" "${box_wait:-60}")"
    read_box "$name" "$box"
    press_enter_on "$box"
    boxes_seen="$boxes_seen $box"
  done
}

# For the Windows build: the windows of the tool as window_reader.exe ($reader) finds them, into
# $work/screen-NAME.txt, against the expected texts of the main window (unless $no_main_window is
# set) and, unless $1 is main-window, of the box $1 on it.
# shellcheck disable=SC2154  # $reader is set by the scripts that use it
read_windows_box() {
  "$root/scripts/wine-run" "$reader" DR4Recovery.exe >"$work/screen-$1.txt" ||
    fail "window_reader found no window of the tool"
  local files=() label="the main window"
  [ -n "${no_main_window:-}" ] || files+=("$expected/windows/main-window.txt")
  [ "$1" = main-window ] || { files+=("$expected/windows/$1.txt"); label="the ${1//-/ } box"; }
  expect_screen "$label" "$work/screen-$1.txt" "${files[@]}"
}

# Presses the button (as press_button: $1 to $3) and answers the boxes named after.
run_and_answer_boxes() {
  press_button "$1" "$2" "$3"
  answer_boxes "${@:4}"
}

# What the windows show, read from the screen into file $2, against the expected texts: the
# files after $2, one after another. $1 names what was read ("the start box"); a difference
# fails naming that and the first line that differs, with the whole difference on stderr.
expect_screen() {
  local label="$1" actual="$2" first
  shift 2
  cat "$@" >"$actual.expected"
  cmp -s "$actual.expected" "$actual" && return 0
  diff -u --label "expected ($*)" --label "read from the screen" "$actual.expected" "$actual" >&2 || true
  first="$(diff "$actual.expected" "$actual" | grep -m1 '^[<>]' || true)"
  fail "$label: ${first:-the texts differ}"
}

# The screen's part that window $1 covers, as the user sees it (boxes on top included), into $2.
screenshot_window() {
  local geometry
  geometry="$(xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF } END { printf "%dx%d+%d+%d", w, h, x, y }')"
  import -window root -crop "$geometry" +repage "$2"
}

# The run record: tab-separated fields, and the time stamp that begins each line of a log.
tab=$'\t'
# shellcheck disable=SC2034  # read by the scripts that source this file
record_stamp='[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{2}:[0-9]{2}'
record_line() { local IFS="$tab"; printf '%s\n' "$*"; }

# The log of a quiet repair of the mixed demo installation followed by a check, without stamps;
# $1 is the installation settings file as the record names it.
quiet_then_check_record() {
  record_line quiet '[DB1]' 'repaired (修復しました)' 'C:\QOR\DR4\Data1' 'C:\QOR\DR4\Data1\DRKANYO.INI'
  record_line quiet '[未設定]' 'skipped: no DbFolder (DbFolder がありません)' '' ''
  record_line quiet '[DB2]' 'already repaired (修復済み)' 'D:\DR4DATA' 'D:\DR4DATA\DRKANYO.INI'
  record_line quiet result 'done (正常に終了しました): 1 repaired, 1 already repaired, 1 skipped' "$1"
  record_line check '[DB1]' 'already repaired (修復済み)' 'C:\QOR\DR4\Data1' 'C:\QOR\DR4\Data1\DRKANYO.INI'
  record_line check '[未設定]' 'skipped: no DbFolder (DbFolder がありません)' '' ''
  record_line check '[DB2]' 'already repaired (修復済み)' 'D:\DR4DATA' 'D:\DR4DATA\DRKANYO.INI'
  record_line check result 'checked (確認しました): 2 already repaired, 1 skipped' "$1"
}

# For the tests run by root on other users' prefixes.
# A demo prefix in $1 that $2 owns, every file and link in it; further arguments go to
# fresh_prefix.
owned_prefix() {
  local dir="$1" user="$2"
  shift 2
  fresh_prefix "$dir" "$@"
  chown -hR "$user:$(id -gn "$user")" "$dir"
}
# Sets the array as_command to what runs a command as user $1 with that user's groups; empty
# (the command as it is) when $1 is empty.
# shellcheck disable=SC2034  # read by the scripts that source this file
as_user_command() {
  as_command=()
  [ -z "$1" ] || as_command=(setpriv --reuid="$1" --regid="$(id -gn "$1")" --init-groups)
}
# A file's size, time, owner and mode, to tell whether anything touched it.
stamp() { stat -c '%s %y %U:%G %a' "$1"; }
