#!/usr/bin/python3
# The accessibility tree of a running program as a screen reader sees it, as JSON on stdout:
# every object that is showing, with its role, name, states, place on the screen and the names
# of the objects that label it. Usage: atspi_tree.py APPLICATION-NAME
import json
import sys

import pyatspi


def describe(obj, window):
    states = obj.getState()
    try:
        ext = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        box = [ext.x, ext.y, ext.width, ext.height]
    except NotImplementedError:
        box = None
    labels = []
    for relation in obj.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for i in range(relation.getNTargets()):
                labels.append(relation.getTarget(i).name)
    return {
        "role": obj.getRoleName(),
        "name": obj.name,
        "window": window,
        "focusable": states.contains(pyatspi.STATE_FOCUSABLE),
        "focused": states.contains(pyatspi.STATE_FOCUSED),
        "showing": states.contains(pyatspi.STATE_SHOWING),
        "box": box,
        "labels": labels,
    }


def walk(obj, window, out, depth=0):
    if obj is None or depth > 60:
        return
    entry = describe(obj, window)
    if not entry["showing"] and depth > 0:
        return
    out.append(entry)
    for i in range(obj.childCount):
        walk(obj.getChildAtIndex(i), window, out, depth + 1)


def main():
    wanted = sys.argv[1].lower()
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or app.name.lower() != wanted:
            continue
        out = []
        for i in range(app.childCount):
            window = app.getChildAtIndex(i)
            walk(window, window.name if window else "", out)
        print(json.dumps(out))
        return 0
    print("null")
    return 0


if __name__ == "__main__":
    sys.exit(main())
