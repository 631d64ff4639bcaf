#!/usr/bin/python3
"""Prints, as JSON, the accessible objects of interest of a running app.

Looks the app up on the AT-SPI bus (by process id, else by name), walks its
tree of accessible objects (the GTK window and, inside the web view, the
page) and prints the objects whose role is one of those asked for:

  /usr/bin/python3 accessible_objects.py --pid 1234 [--pid 1235]
      [--name lumo] [--roles entry,push button] [--all] [--timeout 10]

Output: {"app": {"name", "pid"}, "objects": [{"role", "name", "description",
"states", "attributes", "depth"}, ...]} in tree order. Exits 2 with a
message on standard error when the app is not found in time.

Runs on Debian's Python (it has pyatspi); the first python3 on PATH may be
another one without it.
"""

import argparse
import json
import sys
import time

try:
    import pyatspi
except ImportError as error:
    sys.stderr.write(
        f"pyatspi is missing ({error}): run this with /usr/bin/python3 "
        "and install python3-pyatspi (scripts/install-deps)\n")
    sys.exit(3)

DEFAULT_ROLES = [
    "frame",
    "document web",
    "heading",
    "entry",
    "password text",
    "check box",
    "push button",
    "notification",
]

# Deeper than any real page; stops a cycle in a broken tree.
MAX_DEPTH = 60


# Role names that newer AT-SPI libraries spell differently (at-spi2-core
# 2.56, Debian 13: "button"), under the name the tests use.
RENAMED_ROLES = {"button": "push button"}


def role_name(accessible):
    name = accessible.getRoleName()
    return RENAMED_ROLES.get(name, name)


def describe(accessible, depth):
    states = sorted(
        pyatspi.stateToString(state)
        for state in accessible.getState().getStates())
    attributes = {}
    for pair in accessible.getAttributes() or []:
        key, _, value = pair.partition(":")
        attributes[key] = value
    return {
        "role": role_name(accessible),
        "name": accessible.name or "",
        "description": accessible.description or "",
        "states": states,
        "attributes": attributes,
        "depth": depth,
    }


def walk(accessible, depth, roles, found):
    if accessible is None or depth > MAX_DEPTH:
        return
    try:
        item = describe(accessible, depth)
        count = accessible.childCount
    except Exception:  # The object went away while we looked at it.
        return
    if roles is None or item["role"] in roles:
        found.append(item)
    for index in range(count):
        try:
            child = accessible.getChildAtIndex(index)
        except Exception:
            continue
        walk(child, depth + 1, roles, found)


def find_app(pids, name):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        try:
            app = desktop.getChildAtIndex(index)
            if app is None:
                continue
            if pids:
                if app.get_process_id() in pids:
                    return app
            elif (app.name or "").lower() == name.lower():
                return app
        except Exception:
            continue
    return None


def known_apps():
    names = []
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        try:
            app = desktop.getChildAtIndex(index)
            names.append(f"{app.name!r} (pid {app.get_process_id()})")
        except Exception:
            continue
    return ", ".join(names) or "none"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--pid", type=int, action="append", default=[],
                        help="process id of the app (repeatable)")
    parser.add_argument("--name", default="lumo",
                        help="app name, used when no --pid is given")
    parser.add_argument("--roles", default=",".join(DEFAULT_ROLES),
                        help="comma-separated role names to print")
    parser.add_argument("--all", action="store_true",
                        help="print every object, whatever its role")
    parser.add_argument("--timeout", type=float, default=10.0,
                        help="seconds to wait for the app to appear")
    args = parser.parse_args()

    roles = None if args.all else {
        role.strip() for role in args.roles.split(",") if role.strip()}
    deadline = time.monotonic() + args.timeout
    app = find_app(set(args.pid), args.name)
    while app is None and time.monotonic() < deadline:
        time.sleep(0.1)
        app = find_app(set(args.pid), args.name)
    if app is None:
        wanted = f"pid {args.pid}" if args.pid else f"name {args.name!r}"
        sys.stderr.write(
            f"no app with {wanted} on the accessibility bus after "
            f"{args.timeout} s; apps there: {known_apps()}\n")
        sys.exit(2)

    found = []
    walk(app, 0, roles, found)
    result = {
        "app": {"name": app.name, "pid": app.get_process_id()},
        "objects": found,
    }
    sys.stdout.reconfigure(encoding="utf-8")
    json.dump(result, sys.stdout, ensure_ascii=False, indent=1)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
