#!/usr/bin/env bash
# The SMB test server (smb_share.sh) itself, and what its mounts do: a table of measured facts
# about Samba 4.17 served on 127.0.0.1 and mounted twice with smbnetfs 0.6.3 (FUSE), as two client
# machines alpha and beta. Each fact is asserted, so that a change of server or client shows here
# before it shows in the tool's tests. Measured on Debian 12 (times on a 2-core machine):
#
#   server-bytes       a file written through a mount is on the server's folder byte for byte
#   write-through      write() returns once the bytes are on the server, before close or fsync
#   other-mount        each mount reads the other's new files
#   other-mount-lag    the other mount's view lags up to 1 s (FUSE's attribute and name cache): a
#                      read there returns the old length of a file rewritten longer (when it
#                      last stat()ed it; a read to the end drops what it holds), a removed name
#                      still exists; after 1 s both are right
#   rename-over        rename onto an existing file replaces it, but not atomically: the server
#                      folder has no file of that name for a moment (unlink, then rename)
#   rename-over-busy   rename onto a file open through the other mount: EEXIST, both files kept;
#                      open through the same mount: EBUSY
#   unlink-busy        unlink of a file open through the other mount: EBUSY, the file kept
#   exclusive-create   O_CREAT|O_EXCL is exclusive between processes of one mount, not between
#                      two mounts: both machines "create" the same new file
#   hard-link          EPERM
#   symlink, mkfifo    ENOSYS, EPERM
#   o-tmpfile          EOPNOTSUPP
#   xattr              getxattr, setxattr and listxattr of the share's folder: EOPNOTSUPP
#   listxattr          on a file: EIO after about 4 s (retries), and every request of that mount
#                      fails with EIO for about 3 s more (the other mount works on)
#   o-append           open(O_APPEND): the same, EIO after about 4 s and about 3 s more of EIO
#   locks              fcntl byte-range locks are local to the mount: a lock through one mount
#                      holds against another process on that mount, not against the other mount
#                      nor the server's folder
#   fsync              returns 0 and sends nothing to the server (no SMB2 FLUSH)
#   truncate           works
#   mtime-set          utimensat through a mount keeps whole seconds on the server
#   mtime-read         a mount reports the server's mtime to 100 ns (NT time)
#   new-file-mode      a new file is 0744 on the server and through the mount
#   chmod              succeeds; the server's mode stays 0744; the mount shows the DOS
#                      attributes it maps to: no write bit = read-only (open for writing then
#                      fails with EACCES, unlink still works), 0600 shows as 0644
#   chown              succeeds and changes nothing
#   statvfs            0 blocks, 0 free
#   rmdir-nonempty     ENOTEMPTY
#   machines           the server sees two client machines (a log for each)
#   server-killed      smbd killed (SIGKILL) while a file is open for writing: the next write
#                      fails with EIO after about 2 s; the bytes written before are on the server;
#                      once smbd is back the mounts work again without a remount
#
# Usage: smb_smoke.sh WORKDIR
# Needs root, port 445 and FUSE: skipped (77) without them. About 30 s (45 s on a busy machine).
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=smb_share.sh
source "$e2e_dir/smb_share.sh"

work="$(realpath -m "$1")"
smb_clear_stale "$work"
rm -rf "$work"
mkdir -p "$work/share"
cd "$work"

smb_start "$work/smb" "$work/share" || exit $?
trap smb_stop EXIT
smb_mount "$work/alpha" alpha || exit $?
smb_mount "$work/beta" beta || exit $?
alpha="$(smb_share_path "$work/alpha")"
beta="$(smb_share_path "$work/beta")"

# The probes that need no more than the two mounts and the server's folder: probe.py FACT
# ALPHA BETA SERVER prints what it observed, and after a tab the details.
cat >"$work/probe.py" <<'PY'
import errno, fcntl, multiprocessing, os, subprocess, sys, threading, time

fact, A, B, S = sys.argv[1:5]
now = time.monotonic


def err(call):
    """The errno's name, or ok."""
    try:
        call()
        return "ok"
    except OSError as e:
        return "EOPNOTSUPP" if e.errno == errno.EOPNOTSUPP else errno.errorcode[e.errno]


def put(path, data):
    with open(path, "wb") as f:
        f.write(data)


def get(path):
    with open(path, "rb") as f:
        return f.read()


def show(observed, detail=""):
    print(observed + "\t" + detail)


def server_bytes():
    data = os.urandom(256 * 1024)
    put(A + "/bytes", data)
    show("same" if get(S + "/bytes") == data else "different")


def write_through():
    fd = os.open(A + "/through", os.O_WRONLY | os.O_CREAT, 0o644)
    os.write(fd, b"on the server")
    seen = get(S + "/through")
    os.close(fd)
    show("on-server" if seen == b"on the server" else "not-on-server", repr(seen))


def other_mount():
    put(A + "/from-alpha", b"alpha")
    put(B + "/from-beta", b"beta")
    seen = get(B + "/from-alpha") == b"alpha" and get(A + "/from-beta") == b"beta"
    show("seen" if seen else "not-seen")


def other_mount_lag():
    """beta looks at two files (stat caches what it sees), alpha rewrites one longer and removes
    the other, beta reads at once and again after 1.2 s."""
    put(A + "/lag", b"short")
    put(A + "/removed", b"x")
    os.stat(B + "/lag")
    os.stat(B + "/removed")
    start = now()
    put(A + "/lag", b"a longer text")
    os.unlink(A + "/removed")
    early = (get(B + "/lag"), os.path.exists(B + "/removed"))
    took = now() - start
    time.sleep(1.2)
    late = (get(B + "/lag"), os.path.exists(B + "/removed"))
    detail = "at once %r, after 1.2 s %r" % (early, late)
    if took > 0.5:
        show("unmeasured", "the probe took %.2f s, longer than the cache holds" % took)
    elif early == (b"a lon", True) and late == (b"a longer text", False):
        show("stale-for-1s", detail)
    else:
        show("other", detail)


def rename_over():
    """Renames onto an existing file while a thread watches its name in the server's folder."""
    put(A + "/target", b"first")
    stop, gaps = [], [0]

    def watch():
        while not stop:
            if not os.path.exists(S + "/target"):
                gaps[0] += 1

    watcher = threading.Thread(target=watch)
    watcher.start()
    for i in range(30):
        put(A + "/source", b"%d" % i)
        os.rename(A + "/source", A + "/target")
    stop.append(True)
    watcher.join()
    replaced = get(S + "/target") == b"29" and not os.path.exists(S + "/source")
    show(("replaced" if replaced else "not-replaced") + "," + ("gap" if gaps[0] else "atomic"),
         "%d looks found no file" % gaps[0])


def rename_over_busy():
    put(A + "/busy", b"old")
    out = []
    for root in (B, A):
        put(A + "/new", b"new")
        fd = os.open(root + "/busy", os.O_RDONLY)
        out.append(err(lambda: os.rename(A + "/new", A + "/busy")))
        os.close(fd)
        if os.path.exists(A + "/new"):
            os.unlink(A + "/new")
    kept = get(S + "/busy") == b"old"
    show("other:%s,same:%s" % tuple(out), "old file kept" if kept else "replaced")


def unlink_busy():
    put(A + "/held", b"held")
    fd = os.open(B + "/held", os.O_RDONLY)
    result = err(lambda: os.unlink(A + "/held"))
    os.close(fd)
    show(result, "file kept" if os.path.exists(S + "/held") else "file gone")


def race(roots, rounds=20):
    """Both roots create lock<i> with O_EXCL at once, round after round: how many succeed."""
    fork = multiprocessing.get_context("fork")
    go = fork.Barrier(2)
    wins = fork.Value("i", 0)

    def racer(root):
        for i in range(rounds):
            go.wait()
            try:
                os.close(os.open(root + "/lock%d" % i, os.O_WRONLY | os.O_CREAT | os.O_EXCL))
                with wins.get_lock():
                    wins.value += 1
            except FileExistsError:
                pass

    procs = [fork.Process(target=racer, args=(r,)) for r in roots]
    for p in procs:
        p.start()
    for p in procs:
        p.join()
    for i in range(rounds):
        os.unlink(S + "/lock%d" % i)
    return wins.value


def exclusive_create():
    rounds = 20
    here, across = race((A, A), rounds), race((A, B), rounds)
    verdict = lambda wins: "exclusive" if wins == rounds else "not-exclusive"
    show("one-mount:%s,two-mounts:%s" % (verdict(here), verdict(across)),
         "%d rounds: %d and %d created" % (rounds, here, across))


def special_files():
    put(A + "/plain", b"x")
    show("link:%s,symlink:%s,mkfifo:%s,o-tmpfile:%s" % (
        err(lambda: os.link(A + "/plain", A + "/linked")),
        err(lambda: os.symlink("plain", A + "/symbolic")),
        err(lambda: os.mkfifo(A + "/fifo")),
        err(lambda: os.close(os.open(A, os.O_TMPFILE | os.O_RDWR, 0o600)))))


def xattr():
    put(A + "/attrs", b"x")
    show("get:%s,set:%s,list-folder:%s" % (
        err(lambda: os.getxattr(A + "/attrs", "user.probe")),
        err(lambda: os.setxattr(A + "/attrs", "user.probe", b"1")),
        err(lambda: os.listxattr(A))))


def outage(call):
    """call's errno and seconds, then whether the mount's next read fails and for how long; and
    whether the other mount reads meanwhile."""
    put(A + "/probe", b"probe")
    start = now()
    first = err(call)
    failed_after = now() - start
    start = now()
    next_read = err(lambda: get(A + "/probe"))
    other = err(lambda: get(B + "/probe"))
    while err(lambda: get(A + "/probe")) != "ok" and now() - start < 30:
        time.sleep(0.05)
    back_after = now() - start
    show("%s,next:%s,other-mount:%s" % (first, next_read, other),
         "failed after %.1f s, mount back after %.1f s more" % (failed_after, back_after))
    if not (1 <= failed_after <= 15 and 0.5 <= back_after <= 15):
        print("  times out of range (failed within 1-15 s, back within 0.5-15 s)", file=sys.stderr)
        sys.exit(1)


def listxattr():
    outage(lambda: os.listxattr(A + "/probe"))


def o_append():
    outage(lambda: os.close(os.open(A + "/probe", os.O_WRONLY | os.O_APPEND)))


def locks():
    put(A + "/locked", b"0123456789")
    fd = os.open(A + "/locked", os.O_RDWR)
    fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB, 4, 0)
    other = ("import fcntl, os, sys\n"
             "fd = os.open(sys.argv[1], os.O_RDWR)\n"
             "try:\n    fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB, 4, 0); print('granted')\n"
             "except OSError:\n    print('refused')\n")
    seen = [subprocess.run([sys.executable, "-c", other, root + "/locked"], capture_output=True,
                           text=True, check=True).stdout.strip() for root in (A, B, S)]
    os.close(fd)
    show("same-mount:%s,other-mount:%s,server:%s" % tuple(seen))


def fsync():
    fd = os.open(A + "/synced", os.O_WRONLY | os.O_CREAT, 0o644)
    os.write(fd, b"synced")
    result = err(lambda: os.fsync(fd))
    os.close(fd)
    show(result)


def truncate():
    put(A + "/cut", b"0123456789")
    result = err(lambda: os.truncate(A + "/cut", 4))
    show(result if get(S + "/cut") == b"0123" else result + ",not-on-server")


def granularity(ns):
    for unit, name in ((10**9, "1s"), (10**6, "1ms"), (10**3, "1us"), (100, "100ns")):
        if ns % unit == 0:
            return name
    return "1ns"


STAMP = 1234567890123456789


def mtime_set():
    put(A + "/stamped", b"x")
    os.utime(A + "/stamped", ns=(STAMP, STAMP))
    ns = os.stat(S + "/stamped").st_mtime_ns
    show(granularity(ns) if ns // 10**9 == STAMP // 10**9 else "wrong", "server has %d" % ns)


def mtime_read():
    put(S + "/stamped-on-server", b"x")
    os.utime(S + "/stamped-on-server", ns=(STAMP, STAMP))
    ns = os.stat(A + "/stamped-on-server").st_mtime_ns
    show(granularity(ns) if STAMP - ns < 100 else "wrong", "mount has %d" % ns)


def mode(path):
    return "%o" % (os.stat(path).st_mode & 0o777)


def new_file_mode():
    fd = os.open(A + "/fresh", os.O_WRONLY | os.O_CREAT, 0o600)
    os.close(fd)
    show("mount:%s,server:%s" % (mode(A + "/fresh"), mode(S + "/fresh")))


def chmod():
    put(A + "/modes", b"x")
    seen = []
    for m in (0o600, 0o444):
        os.chmod(A + "/modes", m)
        seen.append("%o:%s/%s" % (m, mode(A + "/modes"), mode(S + "/modes")))
    write = err(lambda: os.close(os.open(A + "/modes", os.O_WRONLY)))
    unlink = err(lambda: os.unlink(A + "/modes"))
    show(",".join(seen) + ",write:%s,unlink:%s" % (write, unlink), "mode mount/server")


def chown():
    put(A + "/owned", b"x")
    before = os.stat(S + "/owned").st_uid
    result = err(lambda: os.chown(A + "/owned", 65534, 65534))
    changed = os.stat(S + "/owned").st_uid != before or os.stat(A + "/owned").st_uid != before
    show(result + ("," + "changed" if changed else ",unchanged"))


def statvfs():
    st = os.statvfs(A)
    show("blocks:%d,free:%d" % (st.f_blocks, st.f_bavail))


def rmdir_nonempty():
    os.mkdir(A + "/full")
    put(A + "/full/file", b"x")
    show(err(lambda: os.rmdir(A + "/full")))


def killed_writer():
    """Writes 1 MiB, says so (ready), waits for the server's death (killed), writes again."""
    fd = os.open(A + "/killed", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    for _ in range(16):
        os.write(fd, b"k" * 65536)
    open("ready", "w").close()
    while not os.path.exists("killed"):
        time.sleep(0.01)
    start = now()
    result = err(lambda: os.write(fd, b"k" * 65536))
    took = now() - start
    err(lambda: os.close(fd))
    kept = os.path.getsize(S + "/killed")
    show("%s,%s" % (result, "kept" if kept == 16 * 65536 else "lost"),
         "write failed after %.1f s; %d bytes on the server" % (took, kept))
    if not 0.5 <= took <= 15:
        print("  time out of range (0.5-15 s)", file=sys.stderr)
        sys.exit(1)


def back():
    """After the server's restart: how long until both mounts read again."""
    start = now()
    while err(lambda: get(A + "/killed")) != "ok" or err(lambda: get(B + "/killed")) != "ok":
        if now() - start > 30:
            show("not-back")
            return
        time.sleep(0.05)
    show("back", "after %.1f s" % (now() - start))


globals()[fact.replace("-", "_")]()
PY

# Facts that need the server's side as well.
fact_fsync() {
  local log="$work/smb/server/log" result writes flushes
  smb_server_debug "0 smb2:10"
  # The server's processes take the new level from their message queues while the probe starts.
  result="$(probe fsync)"
  smb_server_debug 0
  writes="$(cat "$log"/*.log | grep -c 'opcode\[SMB2_OP_WRITE\]' || true)"
  flushes="$(cat "$log"/*.log | grep -c 'opcode\[SMB2_OP_FLUSH\]' || true)"
  # No write logged: the log cannot tell whether a flush was sent.
  if ((writes == 0)); then
    printf '%s,unlogged\n' "${result%%$'\t'*}"
  elif ((flushes)); then
    printf '%s,flush-sent\t%s flushes\n' "${result%%$'\t'*}" "$flushes"
  else
    printf '%s,no-flush\t%s writes logged, no flush\n' "${result%%$'\t'*}" "$writes"
  fi
}

fact_machines() {
  local logs=("$work"/smb/server/log/{alpha,beta}.log)
  [ -f "${logs[0]}" ] && [ -f "${logs[1]}" ] && echo "alpha+beta" && return
  echo "missing"$'\t'"$(ls "$work/smb/server/log")"
}

fact_server_killed() {
  local writer observed
  rm -f ready killed
  probe killed-writer >writer.out &
  writer=$!
  for _ in $(seq 100); do
    [ ! -f ready ] || break
    sleep 0.1
  done
  [ -f ready ] || fail "the writer did not start (see $work/writer.out)"
  smb_kill_server
  touch killed
  wait "$writer" || fail "the killed writer: $(cat writer.out)"
  smb_restart || fail "the server did not start again"
  observed="$(probe back)"
  # Both observations, then both details.
  printf '%s,%s\t%s; %s\n' "$(cut -f1 writer.out)" "$(cut -f1 <<<"$observed")" \
    "$(cut -f2 writer.out)" "$(cut -f2 <<<"$observed")"
}

probe() {
  /usr/bin/python3 "$work/probe.py" "$1" "$alpha" "$beta" "$work/share"
}

# fact               expected observation
facts=(
  "server-bytes      same"
  "write-through     on-server"
  "other-mount       seen"
  "other-mount-lag   stale-for-1s"
  "rename-over       replaced,gap"
  "rename-over-busy  other:EEXIST,same:EBUSY"
  "unlink-busy       EBUSY"
  "exclusive-create  one-mount:exclusive,two-mounts:not-exclusive"
  "special-files     link:EPERM,symlink:ENOSYS,mkfifo:EPERM,o-tmpfile:EOPNOTSUPP"
  "xattr             get:EOPNOTSUPP,set:EOPNOTSUPP,list-folder:EOPNOTSUPP"
  "listxattr         EIO,next:EIO,other-mount:ok"
  "o-append          EIO,next:EIO,other-mount:ok"
  "locks             same-mount:refused,other-mount:granted,server:granted"
  "fsync             ok,no-flush"
  "truncate          ok"
  "mtime-set         1s"
  "mtime-read        100ns"
  "new-file-mode     mount:744,server:744"
  "chmod             600:644/744,444:444/744,write:EACCES,unlink:ok"
  "chown             ok,unchanged"
  "statvfs           blocks:0,free:0"
  "rmdir-nonempty    ENOTEMPTY"
  "machines          alpha+beta"
  "server-killed     EIO,kept,back"
)

passed=0 failed=0 skipped=0
printf '%-17s %5s  %-28s %s\n' fact secs observed detail
for row in "${facts[@]}"; do
  read -r fact expected <<<"$row"
  start=$SECONDS
  handler="fact_${fact//-/_}"
  if declare -F "$handler" >/dev/null; then
    # In this shell, not in a subshell: the handler may stop and start the server.
    "$handler" >fact.out
    line="$(cat fact.out)"
  else
    line="$(probe "$fact")" || line="probe-failed"$'\t'"$line"
  fi
  observed="${line%%$'\t'*}"
  detail=""
  [[ $line != *$'\t'* ]] || detail="${line#*$'\t'}"
  printf '%-17s %5s  %-28s %s\n' "$fact" "$((SECONDS - start))" "$observed" "$detail"
  if [ "$observed" = "$expected" ]; then
    passed=$((passed + 1))
  elif [ "$observed" = unmeasured ]; then
    skipped=$((skipped + 1))
  else
    echo "FAIL: $fact: expected $expected" >&2
    failed=$((failed + 1))
  fi
done

# The harness leaves nothing behind.
smb_stop
left="$(smb_leftovers)"
[ -z "$left" ] || fail "still running after smb_stop: $left"
! grep -qF "$work/" /proc/mounts || fail "still mounted after smb_stop: $(grep -F "$work/" /proc/mounts)"
smb_stop

echo "facts: $passed passed, $failed failed, $skipped skipped"
((failed == 0))
