#!/usr/bin/env bash
# End to end through the GTK window on an X server of the test's own: the window is found by its
# title, its button clicked at its place, each message box answered with Enter; then the files
# the run leaves behind are checked.
#
# What the window and each box show is read by gtk_reader.py: the texts through the accessibility
# tree (a session bus and its accessibility bus of the test's own), a box's icon from the screen's
# pixels, its title from the X server; compared byte for byte with expected/gtk/. The tool runs in
# the Japanese locale of its users, so GTK's own captions (the box's OK) are Japanese too.
#
# Usage: gtk_window.sh TOOL WORKDIR CASE [FOLDER_LIBRARY]
#   repaired       a click on the button, two message boxes (start, completion), the window stays
#                  open; Enter on it repeats the run; both database settings files are repaired
#                  once; a screenshot of the window goes to WORKDIR/screenshot-gtk.png
#   not-installed  two message boxes (start, not installed), then the window closes by itself and
#                  the tool ends with status 0; nothing is written
#   missing-folder the second of three database folders does not exist: the start box, then the
#                  error box naming its file, with the error icon; the window stays open; the
#                  first folder is repaired, nothing else changes
#   turn-held      another run holds the turn of the first database settings file: while the
#                  run waits for it, the window answers (the reader reads it within 8s) and shows
#                  no box, and a close asked for (its close button) leaves it open; once the
#                  other lets go,
#                  the completion box, then the window closes by itself and the tool ends with
#                  status 0; both files are repaired
#   legacy, legacy-and-entry, legacy-missing-program
#                  the product found through the legacy catalogue (lib.sh, legacy_prefix; the
#                  family's folder library FOLDER_LIBRARY installed), as repaired; the last one,
#                  whose program file is missing, as not-installed
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

tool="$1"
work="$2"
case_name="$3"
folder_library="${4:-}"
prefix="$work/prefix"
mkdir -p "$work"

tool_pid=""
holder_pid=""
cleanup() {
  [ -z "$tool_pid" ] || kill "$tool_pid" 2>/dev/null || true
  [ -z "$holder_pid" ] || kill "$holder_pid" 2>/dev/null || true
  stop_session_bus
  stop_xvfb
}
trap cleanup EXIT

# What the run must end in: repaired or not-installed.
outcome="done"
case "$case_name" in
  repaired | turn-held) fresh_prefix "$prefix" ;;
  not-installed)
    fresh_prefix "$prefix" --without-entry
    outcome=not-installed
    ;;
  missing-folder)
    fresh_prefix "$prefix"
    list_missing_folder "$prefix"
    outcome=missing-folder
    ;;
  legacy | legacy-and-entry) legacy_prefix "$prefix" "$case_name" "$folder_library" ;;
  legacy-missing-program)
    legacy_prefix "$prefix" "$case_name" "$folder_library"
    outcome=not-installed
    ;;
  *) fail "unknown case $case_name" ;;
esac
snapshot "$prefix" >"$work/before"

start_xvfb "$work"
start_session_bus "$work"
# On our X server (never the user's Wayland desktop). In the sanitizer build, the toolkit's own
# caches left at exit are not ours to report.
env -u WAYLAND_DISPLAY GDK_BACKEND=x11 WINEPREFIX="$prefix" LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 \
  LSAN_OPTIONS="suppressions=$e2e_dir/lsan-toolkit.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
  "$tool" >"$work/out.txt" 2>"$work/err.txt" &
tool_pid=$!

if ! main="$(wait_window 'ＤＲ４復旧ツール')"; then
  # Whether the tool still runs, and what it said, tell a slow start from a failed one.
  if kill -0 "$tool_pid" 2>/dev/null; then
    echo "the tool still runs" >&2
  else
    status=0
    wait "$tool_pid" || status=$?
    tool_pid=""
    echo "the tool ended with status $status" >&2
  fi
  cat "$work/out.txt" "$work/err.txt" "$work/xvfb.log" >&2
  fail "the window did not open"
fi
[ "$case_name" != repaired ] || { sleep 0.5; screenshot_window "$main" "$work/screenshot-gtk.png"; }
# What the tool shows, as gtk_reader.py reads it (with the box's title, $2, from the X server),
# against the expected texts of the main window and, when named, of the box $1 on it. The
# accessibility tree may lag behind the window for a moment.
read_box() {
  local files=("$expected/gtk/main-window.txt") label="the main window" actual
  [ "$1" = main-window ] || { files+=("$expected/gtk/$1.txt"); label="the ${1//-/ } box"; }
  actual="$work/screen-$1.txt"
  screen_now() {
    /usr/bin/python3 "$e2e_dir/gtk_reader.py" "$tool_pid" >"$actual" 2>"$work/reader.err" || true
    [ -z "${2:-}" ] || printf 'caption\t%s\n' "$(xdo getwindowname "$2")" >>"$actual"
    cat "${files[@]}" | cmp -s - "$actual"
  }
  wait_until 10 screen_now "$@" || true
  cat "$work/reader.err" >&2
  expect_screen "$label" "$actual" "${files[@]}"
}
read_box main-window
if [ "$case_name" = turn-held ]; then
  # Another run's turn at the first file (the lock every build takes), until $release exists.
  release="$work/release"
  rm -f "$release"
  /usr/bin/python3 - "$prefix/$data1_rel/DRKANYO.INI" "$release" >"$work/holder.txt" <<'PY' &
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR)
fcntl.lockf(fd, fcntl.LOCK_EX, 1, (1 << 30) + 4096, os.SEEK_SET)
print("held", flush=True)
while not os.path.exists(sys.argv[2]):
    time.sleep(0.05)
PY
  holder_pid=$!
  wait_until 10 grep -q held "$work/holder.txt" || fail "the other run did not take the turn"
  run_and_answer_boxes "$main" click 100 start
  sleep 1
  # The run waits now (for up to 20s): its window answers the reader, which waits on it.
  timeout 8 /usr/bin/python3 "$e2e_dir/gtk_reader.py" "$tool_pid" >"$work/screen-waiting.txt" ||
    fail "the window did not answer while its run waited"
  expect_screen "the main window while the run waits" "$work/screen-waiting.txt" \
    "$expected/gtk/main-window.txt"
  ask_to_close "$main"
  sleep 1
  still_open 'ＤＲ４復旧ツール' || fail "the window closed while its run waited"
  touch "$release"
  answer_boxes "done"
  wait_until 20 bash -c "! kill -0 $tool_pid 2>/dev/null" ||
    fail "the window asked to close did not close after its run"
  status=0
  wait "$tool_pid" || status=$?
  tool_pid=""
  [ "$status" -eq 0 ] || { cat "$work/err.txt" >&2; fail "exit status $status"; }
  expect_repaired "$prefix" "$work/before"
  echo "PASS: $case_name"
  exit 0
fi
run_and_answer_boxes "$main" click 100 start "$outcome"

case "$outcome" in
  done)
    still_open 'ＤＲ４復旧ツール' || fail "the window closed after the run"
    # Pressed again, from the keyboard now, the run repeats and changes nothing more.
    run_and_answer_boxes "$main" enter 100 start "done"
    still_open 'ＤＲ４復旧ツール' || fail "the window closed after the second run"
    expect_repaired "$prefix" "$work/before"
    ;;
  missing-folder)
    still_open 'ＤＲ４復旧ツール' || fail "the window closed after the error"
    expect_file "$prefix/$data1_rel/DRKANYO.INI" "$expected/Data1-DRKANYO.INI"
    [ ! -e "$prefix/drive_c/QOR/DR4/Missing" ] || fail "the missing folder was created"
    expect_unchanged_except "$prefix" "$work/before" "$data1_rel/DRKANYO.INI"
    ;;
  not-installed)
    wait_until 20 bash -c "! kill -0 $tool_pid 2>/dev/null" || fail "the tool did not end"
    status=0
    wait "$tool_pid" || status=$?
    tool_pid=""
    [ "$status" -eq 0 ] || { cat "$work/err.txt" >&2; fail "exit status $status"; }
    expect_unchanged_except "$prefix" "$work/before"
    ;;
esac
echo "PASS: $case_name"
