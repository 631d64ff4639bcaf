#!/usr/bin/python3
"""Key presses and X input focus for bench/j_to_speech, kept in one process
so that no interpreter start-up falls inside a measured span.

Reads commands from standard input, one a line, and answers each with one
line:

  window PID  -> "window 0xXID" (the largest viewable top-level window whose
                 _NET_WM_PID is PID) or "window none"
  focus XID   -> "focused": raises the window and gives it the X input focus
                 (there is no window manager under Xvfb to do it)
  press KEY   -> "pressed T0 T1": presses KEY (a GDK key name) the way
                 tests/a11y/lib/press_keys.py does, as a real X key event
                 (XTest) through the AT-SPI registry; T0 and T1 are
                 CLOCK_MONOTONIC nanoseconds just before the registry is asked
                 and once it has answered

Runs on Debian's Python (pyatspi, GDK's bindings).
"""

import ctypes
import ctypes.util
import os
import sys
import time

import pyatspi

# The tests' key presser: one way to turn a key name into a key code.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "a11y", "lib"))
from press_keys import keycode  # noqa: E402

Window = ctypes.c_ulong
Atom = ctypes.c_ulong


class XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int),
        ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p), ("root", Window),
        ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
        ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
        ("screen", ctypes.c_void_p),
    ]


IS_VIEWABLE = 2
REVERT_TO_PARENT = 2
CURRENT_TIME = 0
XA_CARDINAL = 6

xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XDefaultRootWindow.restype = Window
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XInternAtom.restype = Atom
xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
xlib.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                            ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
xlib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XWindowAttributes)]
xlib.XGetWindowProperty.argtypes = [
    ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int, Atom,
    ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
xlib.XFree.argtypes = [ctypes.c_void_p]
xlib.XRaiseWindow.argtypes = [ctypes.c_void_p, Window]
xlib.XSetInputFocus.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_ulong]
xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]


class Display:
    def __init__(self):
        self.display = xlib.XOpenDisplay(None)
        if not self.display:
            raise SystemExit("cannot open the X display")
        self.root = xlib.XDefaultRootWindow(self.display)
        self.pid_atom = xlib.XInternAtom(self.display, b"_NET_WM_PID", 0)

    def pid_of(self, window):
        kind, fmt = Atom(), ctypes.c_int()
        count, rest, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        status = xlib.XGetWindowProperty(self.display, window, self.pid_atom, 0, 1, 0, XA_CARDINAL,
                                         ctypes.byref(kind), ctypes.byref(fmt), ctypes.byref(count),
                                         ctypes.byref(rest), ctypes.byref(data))
        if status != 0 or not data.value:
            return None
        try:
            # Format-32 properties come back as an array of C longs.
            return ctypes.cast(data, ctypes.POINTER(ctypes.c_long))[0] if count.value else None
        finally:
            xlib.XFree(data)

    def window_of(self, pid):
        root, parent = Window(), Window()
        children, count = ctypes.POINTER(Window)(), ctypes.c_uint()
        if not xlib.XQueryTree(self.display, self.root, ctypes.byref(root), ctypes.byref(parent),
                               ctypes.byref(children), ctypes.byref(count)):
            return None
        best, best_area = None, 0
        try:
            for i in range(count.value):
                window = children[i]
                attributes = XWindowAttributes()
                if not xlib.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)):
                    continue
                if attributes.map_state != IS_VIEWABLE or attributes.override_redirect:
                    continue
                if self.pid_of(window) != pid:
                    continue
                area = attributes.width * attributes.height
                if area > best_area:
                    best, best_area = window, area
        finally:
            if children:
                xlib.XFree(children)
        return best

    def focus(self, window):
        xlib.XRaiseWindow(self.display, window)
        xlib.XSetInputFocus(self.display, window, REVERT_TO_PARENT, CURRENT_TIME)
        xlib.XSync(self.display, 0)


def main():
    display = Display()
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        command, args = words[0], words[1:]
        try:
            if command == "window":
                window = display.window_of(int(args[0]))
                answer = f"window {hex(window) if window else 'none'}"
            elif command == "focus":
                display.focus(int(args[0], 0))
                answer = "focused"
            elif command == "press":
                code = keycode(args[0])
                before = time.monotonic_ns()
                pyatspi.Registry.generateKeyboardEvent(code, None, pyatspi.KEY_PRESSRELEASE)
                answer = f"pressed {before} {time.monotonic_ns()}"
            else:
                answer = f"error unknown command {command}"
        except Exception as error:  # noqa: BLE001 (answered, the driver decides)
            answer = f"error {error}"
        sys.stdout.write(answer + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
