"""Another machine's run rewriting a settings file in place, as the Windows profile functions do
on a share: the file's turn taken (a POSIX record lock of the turn's bytes, the lock Wine and
Samba make of LockFileEx), the file cut short and its first line written; then, once another
process has the file open and a second more, the rest. Says whether it saw another process at
the file.

Usage: settings_turn_other.py FILE READY   (READY is made once the file is cut short)
"""
import fcntl
import os
import sys
import time

TURN_OFFSET = (1 << 30) + 4096  # kSettingsTurnOffset
SEEN_WAIT = 30  # seconds the other process may take to come


def opened_elsewhere(real):
    me = os.getpid()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        if int(pid) == me:
            continue
        try:
            fds = os.listdir(f"/proc/{pid}/fd")
        except OSError:
            continue
        for fd in fds:
            try:
                if os.readlink(f"/proc/{pid}/fd/{fd}") == real:
                    return True
            except OSError:
                pass
    return False


def main():
    path, ready = sys.argv[1:3]
    real = os.path.realpath(path)
    fd = os.open(path, os.O_RDWR)
    fcntl.lockf(fd, fcntl.LOCK_EX, 1, TURN_OFFSET, os.SEEK_SET)
    text = os.pread(fd, 1 << 20, 0)
    first = text.index(b"\n") + 1
    os.ftruncate(fd, 0)
    os.pwrite(fd, text[:first], 0)
    open(ready, "w").close()
    deadline = time.monotonic() + SEEN_WAIT
    seen = False
    while not seen and time.monotonic() < deadline:
        seen = opened_elsewhere(real)
        time.sleep(0.01)
    print("saw another process at the file" if seen else "saw no other process at the file")
    time.sleep(1)
    os.pwrite(fd, text[first:], first)
    os.close(fd)


main()
