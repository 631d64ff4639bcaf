#!/usr/bin/python3
"""Asks the top-level windows of a process to close, as a window manager's
close button does: a WM_DELETE_WINDOW message to each window that takes it.

  /usr/bin/python3 close_window.py PID

Exits 0 when at least one window was asked, 1 when the process has none.
Runs on Debian's Python (python3-xlib, installed by scripts/install-deps).
"""

import sys

from Xlib import X, display, protocol


def windows_of(screen_root, pid, wm_pid):
    """The top-level windows whose _NET_WM_PID is `pid`."""
    found = []
    for window in screen_root.query_tree().children:
        owner = window.get_full_property(wm_pid, X.AnyPropertyType)
        if owner is not None and owner.value and owner.value[0] == pid:
            found.append(window)
    return found


def main():
    pid = int(sys.argv[1])
    screen = display.Display()
    wm_pid = screen.intern_atom("_NET_WM_PID")
    wm_protocols = screen.intern_atom("WM_PROTOCOLS")
    wm_delete = screen.intern_atom("WM_DELETE_WINDOW")
    asked = 0
    for window in windows_of(screen.screen().root, pid, wm_pid):
        if wm_delete not in (window.get_wm_protocols() or []):
            continue
        message = protocol.event.ClientMessage(
            window=window, client_type=wm_protocols, data=(32, [wm_delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(message)
        asked += 1
    screen.flush()
    return 0 if asked else 1


if __name__ == "__main__":
    sys.exit(main())
