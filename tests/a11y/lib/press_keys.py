#!/usr/bin/python3
"""Presses keys as a keyboard would, through the AT-SPI registry.

  /usr/bin/python3 press_keys.py Tab Tab Return

Each argument is a key name as GDK knows it (Tab, Return, space, Escape,
Down, a, ...). The registry turns each into a real X key event (XTest), so
it reaches the focused window and, like a real key, is seen by the screen
reader too: Orca decides how to present a focus change from the key that
caused it, which keys sent into the web view by WebDriver do not show it.

Runs on Debian's Python (it has pyatspi and GDK's bindings).
"""

import sys

try:
    import gi
    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk
    import pyatspi
except (ImportError, ValueError) as error:
    sys.stderr.write(
        f"{error}: run this with /usr/bin/python3 with python3-pyatspi and "
        "gir1.2-gtk-3.0 installed (scripts/install-deps)\n")
    sys.exit(3)


def main():
    names = sys.argv[1:]
    if not names:
        sys.stderr.write("usage: press_keys.py KEY [KEY...]\n")
        sys.exit(2)
    keyvals = []
    for name in names:
        keyval = Gdk.keyval_from_name(name)
        if keyval in (0, 0xffffff):
            sys.stderr.write(f"unknown key name: {name!r}\n")
            sys.exit(2)
        keyvals.append(keyval)
    for keyval in keyvals:
        pyatspi.Registry.generateKeyboardEvent(keyval, None, pyatspi.KEY_SYM)


if __name__ == "__main__":
    main()
