#!/usr/bin/env bash
# The Windows build under Wine meets a machine-wide turn (Global\DR4Recovery.DatabaseSettings)
# that another program holds (turn_holder.exe, beside the tool), with a window run and a quiet
# run at once, on an X server of the test's own. While they wait, the window still answers
# (window_reader.exe asks it) and shows no box; what it shows is read as in win32_window.sh.
#
# Usage: win32_run_turn.sh TOOL PREFIX WORKDIR CASE
#   held      the holder never lets go: after its wait of 60 seconds the window shows the error
#             box saying another repair holds the settings files (error icon), the window stays
#             open; the quiet run ends with exit code 3 and that error in its record, after the
#             same wait; nothing is written
#   released  the window is asked to close (Alt+F4) while both runs wait and stays open; the
#             holder lets go: the window shows the completion box, then closes by itself and the
#             tool ends with status 0; the quiet run exits 0; both database settings files are
#             repaired
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

tool="$1"
prefix="$(realpath -m "$2")"
work="$3"
case_name="$4"
mkdir -p "$work"
case "$case_name" in
  held | released) ;;
  *) fail "unknown case $case_name" ;;
esac

export DR4_WINEPREFIX="$prefix" WINEPREFIX="$prefix"
bin="$(dirname "$tool")"
reader="$bin/window_reader.exe"
# The holder lets go once this file exists.
release_file="$prefix/drive_c/release-turn"

pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
  stop_xvfb
}
trap cleanup EXIT

start_xvfb "$work"
start_wm_state "$work"
windows_demo_prefix drive_c/release-turn
product_snapshot "$prefix" >"$work/before"

"$root/scripts/wine-run" "$bin/turn_holder.exe" 'C:\release-turn' >"$work/holder.txt" \
  2>"$work/holder-err.txt" &
pids+=($!)
wait_until 60 grep -q "^held" "$work/holder.txt" ||
  { cat "$work/holder-err.txt" >&2; fail "the holder did not take the turn"; }

"$root/scripts/wine-run" "$tool" >"$work/window-out.txt" 2>"$work/window-err.txt" &
window_pid=$!
pids+=("$window_pid")
main="$(wait_window 'ＤＲ４復旧ツール')"

quiet_start=$SECONDS
"$root/scripts/wine-run" "$tool" /quiet </dev/null >"$work/quiet-out.txt" 2>"$work/quiet-err.txt" &
quiet_pid=$!
pids+=("$quiet_pid")

read_box() { read_windows_box "$@"; }
press_button "$main" click
wait_start=$SECONDS
answer_boxes start

# The run waits for the turn now: its window answers, and shows no box.
sleep 2
"$root/scripts/wine-run" "$reader" DR4Recovery.exe answers >"$work/screen-waiting.txt" ||
  fail "window_reader found no window of the tool while the run waited"
sed '1a answers\tyes' "$expected/windows/main-window.txt" >"$work/main-window-answering.txt"
expect_screen "the main window while the run waits" "$work/screen-waiting.txt" \
  "$work/main-window-answering.txt"

if [ "$case_name" = held ]; then
  box_wait=120 answer_boxes turn-busy
  waited=$((SECONDS - wait_start))
  ((waited >= 55 && waited <= 100)) || fail "the error came after ${waited}s, not after the 60s wait"
  still_open 'ＤＲ４復旧ツール' || fail "the window closed after the run"
else
  # A close asked for while the run goes on comes when it ends: the window stays for its boxes.
  xdo windowfocus --sync "$main" 2>/dev/null || xdo windowfocus "$main"
  xdo key alt+F4
  sleep 2
  still_open 'ＤＲ４復旧ツール' || fail "the window closed while its run waited"
  touch "$release_file"
  answer_boxes "done"
  wait_until 30 bash -c "! kill -0 $window_pid 2>/dev/null" ||
    fail "the window asked to close did not close after its run"
fi

status=0
wait_until 120 bash -c "! kill -0 $quiet_pid 2>/dev/null" || fail "the quiet run did not end"
wait "$quiet_pid" || status=$?
quiet_took=$((SECONDS - quiet_start))
setup_file='C:\Program Files (x86)\QOR\DR4\NLB_DR4.ini'
if [ "$case_name" = held ]; then
  [ "$status" -eq 3 ] || fail "the quiet run ended with $status, not 3"
  ((quiet_took >= 55)) || fail "the quiet run ended after ${quiet_took}s, without the 60s wait"
  # The record holds the error box's message, without the full stop the box adds.
  busy="$(sed -n 's/^text\t\(.*\)\.$/\1/p' "$expected/windows/turn-busy.txt")"
  diff -u <(record_line quiet result "stopped (中断しました): $busy" "$setup_file") \
    "$work/quiet-out.txt" >&2 || fail "the quiet run's record differs"
  diff -u "$work/before" <(product_snapshot "$prefix") >&2 || fail "files of the product changed"
else
  [ "$status" -eq 0 ] || { cat "$work/quiet-err.txt" >&2; fail "the quiet run ended with $status"; }
  expect_read_back "$prefix/$data1_rel/DRKANYO.INI" "$expected/Data1-DRKANYO.INI"
  expect_read_back "$prefix/$data2_rel/DRKANYO.INI" "$expected/DR4DATA-DRKANYO.INI"
fi

if [ "$case_name" = held ]; then
  xdo windowfocus --sync "$main" 2>/dev/null || xdo windowfocus "$main"
  xdo key alt+F4
  wait_until 30 bash -c "! kill -0 $window_pid 2>/dev/null" || fail "the tool did not end"
fi
status=0
wait "$window_pid" || status=$?
[ "$status" -eq 0 ] || { cat "$work/window-err.txt" >&2; fail "the window's exit status $status"; }
echo "PASS: $case_name"
