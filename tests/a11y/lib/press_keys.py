#!/usr/bin/python3
"""Presses keys as a keyboard would, through the AT-SPI registry.

  /usr/bin/python3 press_keys.py Tab Tab Return shift+l ctrl+shift+d

Each argument is a key name as GDK knows it (Tab, Return, space, Escape,
Down, a, ...), optionally after modifiers joined by "+" (shift, ctrl, alt),
which are held down while the key is pressed. The registry turns each into a real X key event (XTest), so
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


MODIFIERS = {"shift": "Shift_L", "ctrl": "Control_L", "alt": "Alt_L"}


def keycode(name):
    keyval = Gdk.keyval_from_name(name)
    if keyval in (0, 0xffffff):
        raise ValueError(f"unknown key name: {name!r}")
    found, keys = Gdk.Keymap.get_default().get_entries_for_keyval(keyval)
    if not found or not keys:
        raise ValueError(f"no key on this keyboard gives {name!r}")
    return keys[0].keycode


def parse(chord):
    """'ctrl+shift+d' -> ([modifier keycodes], key keycode)."""
    *modifiers, key = chord.split("+") if chord != "+" else ["+"]
    unknown = [m for m in modifiers if m.lower() not in MODIFIERS]
    if unknown or not key:
        raise ValueError(f"bad chord: {chord!r}")
    return [keycode(MODIFIERS[m.lower()]) for m in modifiers], keycode(key)


def press(modifiers, key):
    registry = pyatspi.Registry
    for code in modifiers:
        registry.generateKeyboardEvent(code, None, pyatspi.KEY_PRESS)
    registry.generateKeyboardEvent(key, None, pyatspi.KEY_PRESSRELEASE)
    for code in reversed(modifiers):
        registry.generateKeyboardEvent(code, None, pyatspi.KEY_RELEASE)


def main():
    names = sys.argv[1:]
    if not names:
        sys.stderr.write("usage: press_keys.py KEY [KEY...]\n")
        sys.exit(2)
    try:
        chords = [parse(name) for name in names]
    except ValueError as error:
        sys.stderr.write(f"{error}\n")
        sys.exit(2)
    for modifiers, key in chords:
        press(modifiers, key)


if __name__ == "__main__":
    main()
