#!/usr/bin/env bash
# End to end through the Linux tool's command line, without window or terminal dialogue, on a fresh
# demo prefix whose NLB_DR4.ini lists an unrepaired folder (C:\QOR\DR4\Data1), a section without
# DbFolder and an already repaired folder (D:\DR4DATA). Checks the record printed or logged, the
# exit code, and every file the run leaves behind.
#
# Usage: command_line.sh TOOL WORKDIR CASE
#   check       --check prints what a run would change and changes nothing (bytes, times); its exit
#               code says a folder needs the repair
#   quiet       --quiet repairs the unrepaired folder only; the repaired one keeps its bytes and
#               its time; a second run finds nothing to do
#   log         --quiet --log FILE appends the record, each line with its time, computer and user,
#               run after run; nothing on stdout; records appended at once stay whole
#   window-log  --log FILE with the window (text front end): the window shows what it always
#               shows, writes both folders, and each press appends its record
#   exit-codes  not installed 1, bad arguments 2 (usage, nothing done), --help 0, a missing
#               database folder 3 (the error in the record), a log that cannot be written 3
#               (nothing done)
#   file-server folders named by UNC paths (\\fileserver\share\DB9 in the prefix's
#               dosdevices/unc): the one there is repaired, one on a missing share is an error
#               that names the file as NLB_DR4.ini gives it
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

tool="$1"
work="$2"
case_name="$3"
prefix="$work/prefix"
mkdir -p "$work"
cd "$work"

data1="$prefix/$data1_rel/DRKANYO.INI"
data2="$prefix/$data2_rel/DRKANYO.INI"
setup='C:\Program Files (x86)\QOR\DR4\NLB_DR4.ini'

# The demo prefix with D:\DR4DATA already repaired and a section that names no folder (lib.sh,
# list_mixed_folders); further arguments go to fresh_prefix.
mixed_prefix() {
  fresh_prefix "$prefix" "$@"
  list_mixed_folders "$prefix"
}

# Runs the tool with the given arguments, no display and no input; stdout to $work/out.txt,
# stderr to $work/err.txt; sets $status.
run_tool() {
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$prefix" timeout 30 "$tool" "$@" </dev/null \
    >"$work/out.txt" 2>"$work/err.txt" || status=$?
  [ "$status" -ne 124 ] || fail "the tool did not end within 30s"
}

expect_output() {
  diff -u <(printf '%s' "$1") "$work/out.txt" >&2 || fail "the tool printed another record"
}



case "$case_name" in
  file-server)
    mixed_prefix
    db9="$prefix/dosdevices/unc/fileserver/share/DB9"
    mkdir -p "$db9"
    cp -p "$data1" "$db9/DRKANYO.INI"
    write_cp932 "$prefix/$app_rel/NLB_DR4.ini" <<'INI'
[DB1]
DbFolder=\\FileServer\Share\db9
[DB2]
DbFolder=\\fileserver\noshare\DB9
INI
    snapshot "$prefix" >"$work/before"
    run_tool --quiet
    expect_status 3
    grep -q "^quiet${tab}\[DB1\]${tab}repaired " "$work/out.txt" ||
      fail "the folder on the file server was not repaired: $(cat "$work/out.txt")"
    grep -qF 'error (エラー): \\fileserver\noshare\DB9\DRKANYO.INI に書き込めません' \
      "$work/out.txt" || fail "the error does not name the file as given: $(cat "$work/out.txt")"
    expect_file "$db9/DRKANYO.INI" "$expected/Data1-DRKANYO.INI"
    expect_unchanged_except "$prefix" "$work/before" dosdevices/unc/fileserver/share/DB9/DRKANYO.INI
    ;;

  check)
    mixed_prefix
    cp -p "$data1" "$work/data1.before"
    cp -p "$data2" "$work/data2.before"
    snapshot "$prefix" >"$work/before"
    run_tool --check
    expect_status 4
    expect_output "$(record_line check '[DB1]' 'needs repair (修復が必要)' 'C:\QOR\DR4\Data1' \
      'C:\QOR\DR4\Data1\DRKANYO.INI'
    record_line check '[未設定]' 'skipped: no DbFolder (DbFolder がありません)' '' ''
    record_line check '[DB2]' 'already repaired (修復済み)' 'D:\DR4DATA' 'D:\DR4DATA\DRKANYO.INI'
    record_line check result 'checked (確認しました): 1 need repair, 1 already repaired, 1 skipped' \
      "$setup")"$'\n'
    [ ! -s "$work/err.txt" ] || fail "unexpected errors: $(cat "$work/err.txt")"
    expect_untouched "$data1" "$work/data1.before"
    expect_untouched "$data2" "$work/data2.before"
    expect_unchanged_except "$prefix" "$work/before"
    ;;

  quiet)
    mixed_prefix
    cp -p "$data2" "$work/data2.before"
    snapshot "$prefix" >"$work/before"
    run_tool --quiet
    expect_status 0
    expect_output "$(record_line quiet '[DB1]' 'repaired (修復しました)' 'C:\QOR\DR4\Data1' \
      'C:\QOR\DR4\Data1\DRKANYO.INI'
    record_line quiet '[未設定]' 'skipped: no DbFolder (DbFolder がありません)' '' ''
    record_line quiet '[DB2]' 'already repaired (修復済み)' 'D:\DR4DATA' 'D:\DR4DATA\DRKANYO.INI'
    record_line quiet result 'done (正常に終了しました): 1 repaired, 1 already repaired, 1 skipped' \
      "$setup")"$'\n'
    expect_file "$data1" "$expected/Data1-DRKANYO.INI"
    expect_untouched "$data2" "$work/data2.before"
    [ -z "$(ls -A "$prefix/drive_c/windows")" ] || fail "something was written into C:\\windows"
    expect_unchanged_except "$prefix" "$work/before" "$data1_rel/DRKANYO.INI"

    # A second run finds both folders repaired and writes nothing.
    cp -p "$data1" "$work/data1.after"
    run_tool /QUIET
    expect_status 0
    grep -q "result${tab}done (正常に終了しました): 2 already repaired, 1 skipped" \
      "$work/out.txt" || fail "the second run did not find both folders repaired"
    expect_untouched "$data1" "$work/data1.after"
    expect_untouched "$data2" "$work/data2.before"
    ;;

  log)
    mixed_prefix
    log="$work/logs/dr4 修復.log"
    mkdir -p "$work/logs"
    rm -f "$log"
    run_tool --quiet --log "$log"
    expect_status 0
    [ ! -s "$work/out.txt" ] || fail "the record went to stdout as well as the log"
    run_tool /check /log "$log"
    expect_status 0
    # Every line names when, on which computer and as whom its run ran.
    lead="$record_stamp$tab$(uname -n)$tab$(id -un)$tab"
    grep -Evq "^$lead" "$log" && fail "a log line lacks its stamp, computer or user: $(cat "$log")"
    diff -u - <(sed -E "s/^$lead//" "$log") >&2 <<EOF_LOG || fail "the log holds another record"
$(quiet_then_check_record "$setup")
EOF_LOG
    iconv -f UTF-8 -t UTF-8 "$log" >/dev/null || fail "the log is not UTF-8"
    expect_file "$data1" "$expected/Data1-DRKANYO.INI"

    # Runs that append to one log at the same moment (machines sharing it) leave each record
    # whole: its four lines together, in their order, none cut or mixed with another.
    rm -f "$log"
    runs=12
    pids=()
    for _ in $(seq "$runs"); do
      WINEPREFIX="$prefix" "$tool" --check --log "$log" >/dev/null 2>&1 &
      pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid" || fail "a check appending to the shared log failed"; done
    record="$(record_line check '[DB1]' 'already repaired (修復済み)' 'C:\QOR\DR4\Data1' \
      'C:\QOR\DR4\Data1\DRKANYO.INI'
    record_line check '[未設定]' 'skipped: no DbFolder (DbFolder がありません)' '' ''
    record_line check '[DB2]' 'already repaired (修復済み)' 'D:\DR4DATA' 'D:\DR4DATA\DRKANYO.INI'
    record_line check result 'checked (確認しました): 2 already repaired, 1 skipped' "$setup")"
    diff -u <(for _ in $(seq "$runs"); do printf '%s\n' "$record"; done) \
      <(sed -E "s/^$lead//" "$log") >&2 || fail "records appended at the same moment interleaved"
    ;;

  window-log)
    mixed_prefix
    log="$work/window.log"
    rm -f "$log"
    status=0
    printf '\n\n\n\n\n' | env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$prefix" timeout 30 \
      "$tool" --log "$log" >"$work/out.txt" 2>"$work/err.txt" || status=$?
    expect_status 0
    start='平成28年 9月29日付Karvik Newsでご報告の現象の回避処理を行います。'
    done_text=$'回避処理が正常に終了しました。\nＤＲ４を起動してください。'
    box() { printf -- '-- DR4Recovery --\n%s\n[OK]\n' "$1"; }
    run="$(printf '[実行]\n')"$'\n'"$(box "$start")"$'\n'"$(box "$done_text")"$'\n'
    expect_output $'== ＤＲ４復旧ツール ==\nＤＲ４[2016年10月版]が起動できない現象を復旧します。\n'"$run$run"$'[実行]\n'
    # The window's run writes every folder, the repaired one too, as it always has.
    [ "$(grep -c "${tab}window${tab}\[DB2\]${tab}repaired " "$log")" = 2 ] ||
      fail "the log does not hold both runs: $(cat "$log")"
    [ "$(grep -c "${tab}window${tab}result${tab}done " "$log")" = 2 ] ||
      fail "the log does not hold both results: $(cat "$log")"
    expect_file "$data1" "$expected/Data1-DRKANYO.INI"
    expect_file "$data2" "$expected/DR4DATA-DRKANYO.INI"
    ;;

  exit-codes)
    mixed_prefix --without-entry
    snapshot "$prefix" >"$work/before"
    run_tool --quiet
    expect_status 1
    expect_output "$(record_line quiet result 'not installed (ＤＲ４がインストールされていません)')"$'\n'
    run_tool --check
    expect_status 1

    for args in "--repair" "--quiet --log" "/quiet -x" "/log a.log /log b.log" "--check --quiet"; do
      # shellcheck disable=SC2086  # the words are the arguments
      run_tool $args
      expect_status 2
      [ ! -s "$work/out.txt" ] || fail "bad arguments $args printed on stdout"
      grep -q '^使い方 / Usage:' "$work/err.txt" || fail "bad arguments $args gave no usage"
    done
    if [ -e a.log ] || [ -e b.log ]; then fail "bad arguments created a log"; fi
    run_tool --help
    expect_status 0
    grep -q '^終了コード / Exit codes:' "$work/out.txt" || fail "--help printed no usage"
    expect_unchanged_except "$prefix" "$work/before"

    mixed_prefix
    list_missing_folder "$prefix"
    snapshot "$prefix" >"$work/before"
    # A log that cannot be written stops the tool before it changes anything.
    run_tool --quiet --log "$work/no-such-folder/dr4.log"
    expect_status 3
    grep -q 'no-such-folder/dr4.log' "$work/err.txt" || fail "the log's error names no file"
    expect_unchanged_except "$prefix" "$work/before"

    run_tool --quiet
    expect_status 3
    grep -q "^quiet${tab}\[DB2\]${tab}error (エラー): C:\\\\QOR\\\\DR4\\\\Missing\\\\DRKANYO.INI に書き込めません" \
      "$work/out.txt" || fail "the record does not show the error at its folder: $(cat "$work/out.txt")"
    grep -q '\[DB3\]' "$work/out.txt" && fail "the run went on after the error"
    expect_file "$data1" "$expected/Data1-DRKANYO.INI"
    expect_unchanged_except "$prefix" "$work/before" "$data1_rel/DRKANYO.INI"
    ;;

  *) fail "unknown case $case_name" ;;
esac
echo "PASS: $case_name"
