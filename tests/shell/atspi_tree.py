#!/usr/bin/python3
# The accessibility tree of a running program as a screen reader sees it, as JSON on stdout.
#   atspi_tree.py APPLICATION-NAME          every object that is showing, with its role, name,
#                                           states, place on the screen and the names of the
#                                           objects that label it
#   atspi_tree.py APPLICATION-NAME tabs N   the focus stops that Tab goes through, from the one
#                                           that has the focus on, as a person pressing it sees
#                                           them: round to the first stop again, or N stops;
#                                           a Tab after which no object says it has the focus
#                                           is a stop of role "none"
#   atspi_tree.py APPLICATION-NAME press N  Tab to the control named N and press Space on it, as
#                                           a person does without a pointer; "true" once done
#   atspi_tree.py APPLICATION-NAME reach N  Tab to the control named N and leave the focus there
import json
import subprocess
import sys
import time

import pyatspi

# Roles that hold the focus of the control inside them.
WINDOWS = ("frame", "window", "dialog")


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
        "checked": states.contains(pyatspi.STATE_CHECKED),
        "enabled": states.contains(pyatspi.STATE_ENABLED),
        "showing": states.contains(pyatspi.STATE_SHOWING),
        "box": box,
        "labels": labels,
    }


def walk(obj, window, out, depth=0, parent=None):
    if obj is None or depth > 60:
        return
    entry = describe(obj, window)
    if not entry["showing"] and depth > 0:
        return
    # A table's current cell says it has the focus while the table has it not (Qt's cells tell
    # the current one so): it has the focus that its table has.
    if entry["role"] == "table cell" and parent is not None:
        entry["focused"] = entry["focused"] and parent["focused"]
    out.append(entry)
    for i in range(obj.childCount):
        walk(obj.getChildAtIndex(i), window, out, depth + 1, entry)


def application(wanted):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name.lower() == wanted:
            return app
    return None


def tree(app):
    # Read afresh each time: the program changes under a cache that hears no events.
    app.clearCache()
    out = []
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        walk(window, window.name if window else "", out)
    return out


def focused(app):
    # The outermost focused control; a text box's viewport shares its focus, but takes none.
    for entry in tree(app):
        if entry["focused"] and entry["focusable"] and entry["role"] not in WINDOWS:
            return entry
    return {"role": "none", "name": "", "box": None, "labels": []}


def same(a, b):
    # A page that scrolls to the focus moves a control up or down, never sideways or in size.
    def steady(box):
        return None if box is None else [box[0], box[2], box[3]]

    return a["role"] == b["role"] and a["name"] == b["name"] and steady(a["box"]) == steady(b["box"])


def tab(app, before):
    subprocess.run(["xdotool", "key", "--clearmodifiers", "Tab"], check=True)
    # The focus moves as the program handles the key; a stop that does not say so is "none".
    deadline = time.monotonic() + 3
    now = focused(app)
    while same(now, before) and time.monotonic() < deadline:
        time.sleep(0.05)
        now = focused(app)
    return now


def tabs(app, most):
    stops = [focused(app)]
    if stops[0]["role"] == "none":
        # Nothing has the focus yet: the first Tab gives it.
        stops = [tab(app, stops[0])]
    while len(stops) < most:
        now = tab(app, stops[-1])
        if same(now, stops[0]):
            break
        stops.append(now)
    return stops


def reach(app, name):
    now = focused(app)
    for _ in range(60):
        if now["name"] == name:
            return True
        now = tab(app, now)
    return False


def press(app, name):
    if not reach(app, name):
        return False
    subprocess.run(["xdotool", "key", "space"], check=True)
    return True


def main():
    app = application(sys.argv[1].lower())
    if app is None:
        print("null")
        return 0
    if len(sys.argv) > 3 and sys.argv[2] == "tabs":
        print(json.dumps(tabs(app, int(sys.argv[3]))))
    elif len(sys.argv) > 3 and sys.argv[2] == "press":
        print(json.dumps(press(app, sys.argv[3])))
    elif len(sys.argv) > 3 and sys.argv[2] == "reach":
        print(json.dumps(reach(app, sys.argv[3])))
    else:
        print(json.dumps(tree(app)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
