#!/usr/bin/python3
"""Keeps the WM_STATE of the top-level windows of an X server that has no window manager, as a
window manager would (ICCCM 4.1.3.1): NormalState while a window is mapped, WithdrawnState once it
is unmapped. Nothing else of a window manager: no frames, no placement, no focus.

Wine waits before it hides a window it takes for managed until the window manager has marked the
window as shown, and gives up only after two seconds; on a bare X server every message box and
every closed window cost those two seconds.

  wm_state.py READY_FILE
      watches $DISPLAY; writes READY_FILE once it sees every window mapped from then on, and ends
      with the X server.
"""
import sys

from Xlib import X, display, error

NORMAL_STATE, WITHDRAWN_STATE = 1, 0


def main(ready_file):
    screen = display.Display()
    root = screen.screen().root
    wm_state = screen.intern_atom("WM_STATE")
    root.change_attributes(event_mask=X.SubstructureNotifyMask)
    screen.sync()
    with open(ready_file, "w", encoding="utf-8") as ready:
        ready.write("ready\n")
    while True:
        event = screen.next_event()
        if event.type == X.MapNotify and not event.override:
            state = NORMAL_STATE
        elif event.type == X.UnmapNotify:
            state = WITHDRAWN_STATE
        else:
            continue
        # The window may be gone already (a message box destroyed as it is hidden).
        event.window.change_property(wm_state, wm_state, 32, [state, X.NONE],
                                     onerror=error.CatchError())
        screen.flush()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    try:
        main(sys.argv[1])
    except error.ConnectionClosedError:
        pass  # the X server ended
