# shellcheck shell=bash disable=SC2154
# ($prefix and $work come from the test that sources this file, $app_rel from lib.sh.)
# Shared by the tests of two runs started at the same moment on one installation: an NLB_DR4.ini
# listing many database folders, each with a DRKANYO.INI of its own (code page 932, CRLF) in one
# of a few shapes, the bytes each must hold once repaired, the start of two commands at the same
# instant, and the checks of what both runs report. Sourced after lib.sh; sets and reads $work.

# The shapes of a database settings file (folder number modulo 4) and what the repair makes of
# each:
#   0  [Control] last, the key appended to it
#   1  [Control] first, the key after its last entry, before [Database]
#   2  no [Control]: the section and the key appended
#   3  the key already there with another value, which becomes 1
many_shapes=4
jp() { printf '%s' "$1" | iconv -f UTF-8 -t CP932; }
many_comment="$(jp '; ＤＲ４ データベース設定')"
many_name="$(jp 'データ')"
many_tables="$(jp 'Table1=顧客台帳')"$'\r\n'"$(jp 'Table2=売上明細')"$'\r\n'"$(jp 'Table3=仕入先')"$'\r\n'
many_key=$'Update201610/CorporateNo=1\r\n'
many_database() {
  printf '[Database]\r\nName=%s%s\r\n%sPath = %s\r\n' "$many_name" "$1" "$many_tables" "$2"
}
many_original() {
  local name="$1" path="$2"
  case $(("10#${name#DB}" % many_shapes)) in
    0) printf '%s%s\r\n' "$many_comment" "$name"; many_database "$name" "$path"
       printf '[Control]\r\nLastUpdate=201604\r\n' ;;
    1) printf '[Control]\r\nLastUpdate=201604\r\n'; many_database "$name" "$path" ;;
    2) many_database "$name" "$path" ;;
    3) printf '[Control]\r\nUpdate201610/CorporateNo=0\r\nLastUpdate=201604\r\n'
       many_database "$name" "$path" ;;
  esac
}
many_repaired() {
  local name="$1" path="$2"
  case $(("10#${name#DB}" % many_shapes)) in
    0) many_original "$name" "$path"; printf '%s' "$many_key" ;;
    1) printf '[Control]\r\nLastUpdate=201604\r\n%s' "$many_key"; many_database "$name" "$path" ;;
    2) many_original "$name" "$path"; printf '[Control]\r\n%s' "$many_key" ;;
    3) printf '[Control]\r\n%sLastUpdate=201604\r\n' "$many_key"; many_database "$name" "$path" ;;
  esac
}

# Lays out $1 database folders on drive D of $prefix: the product's NLB_DR4.ini naming them
# D:\MANY\DB001 and on, their original files kept in $work/many-original and their repaired ones
# in $work/many-repaired (folder by folder, as under the drive), for many_restore and the checks.
many_folders=()
many_install() {
  local count="$1" i name path
  many_root="$prefix/drive_d/MANY"
  rm -rf "$work/many-original" "$work/many-repaired"
  many_folders=()
  for ((i = 1; i <= count; i++)); do
    printf -v name 'DB%03d' "$i"
    many_folders+=("$name")
  done
  # One mkdir for all: a process start costs more than the files' writes on a busy machine.
  mkdir -p "${many_folders[@]/#/$work/many-original/}" "${many_folders[@]/#/$work/many-repaired/}"
  {
    printf '%s\r\n' "$(jp '; ＤＲ４ データベースの一覧')"
    for name in "${many_folders[@]}"; do
      path="D:\\MANY\\$name"
      many_original "$name" "$path" >"$work/many-original/$name/DRKANYO.INI"
      many_repaired "$name" "$path" >"$work/many-repaired/$name/DRKANYO.INI"
      printf '[%s]\r\nDbFolder=%s\r\nName=%s%s\r\n' "$name" "$path" "$many_name" "$name"
    done
  } >"$prefix/$app_rel/NLB_DR4.ini"
  many_restore
}

# Every database folder as it was before any repair.
many_restore() {
  rm -rf "$many_root"
  cp -a "$work/many-original" "$many_root"
}

# Every database settings file under $1 (a copy of the drive's MANY folder), folder by folder in
# the order of NLB_DR4.ini, each after a line "== <folder>": one file to read back at once, where
# a file each would cost a dozen process starts.
many_joined() {
  (cd "$1" && LC_ALL=C awk 'FNR == 1 { print "== " FILENAME } { print }' \
    "${many_folders[@]/%//DRKANYO.INI}")
}

# Runs the commands given as strings (each run by bash -c, its output in $work/run<N>.out and
# $work/run<N>.err) so that they start at the same instant: each waits on a pipe for its line,
# and one write gives every one its line at once. Sets run_status to their exit codes.
run_together() {
  local gate="$work/gate" n=0 command
  local -a pids=()
  rm -f "$gate"
  mkfifo "$gate"
  # Open for reading and writing: no open below blocks, and no waiter sees the end of the pipe.
  exec {gate_fd}<>"$gate"
  for command in "$@"; do
    n=$((n + 1))
    bash -c "read -r _ <'$gate'; $command" {gate_fd}>&- >"$work/run$n.out" \
      2>"$work/run$n.err" &
    pids+=($!)
  done
  # Every waiter is reading the pipe (or about to) before the lines go.
  sleep 0.2
  printf 'go\n%.0s' "$@" >&"$gate_fd"
  run_status=()
  for n in "${!pids[@]}"; do
    local status=0
    wait "${pids[$n]}" || status=$?
    run_status+=("$status")
  done
  exec {gate_fd}>&-
  rm -f "$gate"
}

# Both runs of the last run_together ended with exit code 0, their records list every folder as
# repaired or already repaired and end with "done". Adds to many_both_wrote the folders that both
# runs repaired (both prepared their write from the old content), and to many_found_done those
# that one run found repaired by the other.
many_both_wrote=0
many_found_done=0
many_expect_done() {
  local n counts
  for n in 1 2; do
    [ "${run_status[$((n - 1))]}" = 0 ] ||
      fail "run $n exited with ${run_status[$((n - 1))]}: $(cat "$work/run$n.err"; tail -n 3 "$work/run$n.out")"
  done
  # One pass over both records (CRs dropped): per run, its folders and whether it ended "done";
  # then the folders both repaired and those either found repaired.
  counts="$(awk -F '\t' -v folders="${#many_folders[@]}" '
    { sub(/\r$/, "") }
    FNR == 1 { run++ }
    $1 == "quiet" && $2 ~ /^\[DB[0-9]+\]$/ && $3 ~ /^(already )?repaired / {
      seen[run]++
      if ($3 ~ /^repaired/) { if (wrote[$2]++) both++ } else found++
    }
    { last[run] = $0 }
    END {
      for (r = 1; r <= 2; r++) {
        if (seen[r] != folders || last[r] !~ /^quiet\tresult\tdone /) { print "run " r; exit }
      }
      print both + 0, found + 0
    }' "$work/run1.out" "$work/run2.out")"
  case "$counts" in
    run*) fail "$counts did not report every folder repaired and end as done: $(tail -n 3 "$work/${counts/ /}.out")" ;;
  esac
  many_both_wrote=$((many_both_wrote + ${counts% *}))
  many_found_done=$((many_found_done + ${counts#* }))
}

# No file is in the database folders but their DRKANYO.INI, and no temporary file of a write
# anywhere in the prefix.
many_expect_nothing_else() {
  local stray
  stray="$(find "$many_root" -mindepth 1 ! -type d ! -name DRKANYO.INI -print -quit)"
  [ -z "$stray" ] || fail "left in a database folder: $stray"
  stray="$(find "$prefix" -name '.*.tmp' -print -quit)"
  [ -z "$stray" ] || fail "a temporary file was left: $stray"
}
