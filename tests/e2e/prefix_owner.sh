#!/usr/bin/env bash
# End to end: the Linux tool run by root on a demo prefix that another user (nobody) owns, and by
# that user on root's prefix. Root takes the owner's identity before it reads anything of the
# prefix, so it writes nothing that the owner could not; a user other than root is refused
# another user's prefix, as Wine refuses it.
#
# Usage: prefix_owner.sh TOOL WORKDIR CASE
#   planted-link  the second database settings file is a link the owner laid to a root-owned file
#                 outside the prefix (mode 0644): that file keeps its bytes and its time, nothing
#                 is left beside it, the record names the database settings file that could not
#                 be written, the exit code is 3, and the first folder is repaired and its file
#                 stays the owner's; the window's run (text front end) leaves that file as well
#   owner         nothing planted: both folders are repaired and every file stays the owner's; a
#                 log in a folder that only root may enter takes the record of each run
#   refused       exit 3 with the reason on standard error, no record, no log and nothing in the
#                 prefix changed: the owner on root's prefix, root on its own prefix that others
#                 may write into, on a prefix whose owner has no user entry, and where no prefix is
# Needs root (skipped with 77 otherwise) and the user nobody. The prefixes lie in a folder under
# /tmp that nobody may enter, as do the tool's copy that nobody runs.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# The tool by its full path: the test runs from a folder of its own.
tool="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$2"
case_name="$3"
mkdir -p "$work"

if [ "$(id -u)" != 0 ]; then
  echo "SKIP: only root can run the tool on another user's prefix"
  exit 77
fi
owner=nobody
if ! id "$owner" >/dev/null 2>&1; then
  echo "SKIP: there is no user $owner"
  exit 77
fi
owner_group="$(id -gn "$owner")"

place="$(mktemp -d /tmp/dr4-prefix-owner.XXXXXX)"
trap 'rm -rf "$place"' EXIT
chmod 0755 "$place"
cd "$place"
prefix="$place/prefix"
data1="$prefix/$data1_rel/DRKANYO.INI"
data2="$prefix/$data2_rel/DRKANYO.INI"

# Runs the tool as root, or as $as_user when set, with the given arguments on prefix $pfx and no
# display; stdout to $work/out.txt, stderr to $work/err.txt; sets $status.
pfx="$prefix"
# With $input set, that text is the tool's input, as a user pressing Enter on the text window.
as_user=""
input=""
run_tool() {
  as_user_command "$as_user"
  status=0
  printf '%s' "$input" | "${as_command[@]}" env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$pfx" \
    timeout 30 "$tool" "$@" >"$work/out.txt" 2>"$work/err.txt" || status=$?
  [ "$status" -ne 124 ] || fail "the tool did not end within 30s"
}

# Every file, folder and link under $1 belongs to the owner and the owner's group.
expect_all_owned() {
  local strangers
  strangers="$(find "$1" \( ! -user "$owner" -o ! -group "$owner_group" \) -printf '%u:%g %p\n')"
  [ -z "$strangers" ] || fail "not the owner's: $strangers"
}

case "$case_name" in
  planted-link)
    owned_prefix "$prefix" "$owner"
    mkdir -m 0755 "$place/outside"
    target="$place/outside/root.ini"
    root_settings_file "$target" 0644
    target_before="$(stamp "$target")"
    ln -sfn "$target" "$data2"
    chown -h "$owner:$owner_group" "$data2"

    run_tool --quiet
    expect_status 3
    cmp -s "$target" "$work/root.ini.before" || fail "the root-owned file behind the link changed"
    [ "$(stamp "$target")" = "$target_before" ] ||
      fail "the root-owned file was rewritten: $(stamp "$target"), was $target_before"
    [ "$(ls -A "$place/outside")" = root.ini ] ||
      fail "something was left beside the root-owned file: $(ls -A "$place/outside")"
    [ "$(readlink "$data2")" = "$target" ] || fail "the link itself was replaced"
    grep -q "^quiet${tab}\[DB2\]${tab}error (エラー): D:\\\\DR4DATA\\\\DRKANYO.INI に書き込めません" \
      "$work/out.txt" || fail "the record does not name the file behind the link: $(cat "$work/out.txt")"
    grep -q "^quiet${tab}\[DB1\]${tab}repaired (修復しました)${tab}" "$work/out.txt" ||
      fail "the record does not show the first folder repaired: $(cat "$work/out.txt")"
    expect_file "$data1" "$expected/Data1-DRKANYO.INI"
    expect_all_owned "$prefix"

    # The window's run, which writes every folder, is kept to the owner's rights as well: its
    # error box names the file behind the link.
    input=$'\n\n\n\n'
    run_tool
    expect_status 0
    grep -qF 'D:\DR4DATA\DRKANYO.INI' "$work/out.txt" ||
      fail "the window did not name the file behind the link: $(cat "$work/out.txt")"
    cmp -s "$target" "$work/root.ini.before" || fail "the window's run changed the root-owned file"
    [ "$(stamp "$target")" = "$target_before" ] || fail "the window's run rewrote the root-owned file"
    expect_all_owned "$prefix"
    ;;

  owner)
    owned_prefix "$prefix" "$owner"
    snapshot "$prefix" >"$work/before"
    mkdir -m 0700 "$place/root-only"
    log="$place/root-only/dr4.log"

    run_tool --quiet --log "$log"
    expect_status 0
    [ ! -s "$work/out.txt" ] || fail "the record went to stdout as well as the log"
    expect_repaired "$prefix" "$work/before"
    expect_all_owned "$prefix"
    run_tool --check --log "$log"
    expect_status 0
    [ "$(stat -c %U "$log")" = root ] || fail "the log is not root's: $(stat -c %U "$log")"
    # Each run appended its record: both folders repaired, then both found repaired.
    for line in "quiet${tab}\[DB1\]${tab}repaired " "quiet${tab}\[DB2\]${tab}repaired " \
      "quiet${tab}result${tab}done .*: 2 repaired${tab}" \
      "check${tab}\[DB1\]${tab}already repaired " "check${tab}\[DB2\]${tab}already repaired " \
      "check${tab}result${tab}checked .*: 2 already repaired${tab}"; do
      [ "$(grep -c "$line" "$log")" = 1 ] || fail "the log lacks $line: $(cat "$log")"
    done
    ;;

  refused)
    # nobody cannot run the tool where it was built when that lies in root's home.
    cp "$tool" "$place/DR4Recovery"
    chmod 0755 "$place/DR4Recovery"
    tool="$place/DR4Recovery"
    unknown_uid=54321
    while getent passwd "$unknown_uid" >/dev/null; do unknown_uid=$((unknown_uid + 1)); done

    # Each row: who runs the tool, who owns the prefix (none: there is no prefix), its folder's
    # mode, and what the reason on standard error says (_ for a blank).
    while read -r user prefix_owner mode reason; do
      rm -rf "$prefix"
      if [ "$prefix_owner" != none ]; then
        fresh_prefix "$prefix"
        [ "$prefix_owner" = root ] || chown -hR "${prefix_owner/unknown/$unknown_uid}" "$prefix"
        chmod "$mode" "$prefix"
        snapshot "$prefix" >"$work/before"
      fi
      as_user="${user/root/}"
      run_tool --quiet --log "$place/refused.log"
      expect_status 3
      [ ! -s "$work/out.txt" ] || fail "$user on a prefix of $prefix_owner printed a record"
      [ ! -e "$place/refused.log" ] || fail "$user on a prefix of $prefix_owner opened the log"
      if ! grep -qF "Wine プレフィックス $prefix " "$work/err.txt" ||
        ! grep -q "${reason//_/ }" "$work/err.txt"; then
        fail "$user on a prefix of $prefix_owner: no reason: $(cat "$work/err.txt")"
      fi
      [ "$prefix_owner" = none ] || expect_unchanged_except "$prefix" "$work/before"
    done <<'CASES'
nobody root 0755 is_not_owned_by_you_but_by_root
root root 1777 other_users_may_write
root root 0775 other_users_may_write
root unknown 0755 has_no_user_entry
root none - No_such_file_or_directory
CASES
    ;;

  *) fail "unknown case $case_name" ;;
esac
echo "PASS: $case_name"
