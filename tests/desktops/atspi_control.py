#!/usr/bin/python3
# A running program's controls as a person reaches them through the accessibility bus (a screen
# reader, switch access):
#   atspi_control.py APPLICATION press NAME   presses the showing push button NAME
#   atspi_control.py APPLICATION shows TEXT   whether a showing object's name holds TEXT
# Exits 0 when it pressed or found it, 1 when not (not there yet, or not showing).
import sys

import pyatspi


def showing(obj, depth=0):
    if obj is None or depth > 60:
        return
    if depth > 0 and not obj.getState().contains(pyatspi.STATE_SHOWING):
        return
    yield obj
    for i in range(obj.childCount):
        yield from showing(obj.getChildAtIndex(i), depth + 1)


def press(obj):
    action = obj.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == "Press":
            return action.doAction(i)
    return False


def main():
    application, verb, text = sys.argv[1].lower(), sys.argv[2], sys.argv[3]
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.name.lower() != application:
            continue
        for i in range(app.childCount):
            for obj in showing(app.getChildAtIndex(i)):
                if verb == "press" and obj.getRole() == pyatspi.ROLE_PUSH_BUTTON and obj.name == text:
                    return 0 if press(obj) else 1
                if verb == "shows" and text in (obj.name or ""):
                    return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
