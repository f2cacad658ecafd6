#!/usr/bin/env bash
# End to end through the Windows build's command line under Wine, in a Wine prefix of its own
# (scripts/wine-prefix serve): DR4DD registered with "reg add /reg:32", the demo's
# product files, an NLB_DR4.ini listing an unrepaired folder, a section without DbFolder and an
# already repaired folder. No display is needed: no window opens.
#
#   /check             first: exit 4 (a folder needs the repair), nothing written
#   /quiet /log FILE   exit 0; the log (UTF-8 with BOM, CR LF, a time stamp, the computer and the
#                      user on every line) holds one line per section and the result; the
#                      unrepaired file reads back repaired, the repaired one keeps its bytes and
#                      its time
#   /check /log FILE   appends to the same log, writes nothing; three at once to another log leave
#                      three whole records and one byte order mark
#   /check             the record on standard output (a file the parent gave as the handle)
#   /bogus, /check /quiet
#                      exit 2, the usage on standard error, nothing done
#   not registered     /quiet exits 1
#
# Usage: win32_command_line.sh TOOL PREFIX WORKDIR
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

tool="$1"
prefix="$(realpath -m "$2")"
work="$3"
mkdir -p "$work"

export DR4_WINEPREFIX="$prefix" WINEPREFIX="$prefix"
unset DISPLAY WAYLAND_DISPLAY
data1="$prefix/$data1_rel/DRKANYO.INI"
data2="$prefix/$data2_rel/DRKANYO.INI"
log='C:\dr4-logs\修復.log'
log_unix="$prefix/drive_c/dr4-logs/修復.log"

cleanup() { wineserver -k 2>/dev/null || true; }
trap cleanup EXIT

# One Wine server for all the runs below.
windows_demo_prefix drive_c/dr4-logs
list_mixed_folders "$prefix"
mkdir -p "$prefix/drive_c/dr4-logs"
cp -p "$data2" "$work/data2.before"
product_snapshot "$prefix" >"$work/before"

run_tool() {
  status=0
  timeout 60 "$root/scripts/wine-run" "$tool" "$@" </dev/null >"$work/out.txt" \
    2>"$work/err.txt" || status=$?
  [ "$status" -ne 124 ] || fail "the tool did not end within 60s"
}
setup="$windows_app_dir\\NLB_DR4.ini"

# A check changes nothing and says by its exit code that a folder needs the repair.
run_tool /check
expect_status 4
product_snapshot "$prefix" | diff -u "$work/before" - >&2 ||
  fail "/check changed files of the product"

run_tool /quiet /log "$log"
expect_status 0
expect_read_back "$data1" "$expected/Data1-DRKANYO.INI"
expect_untouched "$data2" "$work/data2.before"
[ ! -e "$prefix/drive_c/windows/DRKANYO.INI" ] || fail "something was written into C:\\windows"
diff -u <(grep -v '/DRKANYO.INI$' "$work/before") \
  <(product_snapshot "$prefix" | grep -v '/DRKANYO.INI$') >&2 ||
  fail "files of the product changed beyond the database settings files"

cp -p "$data1" "$work/data1.after"
run_tool /check /log "$log"
expect_status 0
expect_untouched "$data1" "$work/data1.after"
expect_untouched "$data2" "$work/data2.before"

[ "$(head -c 3 "$log_unix" | od -An -tx1 | tr -d ' \n')" = efbbbf ] ||
  fail "the log does not begin with the UTF-8 byte order mark"
[ "$(grep -c $'\r$' "$log_unix")" = "$(wc -l <"$log_unix")" ] || fail "log lines do not end in CR LF"
body() { sed -E -e '1s/^\xef\xbb\xbf//' -e 's/\r$//' "$log_unix"; }
# Every line names when, on which computer and as whom its run ran (Wine answers the user's
# login name).
lead="${record_stamp}${tab}[^${tab}]+${tab}$(id -un)${tab}"
body | grep -Evq "^$lead" && fail "a log line lacks its stamp, computer or user: $(body)"
diff -u - <(body | sed -E "s/^$lead//") >&2 <<EOF_LOG || fail "the log holds another record"
$(quiet_then_check_record "$setup")
EOF_LOG

# Checks that append to one log at the same moment leave each record whole and the byte order
# mark once, at its start.
shared_log='C:\dr4-logs\shared.log'
shared_unix="$prefix/drive_c/dr4-logs/shared.log"
pids=()
for _ in 1 2 3; do
  timeout 120 "$root/scripts/wine-run" "$tool" /check /log "$shared_log" </dev/null \
    >/dev/null 2>&1 &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || fail "a check appending to the shared log failed"; done
[ "$(grep -c $'\xef\xbb\xbf' "$shared_unix")" = 1 ] && [ "$(head -c 3 "$shared_unix")" = $'\xef\xbb\xbf' ] ||
  fail "the shared log's byte order mark is not once at its start"
shared_record="$(record_line check '[DB1]' 'already repaired (修復済み)' 'C:\QOR\DR4\Data1' \
  'C:\QOR\DR4\Data1\DRKANYO.INI'
record_line check '[未設定]' 'skipped: no DbFolder (DbFolder がありません)' '' ''
record_line check '[DB2]' 'already repaired (修復済み)' 'D:\DR4DATA' 'D:\DR4DATA\DRKANYO.INI'
record_line check result 'checked (確認しました): 2 already repaired, 1 skipped' "$setup")"
diff -u <(for _ in 1 2 3; do printf '%s\n' "$shared_record"; done) \
  <(sed -E -e '1s/^\xef\xbb\xbf//' -e 's/\r$//' -e "s/^$lead//" "$shared_unix") >&2 ||
  fail "records appended at the same moment interleaved"

cp "$log_unix" "$work/log.before"
run_tool /check
expect_status 0
diff -u <(record_line check result 'checked (確認しました): 2 already repaired, 1 skipped' "$setup") \
  <(tail -n 1 "$work/out.txt") >&2 || fail "/check printed no record on standard output"
run_tool /bogus /log "$log"
expect_status 2
grep -q '^使い方 / Usage:' "$work/err.txt" || fail "/bogus printed no usage"
run_tool /check /quiet /log "$log"
expect_status 2
grep -q '/check と /quiet' "$work/err.txt" || fail "/check /quiet was not refused"
cmp -s "$log_unix" "$work/log.before" || fail "bad arguments wrote to the log"

set_uninstall_entry
run_tool /quiet /log "$log"
expect_status 1
tail -n 1 "$log_unix" | grep -q "${tab}quiet${tab}result${tab}not installed" ||
  fail "the log does not record the missing product"
echo "PASS: command-line"
