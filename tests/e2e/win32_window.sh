#!/usr/bin/env bash
# End to end through the Windows build under Wine, on an X server of the test's own: the window is
# found by its title, its button clicked at its place, each message box answered with Enter; then
# the files the run leaves behind are checked. The windows' WM_STATE is kept as a window manager
# would keep it (start_wm_state), so that Wine hides a window without waiting for one.
#
# What the window and each box show (title, controls' classes and texts, the box's message, icon
# and buttons) is read from the real windows by window_reader.exe, the build's reader beside the
# tool, in the same Wine session, and compared byte for byte with expected/windows/.
#
# The test works in a Wine prefix of its own (scripts/wine-prefix serve): it registers
# DR4DD there with "reg add /reg:32", as the product's installer would, and lays out the product's
# files with make-demo-prefix --files-only. At the end it stops that prefix's wineserver.
#
# Wine's profile functions rewrite the file they write to ("key = value" re-spaced), so files are
# compared as they read back, with their encoding and line ends; the Linux build's tests compare
# bytes.
#
# Usage: win32_window.sh TOOL PREFIX WORKDIR CASE [FOLDER_LIBRARY]
#   repaired       a click on the button, two message boxes (start, completion), the window stays
#                  open; Enter on it repeats the run; Alt+F4 closes it, status 0; both database
#                  settings files are repaired once; a screenshot of the window goes to
#                  WORKDIR/screenshot-win32.png
#   not-installed  two message boxes (start, not installed), then the window closes by itself and
#                  the tool ends with status 0; nothing is written
#   missing-folder the second of three database folders does not exist: the start box, then the
#                  error box naming its file with the error icon; the window stays open; the
#                  first folder is repaired, nothing else changes
#   scaled         at 144 dpi (text scaling 150 %): the client area measures 555 x 146 and the
#                  button sits at its scaled place; a click there repairs both files
#   legacy, legacy-and-entry, legacy-missing-program
#                  the product found through the legacy catalogue (lib.sh, legacy_prefix), with
#                  the family's folder library FOLDER_LIBRARY in C:\QOR, where the tool's search
#                  looks last: repaired; for legacy-and-entry also registered, in the same folder;
#                  the last one, whose program file is missing, not installed
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

tool="$1"
prefix="$(realpath -m "$2")"
work="$3"
case_name="$4"
folder_library="${5:-}"
mkdir -p "$work"

export DR4_WINEPREFIX="$prefix" WINEPREFIX="$prefix"
app_dir='C:\Program Files (x86)\QOR\DR4'

tool_pid=""
cleanup() {
  [ -z "$tool_pid" ] || kill "$tool_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  stop_xvfb
}
trap cleanup EXIT

start_xvfb "$work"
start_wm_state "$work"
"$root/scripts/wine-prefix" boot

# The installation, what the run must end in, and whether the uninstall entry names it.
layout=()
outcome="done"
registered=1
case "$case_name" in
  repaired) dpi=96 ;;
  not-installed) dpi=96 outcome=not-installed registered=0 ;;
  missing-folder) dpi=96 outcome=missing-folder ;;
  scaled) dpi=144 ;;
  legacy) dpi=96 layout=(--legacy) registered=0 ;;
  legacy-and-entry) dpi=96 layout=(--catalogue) app_dir='D:\QORDR4\PROGRAM' ;;
  legacy-missing-program)
    dpi=96 layout=(--legacy --missing-program) outcome=not-installed registered=0
    ;;
  *) fail "unknown case $case_name" ;;
esac
(cd "$prefix" && rm -rf "${product_dirs[@]}" drive_c/windows/DRKANYO.INI)
"$root/scripts/make-demo-prefix" --files-only "${layout[@]}" "$prefix" >/dev/null
if [ "$outcome" = missing-folder ]; then
  list_missing_folder "$prefix"
fi
if ((${#layout[@]})); then
  [ -f "$folder_library" ] || fail "no folder library at $folder_library"
  cp "$folder_library" "$prefix/drive_c/QOR/QOR3FLDR.DLL"
fi

# One server for everything below, started once the drives are laid out (Wine's mount manager
# lists them when it starts) and new, so that everything it starts sees our display.
"$root/scripts/wine-prefix" serve

# The system's text scaling, as the display settings keep it per user.
if [ "$dpi" -eq 96 ]; then
  wine_reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f || true
else
  wine_reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f
fi
if ((registered)); then
  set_uninstall_entry QORVersionString='2016年10月版' DisplayName='ＤＲ４' InstallDirectory="$app_dir" \
    Command="$app_dir\\DR4.exe" DisplayIcon="$app_dir\\DR4.exe,0"
else
  set_uninstall_entry
fi
# The product folders that this layout has.
product_snapshot "$prefix" >"$work/before"

"$root/scripts/wine-run" "$tool" >"$work/out.txt" 2>"$work/err.txt" &
tool_pid=$!

reader="$(dirname "$tool")/window_reader.exe"
read_box() { read_windows_box "$@"; }
main="$(wait_window 'ＤＲ４復旧ツール')"
read_box main-window
[ "$case_name" != repaired ] || { sleep 0.5; screenshot_window "$main" "$work/screenshot-win32.png"; }
if [ "$case_name" = scaled ]; then
  size="$(xwininfo -id "$main" | awk '/Width:/ { w = $NF } /Height:/ { h = $NF } END { print w "x" h }')"
  [ "$size" = 555x146 ] || fail "client area $size at 144 dpi, not 555x146"
fi
run_and_answer_boxes "$main" click $((dpi * 100 / 96)) start "$outcome"

if [ "$case_name" = repaired ]; then
  still_open 'ＤＲ４復旧ツール' || fail "the window closed after the run"
  # Pressed again, from the keyboard now, the run repeats and changes nothing more.
  run_and_answer_boxes "$main" enter 100 start "done"
  still_open 'ＤＲ４復旧ツール' || fail "the window closed after the second run"
fi
if [ "$outcome" = missing-folder ]; then
  still_open 'ＤＲ４復旧ツール' || fail "the window closed after the error"
fi
if [ "$outcome" != not-installed ]; then
  xdo windowfocus --sync "$main" 2>/dev/null || xdo windowfocus "$main"
  xdo key alt+F4
fi
wait_until 30 bash -c "! kill -0 $tool_pid 2>/dev/null" || fail "the tool did not end"
status=0
wait "$tool_pid" || status=$?
tool_pid=""
[ "$status" -eq 0 ] || { cat "$work/err.txt" >&2; fail "exit status $status"; }

[ ! -e "$prefix/drive_c/windows/DRKANYO.INI" ] || fail "something was written into C:\\windows"
if [ "$outcome" = missing-folder ]; then
  expect_read_back "$prefix/$data1_rel/DRKANYO.INI" "$expected/Data1-DRKANYO.INI"
  [ ! -e "$prefix/drive_c/QOR/DR4/Missing" ] || fail "the missing folder was created"
  diff -u <(grep -v '/Data1/DRKANYO.INI$' "$work/before") \
    <(product_snapshot "$prefix" | grep -v '/Data1/DRKANYO.INI$') >&2 ||
    fail "files of the product changed beyond the first folder's settings file"
elif [ "$outcome" = "done" ]; then
  expect_read_back "$prefix/$data1_rel/DRKANYO.INI" "$expected/Data1-DRKANYO.INI"
  expect_read_back "$prefix/$data2_rel/DRKANYO.INI" "$expected/DR4DATA-DRKANYO.INI"
  diff -u <(grep -v '/DRKANYO.INI$' "$work/before") \
    <(product_snapshot "$prefix" | grep -v '/DRKANYO.INI$') >&2 ||
    fail "files of the product changed beyond the database settings files"
else
  diff -u "$work/before" <(product_snapshot "$prefix") >&2 || fail "files of the product changed"
fi
echo "PASS: $case_name"
