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

# Lays out $1 database folders, in folder $2 (default: drive D of $prefix, its MANY folder) that
# Windows paths name $3 (default D:\MANY): the product's NLB_DR4.ini in $prefix naming them
# $3\DB001 and on, their original files kept in $work/many-original and their repaired ones in
# $work/many-repaired (folder by folder, as under $2), for many_restore and the checks.
many_folders=()
many_install() {
  local count="$1" path_root="${3:-D:\MANY}" i name path
  many_root="${2:-$prefix/drive_d/MANY}"
  rm -rf "$work/many-original" "$work/many-repaired"
  many_folders=()
  for ((i = 1; i <= count; i++)); do
    printf -v name 'DB%03d' "$i"
    many_folders+=("$name")
  done
  # One mkdir for all: a process start costs more than the files' writes on a busy machine.
  mkdir -p "${many_folders[@]/#/$work/many-original/}" "${many_folders[@]/#/$work/many-repaired/}"
  for name in "${many_folders[@]}"; do
    path="$path_root\\$name"
    many_original "$name" "$path" >"$work/many-original/$name/DRKANYO.INI"
    many_repaired "$name" "$path" >"$work/many-repaired/$name/DRKANYO.INI"
  done
  many_setup_file "$prefix/$app_rel/NLB_DR4.ini" "$path_root"
  many_restore
}

# Writes to $1 an NLB_DR4.ini naming the folders of the last many_install as $2\DB001 and on:
# another machine's names for the same folders.
many_setup_file() {
  local name
  {
    printf '%s\r\n' "$(jp '; ＤＲ４ データベースの一覧')"
    for name in "${many_folders[@]}"; do
      printf '[%s]\r\nDbFolder=%s\r\nName=%s%s\r\n' "$name" "$2\\$name" "$many_name" "$name"
    done
  } >"$1"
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

# The runs whose records are the files given (default: both runs of the last run_together,
# $work/run1.out and $work/run2.out), with the exit codes in run_status, ended with exit code 0,
# their records list every folder as repaired or already repaired and end with "done". Adds to
# many_both_wrote the folders that two runs repaired (both prepared their write from the old
# content), and to many_found_done those that a run found repaired by another.
many_both_wrote=0
many_found_done=0
# shellcheck disable=SC2120  # its arguments are optional
many_expect_done() {
  local n counts records=("$@")
  ((${#records[@]})) || records=("$work/run1.out" "$work/run2.out")
  for n in "${!records[@]}"; do
    [ "${run_status[$n]}" = 0 ] ||
      fail "${records[$n]##*/} exited with ${run_status[$n]}: $(cat "${records[$n]%.out}.err"; tail -n 3 "${records[$n]}")"
  done
  # One pass over the records (CRs dropped): per run, its folders and whether it ended "done";
  # then the folders two runs repaired and those a run found repaired.
  counts="$(awk -F '\t' -v folders="${#many_folders[@]}" '
    BEGIN { for (r = 1; r < ARGC; r++) index_of[ARGV[r]] = r }
    { sub(/\r$/, ""); run = index_of[FILENAME] }
    $1 == "quiet" && $2 ~ /^\[DB[0-9]+\]$/ && $3 ~ /^(already )?repaired / {
      seen[run]++
      if ($3 ~ /^repaired/) { if (wrote[$2]++) both++ } else found++
    }
    { last[run] = $0 }
    END {
      for (r = 1; r < ARGC; r++) {
        if (seen[r] != folders || last[r] !~ /^quiet\tresult\tdone /) { print "FAILED " ARGV[r]; exit }
      }
      print both + 0, found + 0
    }' "${records[@]}")"
  case "$counts" in
    FAILED*) fail "${counts#FAILED } did not report every folder repaired and end as done: $(tail -n 3 "${counts#FAILED }")" ;;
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
