# shellcheck shell=bash
# A real SMB file server for the end-to-end tests: Samba's smbd on 127.0.0.1:445 only, serving
# folders of the test's own, and smbnetfs (FUSE) mounts of it, each mount a client machine of its
# own. Sourced by the test scripts:
#
#   smb_start SCRATCH [NAME=]DIR...  starts smbd with its configuration, state, private folder,
#                                    password database and logs under SCRATCH/server; each DIR is
#                                    shared as NAME (default: the folder's base name), read-only if
#                                    NAME is in the array smb_read_only. One throwaway account
#                                    ($smb_user, generated $smb_password) maps to the Unix user
#                                    $SMB_UNIX_USER (default root), whom the server acts as: with
#                                    another user, DIR must be that user's to write.
#                                    Returns once an authenticated tree connect to the first share
#                                    succeeds; the server's pid is in $smb_pid and
#                                    SCRATCH/server/smbd.pid, its logs in SCRATCH/server/log (but
#                                    for the start banners of samba-dcerpcd, the RPC helper smbd
#                                    starts for share lists: it writes them to /var/log/samba
#                                    whatever its configuration says).
#   smb_mount MOUNTPOINT [CLIENT]    mounts the server with smbnetfs as client machine CLIENT
#                                    (default client1, client2, ...), its HOME, configuration and
#                                    log under SCRATCH/client-CLIENT. Share NAME is then the folder
#                                    MOUNTPOINT/127.0.0.1/NAME (smbnetfs lays a mount out as
#                                    host/share; smb_share_path prints it). Returns once that
#                                    folder lists.
#   smb_unmount MOUNTPOINT           unmounts it and ends its smbnetfs.
#   smb_kill_server                  kills the server and its helper at once (SIGKILL), the mounts
#                                    left as they are: a file server that dies.
#   smb_restart                      stops the server (if it runs) and starts it again with the
#                                    same shares and account; the mounts reconnect by themselves.
#   smb_server_debug LEVEL           sets the running server's debug level (smbcontrol), e.g.
#                                    "0 smb2:10" logs each SMB2 request it serves.
#   smb_place NAME                   prints a new folder /run/dr4recovery-smb/NAME (anything there
#                                    before removed) that every user may reach, for the mounts and
#                                    prefixes of tests that run the tool as an ordinary user: the
#                                    test's own folder may lie where only root goes.
#   smb_stop                         unmounts every mount and stops the server; safe to call
#                                    again and from a trap: trap smb_stop EXIT.
#   smb_leftovers                    prints the live processes that still name SCRATCH.
#
# Needs root (port 445, mounts), smbd, smbclient and smbnetfs (scripts/setup installs them) and
# FUSE. When this machine cannot run them (not root, a program missing, port 445 taken, no FUSE)
# smb_start and smb_mount print "SKIP: <why>" and return 77, for the caller to exit with:
#   smb_start "$work/smb" "$work/share" || exit $?
# Other failures return 1 with the reason on stderr. The functions check each step themselves:
# they run in "||" lists, where errexit does not hold.
#
# The server listens on 127.0.0.1:445, which one server a machine can have: smb_start waits for
# the machine's turn at it (up to $SMB_TURN_WAIT seconds, default 600), so that tests of builds
# whose suites run side by side take turns; smb_stop, or the end of the shell, ends the turn.
#
# Nothing goes beyond 127.0.0.1: no NetBIOS, no browsing, names from the host table only.
# smbnetfs takes credentials only from a configuration file of mode 0600 (of another mode it logs
# an error, logs on without them, and the share refuses it). The mount's own semantics (no atomic
# rename over a file, no hard links, local locks, a 1 s attribute cache, ...) are left as they
# are: smb_smoke.sh measures and pins them.

smb_host=127.0.0.1
smb_user=dr4smb
smb_password=""
smb_unix_user=""
smb_dir=""
smb_conf=""
smb_pid=""
smb_shares=()
smb_clients=0
smb_turn_pid=""
# The names of the shares served read-only; set before smb_start.
smb_read_only=()
# What libfuse says when this machine does not let it mount.
smb_fuse_refusal='fuse: (device not found|failed to open /dev/fuse|mount failed)|fusermount'
smb_ended=()
declare -gA smb_mount_pid=()
declare -gA smb_mount_home=()

# Prints the folder of share $2 (default: the first) under mount point $1.
smb_share_path() {
  printf '%s/%s/%s\n' "${1%/}" "$smb_host" "${2:-${smb_shares[0]}}"
}

# Whether something answers on 127.0.0.1:445.
smb_port_taken() {
  timeout 2 bash -c "exec 3<>/dev/tcp/$smb_host/445" 2>/dev/null
}

# Prints why this machine cannot run the server and mounts, and returns 77; returns 0 if it can.
smb_usable() {
  local tool
  if [ "$(id -u)" != 0 ]; then
    echo "SKIP: the SMB server and its mounts need root"
    return 77
  fi
  for tool in smbd pdbedit smbclient smbcontrol smbnetfs fusermount; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed (scripts/setup installs it)"
      return 77
    fi
  done
  if [ ! -c /dev/fuse ] || ! grep -qw fuse /proc/filesystems; then
    echo "SKIP: FUSE is unavailable here (no /dev/fuse or no fuse file system)"
    return 77
  fi
}

# Prints the state of process $1 (R, S, Z, ...); fails when there is no such process.
smb_state() {
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  stat="${stat##*) }"
  echo "${stat%% *}"
}

# Whether process $1 lives (a zombie does not).
smb_alive() {
  local state
  state="$(smb_state "$1")" && [ "$state" != Z ]
}

# Waits up to 5 s for the processes ended so far ($smb_ended) to leave the process table: one
# whose parent ended first stays a zombie until init reaps it, and shows in pgrep until then.
smb_wait_reaped() {
  local tries=50 pid zombie
  while :; do
    zombie=""
    for pid in "${smb_ended[@]}"; do
      [ "$(smb_state "$pid")" != Z ] || { zombie="$pid" && break; }
    done
    if [ -z "$zombie" ] || ((tries-- <= 0)); then break; fi
    sleep 0.1
  done
  smb_ended=()
}

# Waits up to $1 tenths of a second for the processes $2... to end; returns 1 if one lives.
smb_wait_gone() {
  local tenths="$1" pid live
  shift
  while :; do
    live=""
    for pid; do smb_alive "$pid" && live="$pid" && break; done
    [ -n "$live" ] || return 0
    ((tenths-- > 0)) || return 1
    sleep 0.1
  done
}

# Sends signal $1 to process group $2, and SIGKILL if it has not ended after 5 s.
smb_end_group() {
  # shellcheck disable=SC2207  # pids
  smb_ended+=($(pgrep -g "$2" || true))
  kill "-$1" -- "-$2" 2>/dev/null || true
  smb_wait_gone 50 "$2" && return 0
  kill -KILL -- "-$2" 2>/dev/null || true
  smb_wait_gone 20 "$2" || echo "smb: process group $2 does not end" >&2
}

# The live processes of the server's and the mounts' programs whose command line names $1, never
# a caller that names it. A zombie has no command line to match.
smb_programs_naming() {
  # shellcheck disable=SC2001  # escapes a class of characters
  pgrep -a -f -- "$(sed 's/[][\\.*^$+?(){}|]/\\&/g' <<<"$1")" |
    awk '{ name = $2; sub(".*/", "", name) }
         name ~ /^(smbd|samba-dcerpcd|rpcd_.*|smbclient|smbnetfs)$/' || true
}

# Prints the live processes of this server and its mounts.
smb_leftovers() {
  [ -z "$smb_dir" ] || smb_programs_naming "$smb_dir/"
}

# Kills the processes listed in $1 (lines "PID COMMAND"), saying why ($2).
smb_kill_listed() {
  local pids
  [ -n "$1" ] || return 0
  echo "smb: $2: $1" >&2
  pids="$(cut -d' ' -f1 <<<"$1" | tr '\n' ' ')"
  # shellcheck disable=SC2086  # a list of pids
  kill -KILL $pids 2>/dev/null || true
  # shellcheck disable=SC2086
  smb_wait_gone 50 $pids || true
}

# Ends what an earlier run killed before its smb_stop left under folder $1: the programs that name
# it (a server left there holds port 445) and the smbnetfs mounts under it.
smb_clear_stale() {
  local dir mp type
  dir="$(realpath -m "$1")"
  smb_kill_listed "$(smb_programs_naming "$dir/")" "ending what an earlier run left"
  while read -r _ mp type _; do
    mp="$(printf '%b' "$mp")"
    if [ "$type" = fuse.smbnetfs ] && [[ $mp == "$dir"/* ]]; then
      fusermount -uz "$mp" 2>/dev/null || true
    fi
  done </proc/mounts
}

# The pid of samba-dcerpcd, the RPC helper that smbd starts on demand (for share lists), if it
# runs for this server. It leads a process group of its own.
smb_rpc_helper_pid() {
  local pid
  pid="$(cat "$smb_dir/server/run/samba-dcerpcd.pid" 2>/dev/null)" &&
    [[ $pid =~ ^[0-9]+$ ]] && smb_alive "$pid" &&
    tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "$smb_conf" && echo "$pid"
}

# Ends the server with signal $1: smbd's process group (smbd and its children), then the RPC
# helper, which no longer starts once smbd is gone.
smb_signal_server() {
  local helper
  [ -n "$smb_pid" ] || return 0
  smb_end_group "$1" "$smb_pid"
  smb_pid=""
  if helper="$(smb_rpc_helper_pid)"; then smb_end_group "$1" "$helper"; fi
  return 0
}

# Starts smbd on the configuration smb_start wrote and waits until the first share takes an
# authenticated tree connect.
smb_launch() {
  local tries=200
  if smb_port_taken; then
    echo "SKIP: port 445 on $smb_host is taken by another server"
    return 77
  fi
  # In the foreground smbd leads a process group of its own: its pid is the group's.
  smbd --foreground -s "$smb_conf" </dev/null >>"$smb_dir/server/log/smbd.out" 2>&1 &
  smb_pid=$!
  # Out of the job table: the shell reaps it without reporting a killed server's end.
  disown "$smb_pid"
  echo "$smb_pid" >"$smb_dir/server/smbd.pid"
  while ((tries-- > 0)); do
    if ! smb_alive "$smb_pid"; then
      smb_pid=""
      if grep -qs "Address already in use" "$smb_dir"/server/log/*; then
        echo "SKIP: port 445 on $smb_host is taken by another server"
        return 77
      fi
      echo "smb: smbd ended at its start; its logs:" >&2
      tail -n 20 "$smb_dir"/server/log/* >&2
      return 1
    fi
    if smb_port_taken && smbclient -s "$smb_dir/server/client.conf" -A "$smb_dir/server/auth" \
      "//$smb_host/${smb_shares[0]}" -c exit >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.1
  done
  echo "smb: the server does not answer after 20 s; its logs are in $smb_dir/server/log" >&2
  smb_signal_server KILL
  return 1
}

# A client's smb.conf: machine name $1, its state in folder $2, nothing but the host table to
# resolve names.
smb_client_conf() {
  cat <<EOF
[global]
  netbios name = $1
  disable netbios = yes
  name resolve order = host
  lock directory = $2
  state directory = $2
  cache directory = $2
  private dir = $2
  ncalrpc dir = $2/ncalrpc
EOF
}

# The server's smb.conf for the shares NAME=DIR in $@ (DIR absolute).
smb_server_conf() {
  local server="$smb_dir/server" share
  cat <<EOF
[global]
  server role = standalone server
  interfaces = $smb_host
  bind interfaces only = yes
  smb ports = 445
  disable netbios = yes
  name resolve order = host
  passdb backend = tdbsam:$server/private/passdb.tdb
  private dir = $server/private
  lock directory = $server/lock
  state directory = $server/state
  cache directory = $server/cache
  pid directory = $server/run
  ncalrpc dir = $server/run/ncalrpc
  log file = $server/log/%m.log
  max log size = 0
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes
  username map = $server/users.map
  map to guest = never
  obey pam restrictions = no
EOF
  local name read_only
  for share; do
    name="${share%%=*}" read_only=no
    [[ " ${smb_read_only[*]} " != *" $name "* ]] || read_only=yes
    printf '[%s]\n  path = %s\n  read only = %s\n  valid users = %s\n  force user = %s\n' \
      "$name" "${share#*=}" "$read_only" "$smb_unix_user" "$smb_unix_user"
  done
}

# Waits for the machine's turn at the server's port; returns 1 if another test held it too long.
# A holder process keeps the lock for as long as this shell lives: the lock's descriptor in this
# shell would pass to every program the test starts, and one that outlived the test (a Wine
# server) would keep the turn.
smb_take_turn() {
  local lock=/run/dr4recovery-smb.lock held="$smb_dir/turn-held" shell=$$
  local wait="${SMB_TURN_WAIT:-600}" tenths
  [ -z "$smb_turn_pid" ] || return 0
  rm -f "$held"
  (
    flock -w "$wait" 9 || exit 1
    : >"$held"
    while kill -0 "$shell" 2>/dev/null; do sleep 0.2; done
  ) 9>>"$lock" </dev/null >/dev/null 2>&1 &
  smb_turn_pid=$!
  disown "$smb_turn_pid"
  tenths=$((wait * 10 + 50))
  until [ -e "$held" ]; do
    if ! smb_alive "$smb_turn_pid" || ((tenths-- <= 0)); then
      echo "smb: another test's server held 127.0.0.1:445 for over $wait s ($lock)" >&2
      smb_give_turn
      return 1
    fi
    sleep 0.1
  done
}

smb_give_turn() {
  [ -n "$smb_turn_pid" ] || return 0
  kill "$smb_turn_pid" 2>/dev/null || true
  smb_turn_pid=""
}

smb_start() {
  local scratch="$1" arg name dir shares=()
  shift
  if [ -n "$smb_pid" ]; then
    echo "smb_start: a server runs already ($smb_pid)" >&2
    return 1
  fi
  if (($# == 0)); then
    echo "smb_start: no folder to share" >&2
    return 1
  fi
  smb_usable || return $?
  smb_unix_user="${SMB_UNIX_USER:-root}"
  if ! id "$smb_unix_user" >/dev/null 2>&1; then
    echo "smb_start: there is no Unix user $smb_unix_user" >&2
    return 1
  fi
  smb_shares=()
  for arg; do
    if [[ $arg == *=* ]]; then
      name="${arg%%=*}" dir="${arg#*=}"
    else
      name="$(basename "$arg")" dir="$arg"
    fi
    if ! dir="$(realpath -e "$dir" 2>/dev/null)" || [ ! -d "$dir" ]; then
      echo "smb_start: no folder $arg" >&2
      return 1
    fi
    smb_shares+=("$name")
    shares+=("$name=$dir")
  done
  smb_dir="$(realpath -m "$scratch")" || return 1
  smb_clear_stale "$smb_dir"
  local server="$smb_dir/server"
  rm -rf "$server" && mkdir -p "$server"/{private,lock,state,cache,run,log,check} &&
    chmod 0700 "$server/private" || return 1
  smb_take_turn || return 1
  smb_conf="$server/smb.conf"
  smb_password="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')" || return 1
  smb_server_conf "${shares[@]}" >"$smb_conf" || return 1
  # The account's name maps to the Unix user, whose entry in the password database holds the
  # generated password.
  echo "$smb_unix_user = $smb_user" >"$server/users.map" || return 1
  if ! printf '%s\n%s\n' "$smb_password" "$smb_password" |
    pdbedit -s "$smb_conf" -a -t -u "$smb_unix_user" >"$server/log/pdbedit.out" 2>&1; then
    echo "smb_start: pdbedit failed: $(cat "$server/log/pdbedit.out")" >&2
    return 1
  fi
  # What smbclient needs to check that the server answers.
  smb_client_conf CHECK "$server/check" >"$server/client.conf" &&
    (umask 077 && printf 'username = %s\npassword = %s\n' "$smb_user" "$smb_password" \
      >"$server/auth") || return 1
  smb_launch
}

smb_place() {
  local dir="/run/dr4recovery-smb/$1"
  smb_clear_stale "$dir"
  rm -rf "$dir" && mkdir -p "$dir" && chmod 0755 /run/dr4recovery-smb "$dir" && echo "$dir"
}

smb_restart() {
  if [ -z "$smb_dir" ]; then
    echo "smb_restart: no server was started" >&2
    return 1
  fi
  smb_signal_server TERM
  smb_launch
}

smb_kill_server() {
  smb_signal_server KILL
}

smb_server_debug() {
  smbcontrol -s "$smb_conf" smbd debug "$1" >/dev/null
}

smb_mount() {
  local mp client home other pid share tries=200
  if [ -z "$smb_pid" ]; then
    echo "smb_mount: no server runs" >&2
    return 1
  fi
  mkdir -p "$1" && mp="$(realpath -e "$1")" || return 1
  if [ -n "${smb_mount_pid[$mp]:-}" ]; then
    echo "smb_mount: $mp is mounted already" >&2
    return 1
  fi
  smb_clients=$((smb_clients + 1))
  client="${2:-client$smb_clients}"
  home="$smb_dir/client-$client"
  for other in "${smb_mount_home[@]}"; do
    if [ "$other" = "$home" ]; then
      echo "smb_mount: client $client has a mount already" >&2
      return 1
    fi
  done
  rm -rf "$home" && mkdir -p "$home/.smb" "$home/state" &&
    smb_client_conf "$client" "$home/state" >"$home/.smb/smb.conf" || return 1
  # No browsing (it would broadcast) and no desktop keyring: the file's account only.
  (
    umask 077
    printf 'auth "%s" "%s" "%s"\nsmb_query_browsers "false"\nuse_libsecret "false"\n' \
      "$smb_host" "$smb_user" "$smb_password" >"$home/.smb/smbnetfs.conf"
  ) && chmod 0600 "$home/.smb/smbnetfs.conf" || return 1
  HOME="$home" smbnetfs "$mp" -f \
    -o "config=$home/.smb/smbnetfs.conf,log_file=$home/smbnetfs.log,allow_other" \
    </dev/null >"$home/smbnetfs.out" 2>&1 &
  pid=$!
  disown "$pid"
  smb_mount_pid[$mp]=$pid
  smb_mount_home[$mp]=$home
  share="$(smb_share_path "$mp")"
  while ((tries-- > 0)); do
    if ! smb_alive "$pid"; then
      unset "smb_mount_pid[$mp]" "smb_mount_home[$mp]"
      if grep -qE "$smb_fuse_refusal" "$home/smbnetfs.out"; then
        echo "SKIP: FUSE refuses the mount: $(grep -m1 -E "$smb_fuse_refusal" "$home/smbnetfs.out")"
        return 77
      fi
      echo "smb_mount: smbnetfs ended: $(cat "$home/smbnetfs.out")" >&2
      return 1
    fi
    ls "$share" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "smb_mount: $share does not list after 20 s; see $home/smbnetfs.log" >&2
  smb_unmount "$mp"
  return 1
}

smb_unmount() {
  local mp pid
  mp="$(realpath -m "$1")"
  pid="${smb_mount_pid[$mp]:-}"
  if [ -z "$pid" ]; then
    echo "smb_unmount: $mp is not mounted here" >&2
    return 1
  fi
  # shellcheck disable=SC2207  # pids
  smb_ended+=("$pid" $(pgrep -P "$pid" || true))
  fusermount -u "$mp" 2>/dev/null || fusermount -uz "$mp" 2>/dev/null || true
  # Its children (one for each connection) end with it.
  smb_wait_gone 50 "$pid" || kill -KILL "$pid" 2>/dev/null || true
  unset "smb_mount_pid[$mp]" "smb_mount_home[$mp]"
  return 0
}

smb_stop() {
  local mp
  for mp in "${!smb_mount_pid[@]}"; do smb_unmount "$mp"; done
  smb_signal_server TERM
  # Nothing by the steps above; this ends what a fault of theirs would leave.
  smb_kill_listed "$(smb_leftovers)" "ending what smb_stop left"
  smb_wait_reaped
  smb_give_turn
}
