#!/usr/bin/env bash
# Starts that end before the main window opens, for the Windows build under Wine and the Linux
# build's GTK window, on an X server of the test's own: the error box is read from the screen as
# in win32_window.sh and gtk_window.sh (expected/windows/, expected/gtk/), answered with Enter, and
# the exit code checked; no main window may open and nothing may be written.
#
# Usage: start_failures.sh windows|linux TOOL WORKDIR CASE [FOLDER_LIBRARY]
#   broken-library  the family's folder library FOLDER_LIBRARY, which lacks QOR_GetSharedFolder,
#                   lies where the tool's search finds it, so the main window's component cannot
#                   be made: the window start shows the error box naming the function and exits
#                   1; a quiet run exits 3 with that error in its record
#   stray-argument  a start with a word that is no switch (a file dropped on the program): the
#                   error box with the usage (on Linux also on standard error, which is no
#                   terminal here), exit 2
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

build="$1"
tool="$2"
work="$3"
case_name="$4"
folder_library="${5:-}"
prefix="$work/prefix"
mkdir -p "$work"

tool_pid=""
cleanup() {
  [ -z "$tool_pid" ] || kill "$tool_pid" 2>/dev/null || true
  [ "$build" != windows ] || wineserver -k 2>/dev/null || true
  stop_session_bus
  stop_xvfb
}
trap cleanup EXIT

case "$case_name" in
  broken-library) args=() quiet_status=3 window_status=1 ;;
  stray-argument) args=('書類.txt') window_status=2 ;;
  *) fail "unknown case $case_name" ;;
esac

start_xvfb "$work"
case "$build" in
  windows)
    export DR4_WINEPREFIX="$prefix" WINEPREFIX="$prefix"
    start_wm_state "$work"
    windows_demo_prefix
    library_place="$prefix/drive_c/QOR/QOR3FLDR.DLL"
    reader="$(dirname "$tool")/window_reader.exe"
    no_main_window=1
    read_box() { read_windows_box "$@"; }
    # With no standard error to take the message, the box is the only place it goes.
    start_tool() { exec "$root/scripts/wine-run" "$tool" "$@" </dev/null >"$work/out.txt" 2>&-; }
    ;;
  linux)
    export WINEPREFIX="$prefix"
    fresh_prefix "$prefix"
    library_place="$prefix/drive_c/Program Files (x86)/QOR/Shared Files/QOR3FLDR.DLL"
    start_session_bus "$work"
    read_box() {
      local files=("$expected/gtk/$1.txt")
      screen_now() {
        /usr/bin/python3 "$e2e_dir/gtk_reader.py" "$tool_pid" >"$work/screen-$1.txt" || true
        printf 'caption\t%s\n' "$(xdo getwindowname "$2")" >>"$work/screen-$1.txt"
        cmp -s "${files[@]}" "$work/screen-$1.txt"
      }
      wait_until 10 screen_now "$@" || true
      expect_screen "the ${1//-/ } box" "$work/screen-$1.txt" "${files[@]}"
    }
    start_tool() {
      exec env -u WAYLAND_DISPLAY GDK_BACKEND=x11 LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 \
        LSAN_OPTIONS="suppressions=$e2e_dir/lsan-toolkit.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
        "$tool" "$@" </dev/null >"$work/out.txt" 2>"$work/err.txt"
    }
    ;;
  *) fail "unknown build $build" ;;
esac
if [ "$case_name" = broken-library ]; then
  [ -f "$folder_library" ] || fail "no folder library at $folder_library"
  mkdir -p "$(dirname "$library_place")"
  cp "$folder_library" "$library_place"
fi
snapshot "$prefix/drive_c" >"$work/before"

# The tool itself in the background (start_tool execs it), so that its process id is known.
start_tool "${args[@]}" &
tool_pid=$!
answer_boxes "$case_name"
[ -z "$(find_window 'ＤＲ４復旧ツール')" ] || fail "the main window opened"
wait_until 30 bash -c "! kill -0 $tool_pid 2>/dev/null" || fail "the tool did not end"
status=0
wait "$tool_pid" || status=$?
tool_pid=""
[ "$status" -eq "$window_status" ] || fail "the window start ended with $status, not $window_status"
if [ "$build" = linux ] && [ "$case_name" = stray-argument ]; then
  grep -q '書類.txt' "$work/err.txt" || fail "standard error does not name the argument"
fi

if [ -n "${quiet_status:-}" ]; then
  status=0
  if [ "$build" = windows ]; then
    timeout 120 "$root/scripts/wine-run" "$tool" /quiet </dev/null >"$work/quiet.txt" 2>&1 ||
      status=$?
  else
    env -u DISPLAY timeout 60 "$tool" --quiet </dev/null >"$work/quiet.txt" 2>&1 || status=$?
  fi
  [ "$status" -eq "$quiet_status" ] || fail "the quiet run ended with $status, not $quiet_status"
  # The record holds the error box's message, without the full stop the box adds.
  message="$(sed -n 's/^text\t\(.*\)\.$/\1/p' "$expected/windows/$case_name.txt")"
  diff -u <(record_line quiet result "stopped (中断しました): $message") "$work/quiet.txt" >&2 ||
    fail "the quiet run's record differs"
fi
diff -u "$work/before" <(snapshot "$prefix/drive_c") >&2 || fail "files in the prefix changed"
echo "PASS: $case_name"
