#!/usr/bin/env bash
# End to end through the text front end: the Linux tool driven from a pipe, as
#   printf '\n\n\n' | DR4Recovery
# on a fresh demo prefix. Checks what the user reads (the window, every message box in order)
# and every file the run leaves behind.
#
# Usage: text_frontend.sh TOOL WORKDIR CASE [FOLDER_LIBRARY]
#   repaired         two runs: both database settings files repaired, the second run changes
#                    nothing more, the window stays open until the input ends
#   not-installed    no uninstall entry: start and not-installed messages, the window closes,
#                    nothing is written
#   skipped-folders  a section without DbFolder writes nothing (not into C:\windows); a folder
#                    given with a trailing backslash and no DRKANYO.INI gets a new one
#   missing-folder   the second of three folders does not exist: the first file is written, the
#                    error box names the second, the third is untouched, no completion message
#   legacy, legacy-and-entry
#                    ＤＲ４ found through the legacy catalogue (lib.sh, legacy_prefix; the family's
#                    folder library FOLDER_LIBRARY installed): both files repaired, once each
#   legacy-missing-program
#                    the catalogue's record names a missing program: not installed, nothing written
#   no-display       a display is named but none answers: the run goes on in the terminal, as
#                    repaired, and says so on standard error
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

tool="$1"
work="$2"
case_name="$3"
folder_library="${4:-}"
prefix="$work/prefix"
mkdir -p "$work"

title="DR4Recovery"
window=$'== ＤＲ４復旧ツール ==\nＤＲ４[2016年10月版]が起動できない現象を復旧します。\n'
button=$'[実行]\n'
box() { printf -- '-- %s --\n%s\n[OK]\n' "$title" "$1"; }
start_box="$(box '平成28年 9月29日付Karvik Newsでご報告の現象の回避処理を行います。')"$'\n'
done_box="$(box $'回避処理が正常に終了しました。\nＤＲ４を起動してください。')"$'\n'
not_installed_box="$(box 'ＤＲ４がインストールされていません。')"$'\n'

# Runs the tool on the prefix with the given input and no display, so that it takes the text
# front end; stdout goes to $work/out.txt. $display, when set, names a display after all.
display=""
run_tool() {
  local status=0
  printf '%s' "$1" | env -u DISPLAY -u WAYLAND_DISPLAY ${display:+DISPLAY="$display"} \
    WINEPREFIX="$prefix" timeout 30 "$tool" \
    >"$work/out.txt" 2>"$work/err.txt" || status=$?
  [ "$status" -ne 124 ] || fail "the tool did not end within 30s"
  [ "$status" -eq 0 ] || { cat "$work/err.txt" >&2; fail "exit status $status"; }
}

expect_output() {
  diff -u <(printf '%s' "$1") "$work/out.txt" >&2 || fail "the tool showed other texts"
}

case "$case_name" in
  repaired)
    fresh_prefix "$prefix"
    snapshot "$prefix" >"$work/before"
    run_tool $'\n\n\n\n\n'
    expect_output "$window$button$start_box$done_box$button$start_box$done_box$button"
    expect_repaired "$prefix" "$work/before"
    ;;

  no-display)
    fresh_prefix "$prefix"
    snapshot "$prefix" >"$work/before"
    # A display number no X server here has: its socket is missing.
    display=":64999"
    [ ! -e /tmp/.X11-unix/X64999 ] || fail "display $display exists here"
    run_tool $'\n\n\n'
    expect_output "$window$button$start_box$done_box$button"
    grep -q 'the display cannot be opened; using the terminal' "$work/err.txt" ||
      fail "the tool did not say why it uses the terminal"
    expect_repaired "$prefix" "$work/before"
    ;;

  not-installed)
    fresh_prefix "$prefix" --without-entry
    snapshot "$prefix" >"$work/before"
    # The window closes after the not-installed message; the remaining Enter is never read.
    run_tool $'\n\n\n\n'
    expect_output "$window$button$start_box$not_installed_box"
    expect_unchanged_except "$prefix" "$work/before"
    ;;

  skipped-folders)
    fresh_prefix "$prefix"
    mkdir -p "$prefix/drive_c/QOR/DR4/Data3"
    write_cp932 "$prefix/$app_rel/NLB_DR4.ini" <<'INI'
[DB1]
DbFolder=C:\QOR\DR4\Data1
[未設定]
Name=フォルダなし
[DB3]
DbFolder=C:\QOR\DR4\Data3\
INI
    snapshot "$prefix" >"$work/before"
    run_tool $'\n\n\n'
    expect_output "$window$button$start_box$done_box$button"
    expect_file "$prefix/$data1_rel/DRKANYO.INI" "$expected/Data1-DRKANYO.INI"
    expect_file "$prefix/drive_c/QOR/DR4/Data3/DRKANYO.INI" "$expected/new-DRKANYO.INI"
    [ -z "$(ls -A "$prefix/drive_c/windows")" ] || fail "something was written into C:\\windows"
    expect_unchanged_except "$prefix" "$work/before" "$data1_rel/DRKANYO.INI" \
      "drive_c/QOR/DR4/Data3/DRKANYO.INI"
    ;;

  missing-folder)
    fresh_prefix "$prefix"
    list_missing_folder "$prefix"
    snapshot "$prefix" >"$work/before"
    run_tool $'\n\n\n'
    error_box="$(box '[エラー] C:\QOR\DR4\Missing\DRKANYO.INI に書き込めません (フォルダーまたはファイルが見つかりません)')"$'\n'
    expect_output "$window$button$start_box$error_box$button"
    expect_file "$prefix/$data1_rel/DRKANYO.INI" "$expected/Data1-DRKANYO.INI"
    [ ! -e "$prefix/drive_c/QOR/DR4/Missing" ] || fail "the missing folder was created"
    expect_unchanged_except "$prefix" "$work/before" "$data1_rel/DRKANYO.INI"
    ;;

  legacy | legacy-and-entry)
    legacy_prefix "$prefix" "$case_name" "$folder_library"
    snapshot "$prefix" >"$work/before"
    run_tool $'\n\n\n'
    expect_output "$window$button$start_box$done_box$button"
    expect_repaired "$prefix" "$work/before"
    ;;

  legacy-missing-program)
    legacy_prefix "$prefix" "$case_name" "$folder_library"
    snapshot "$prefix" >"$work/before"
    run_tool $'\n\n\n\n'
    expect_output "$window$button$start_box$not_installed_box"
    expect_unchanged_except "$prefix" "$work/before"
    ;;

  *) fail "unknown case $case_name" ;;
esac
echo "PASS: $case_name"
