#!/usr/bin/python3
# Reads and drives a running application through the desktop's accessibility bus, as a screen reader
# does. The end-to-end tests run it beside the application; it also serves by hand:
#
#   accessibility_bus.py APP dump                 the tree of what shows, one object a line
#   accessibility_bus.py APP find ROLE NAME       waits until such an object shows, and prints it
#   accessibility_bus.py APP gone ROLE NAME       waits until no such object shows
#   accessibility_bus.py APP press ROLE NAME      waits for it, then runs its press action (or --action's);
#                                                 with --shows ROLE2 NAME2, waits for the pop-up that opens
#                                                 holding such an object and prints its tree (it fails on
#                                                 an object there without a role), and with --close KEYS
#                                                 then types KEYS (xdotool's names) and waits until the
#                                                 pop-up no longer shows
#   accessibility_bus.py APP focus ROLE NAME      waits for it, then gives it the keyboard focus
#   accessibility_bus.py APP focused              waits until one control has the focus, and prints it
#                                                 (the innermost control of a line: a list's item);
#                                                 with --expect TEXT, until its line starts with TEXT
#   accessibility_bus.py APP roles                every object read without a role (unknown or invalid),
#                                                 each with the path that leads to it; exits with 1
#                                                 when there is one
#   accessibility_bus.py APP hear                 listens as a screen reader does, from now until it is
#                                                 ended, printing what it hears as events does (where=-), a
#                                                 line an event as it comes; first "listening"
#   accessibility_bus.py APP events ROLE NAME     listens as a screen reader does, runs the press action of
#                                                 such an object (or --action's; with --keys, types KEYS
#                                                 instead and ROLE NAME may be left out) and prints, a line
#                                                 each, what it hears: focus, showing, announcement, name
#                                                 and window events, with the window each object lies in
#                                                 (where=new: one that was not there before);
#                                                 it listens until --until ROLE2 NAME2 (or, with --opens,
#                                                 any control of a window that was not there before) is
#                                                 focused, then --settle seconds more
#   accessibility_bus.py APP listen               registers as a screen reader does and prints, a line each
#                                                 as it comes, what a person would hear until it is ended
#                                                 (SIGTERM): "announced [ROLE] 'TEXT'" for each notification
#                                                 or alert that shows, and "focus [ROLE] 'NAME'"; first
#                                                 "listening", once registered. --focus-only registers for
#                                                 focus events alone (the least a screen reader asks for);
#                                                 --keystrokes registers for key strokes too, as screen
#                                                 readers do, seeing each one ("key press NAME") and
#                                                 consuming none
#
# APP is the start of the application's name on the bus, or "pid:N" for the application of process N (two
# copies running side by side share one name). NAME is matched whole, or as a start when it
# ends in "*"; --under NAME looks only inside an object of that name. A line reads: [role] name='…' desc='…' states=a,b,… Waiting gives up after --wait seconds
# (20 by default), printing the tree it last read and exiting with 1.
import argparse
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib


def states_of(accessible):
    return sorted(state.value_nick.replace("-", " ") for state in accessible.getState().getStates())


def line_of(accessible, depth=0):
    return "%s[%s] name=%r desc=%r states=%s" % (
        "  " * depth,
        accessible.getRoleName(),
        accessible.name or "",
        accessible.description or "",
        ",".join(states_of(accessible)),
    )


def application(prefix):
    desktop = pyatspi.Registry.getDesktop(0)
    pid = int(prefix[4:]) if prefix.startswith("pid:") else None
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is None:
            continue
        try:
            if pid is not None and app.get_process_id() == pid:
                return app
        except Exception:  # an application that went away while being read
            continue
        if pid is None and (app.name or "").startswith(prefix):
            return app
    return None


def walk(accessible, path=()):
    """Every object, depth first, with its path of child indices from the application; what does not show
    is read but not descended into, as a screen reader would not reach what is inside it."""
    yield accessible, path
    if path and "showing" not in states_of(accessible):
        return
    for index in range(accessible.childCount):
        try:
            child = accessible.getChildAtIndex(index)
        except Exception:  # a child that went away while being read
            continue
        if child is not None:
            yield from walk(child, path + (index,))


def without_role(accessible):
    return accessible.getRole() in (pyatspi.ROLE_INVALID, pyatspi.ROLE_UNKNOWN)


def roleless(objects):
    """Each object read that has no role (what shows, and what is hidden right inside it, as the host of a
    page that is only there to run), as its line and the lines of the objects above it, keyed by its path of
    child indices."""
    names = {}
    found = {}
    for accessible, path in objects:
        names[path] = "[%s] %r" % (accessible.getRoleName(), accessible.name or "")
        if path and without_role(accessible):
            above = " > ".join(names[path[:depth]] for depth in range(len(path)))
            found[path] = "%s\n    in %s (child path %s)" % (
                line_of(accessible), above, ".".join(str(index) for index in path))
    return found


def report_roleless(found, where):
    """Exits with 1, naming each object `roleless` found, when there is one."""
    if not found:
        return
    print("%d object(s)%s without a role:" % (len(found), where), file=sys.stderr)
    for path in sorted(found):
        print("  " + found[path], file=sys.stderr)
    sys.exit(1)


def named(accessible, name):
    actual = accessible.name or ""
    return actual.startswith(name[:-1]) if name.endswith("*") else actual == name


def matches(accessible, role, name):
    return accessible.getRoleName() == role and "showing" in states_of(accessible) and named(accessible, name)


def read(prefix):
    """The application's showing objects, or None while it is not on the bus."""
    try:
        app = application(prefix)
    except Exception:  # the desktop's list changed while being read; read again
        return []
    if app is None:
        return None
    try:
        return list(walk(app))
    except Exception:  # the tree changed under the walk; read again
        return []


def dump(objects):
    return "\n".join(line_of(accessible, len(path)) for accessible, path in objects or [])


def wait_for(prefix, wait, test):
    """Reads the tree until `test` gives something other than None, and returns that."""
    deadline = time.monotonic() + wait
    objects = None
    while True:
        objects = read(prefix)
        if objects is not None:
            try:
                found = test(objects)
            except Exception:  # an object read a moment ago has gone (a screen being replaced): read again
                found = None
            if found is not None:
                return found
        if time.monotonic() > deadline:
            print("gave up after %ss; the tree last read:" % wait, file=sys.stderr)
            print(dump(objects) if objects is not None else "(the application is not on the bus)",
                  file=sys.stderr)
            sys.exit(1)
        time.sleep(0.25)


def first(role, name, under=None):
    """The first object of the role and name; with `under`, only inside an object of that name."""
    def find(objects):
        if under is None:
            return next((a for a, _ in objects if matches(a, role, name)), None)
        outer = [path for a, path in objects if named(a, under)]
        return next((a for a, path in objects
                     if matches(a, role, name) and any(path[:len(o)] == o and path != o for o in outer)), None)
    return find


def act(accessible, wanted):
    actions = accessible.queryAction()
    names = [actions.getName(index) for index in range(actions.nActions)]
    for index, action in enumerate(names):
        if action.lower() == wanted.lower():
            actions.doAction(index)
            return action
    print("no %s action; it offers %s" % (wanted, names), file=sys.stderr)
    sys.exit(1)


def still_shows(accessible):
    """Whether an object read before still shows; one that has gone cannot be read at all."""
    try:
        states = states_of(accessible)
    except Exception:
        return False
    return "showing" in states and "defunct" not in states


def popup_of(accessible):
    """The pop-up window `accessible` lies in: one the application does not list among its windows (a
    menu), or a dialog it lists (a popover); None when it lies in a main window."""
    while True:
        parent = accessible.parent
        if parent is None or parent.getRole() == pyatspi.ROLE_APPLICATION:
            listed = accessible.getIndexInParent() >= 0
            return accessible if not listed or accessible.getRole() == pyatspi.ROLE_DIALOG else None
        accessible = parent


def press_and_read_popup(found, arguments):
    """Presses `found` and returns the pop-up it opened, with its objects, met as a screen reader meets it:
    by the events that tell what shows (the application does not list a menu among its windows)."""
    role, name = arguments.shows
    opened = []
    looping = []

    def on_showing(event):
        if opened or not event.detail1:
            return
        try:
            popup = popup_of(event.source)
            objects = list(walk(popup)) if popup is not None else []
        except Exception:  # shown and gone again
            return
        if first(role, name)(objects) is not None:
            opened.append((popup, objects))
            if looping:
                pyatspi.Registry.stop()

    # Registered before the press: the application tells of a pop-up only while someone listens. The press
    # itself may hand over the events while it waits for its answer.
    pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
    print("did %r" % act(found, arguments.action))
    if not opened:
        def give_up():
            pyatspi.Registry.stop()
            return False

        timeout = GLib.timeout_add(int(arguments.wait * 1000), give_up)
        looping.append(True)
        pyatspi.Registry.start()
        if opened:
            GLib.source_remove(timeout)
    pyatspi.Registry.deregisterEventListener(on_showing, "object:state-changed:showing")
    if not opened:
        print("no pop-up holding [%s] %r showed within %ss" % (role, name, arguments.wait), file=sys.stderr)
        sys.exit(1)
    return opened[0]


def window_of(accessible):
    """The window (a child of the application) that `accessible` lies in, as a line; '' when it has none."""
    try:
        while accessible is not None:
            parent = accessible.parent
            if parent is None or parent.getRole() == pyatspi.ROLE_APPLICATION:
                return "[%s] %r" % (accessible.getRoleName(), accessible.name or "")
            accessible = parent
    except Exception:  # gone while being read
        pass
    return ""


# What a screen reader listens for: where the focus goes, what shows, what is said, and renamed objects.
HEARD = ("object:state-changed:focused", "object:state-changed:showing", "object:announcement",
         "object:property-change:accessible-name", "window:activate")


def heard_of(event):
    """What a listener makes of `event`: its kind, the object, its role, name and text, and the window it
    lies in; None for what is not heard (a focus or a showing lost, an object gone)."""
    try:
        source = event.source
        role = source.getRoleName()
        name = source.name or ""
        kind = event.type.minor
        if event.type.klass == "window":
            kind = "activate"
        elif event.type.major == "announcement":
            kind = "announcement"
        elif event.type.major == "property-change":
            kind = "name"
        detail = event.detail1
        text = event.any_data if isinstance(event.any_data, str) else ""
        window = window_of(source)
    except Exception:  # gone while being read
        return None
    if kind in ("focused", "showing") and not detail:
        return None
    return kind, source, role, name, text, window


def heard_line(kind, role, name, text, where, window):
    return "%s [%s] name=%r text=%r where=%s window=%s" % (kind, role, name, text, where, window)


def hear_until_ended(prefix):
    """Prints each event heard from the application, as it comes, until the process is ended."""
    pid = int(prefix[4:]) if prefix.startswith("pid:") else None

    def on_event(event):
        try:
            if pid is not None and event.host_application.get_process_id() != pid:
                return
        except Exception:  # gone while being read
            return
        heard = heard_of(event)
        if heard is not None:
            kind, _, role, name, text, window = heard
            print(heard_line(kind, role, name, text, "-", window), flush=True)

    for kind in HEARD:
        pyatspi.Registry.registerEventListener(on_event, kind)
    print("listening", flush=True)
    pyatspi.Registry.start()


def listen(arguments, target):
    """Runs the press or the keys with a listener registered, and returns each event heard as a line."""
    heard = []
    ended = []
    looping = []
    app = application(arguments.app)
    before = set()
    for index in range(app.childCount if app is not None else 0):
        window = app.getChildAtIndex(index)
        if window is not None:
            before.add("[%s] %r" % (window.getRoleName(), window.name or ""))
    until_role, until_name = arguments.until or (None, None)

    def stop():
        if looping:
            pyatspi.Registry.stop()
        return False

    def on_event(event):
        heard_event = heard_of(event)
        if heard_event is None:
            return
        kind, source, role, name, text, window = heard_event
        where = "new" if window and window not in before else "old"
        heard.append(heard_line(kind, role, name, text, where, window))
        if ended or kind != "focused":
            return
        if (until_role is not None and role == until_role and named(source, until_name)) or \
                (arguments.opens and where == "new"):
            ended.append(True)
            GLib.timeout_add(int(arguments.settle * 1000), stop)

    for kind in HEARD:
        pyatspi.Registry.registerEventListener(on_event, kind)
    if arguments.keys:
        subprocess.run(["xdotool", "key", "--clearmodifiers"] + arguments.keys.split(), check=True)
    else:
        act(target, arguments.action)
    timeout = GLib.timeout_add(int(arguments.wait * 1000), stop)
    looping.append(True)
    pyatspi.Registry.start()
    if ended:
        GLib.source_remove(timeout)
    for kind in HEARD:
        pyatspi.Registry.deregisterEventListener(on_event, kind)
    return heard, bool(ended) or (until_role is None and not arguments.opens)

# What a screen reader speaks unasked: an alert or a notification as it shows, by its name.
ANNOUNCING = (pyatspi.ROLE_ALERT, pyatspi.ROLE_NOTIFICATION)


def listen_until_ended(arguments):
    """Prints what a listener registered as `arguments` asks hears, until the process is ended."""
    pid = int(arguments.app[4:]) if arguments.app.startswith("pid:") else None

    def say(line):
        print(line, flush=True)

    def ours(event):
        if pid is None:
            return True
        try:
            return event.host_application.get_process_id() == pid
        except Exception:  # gone while being read
            return False

    def on_event(event):
        if not ours(event) or not event.detail1:
            return
        try:
            source = event.source
            role, name = source.getRole(), source.name or ""
            line = "[%s] %r" % (source.getRoleName(), name)
        except Exception:  # gone while being read
            return
        if event.type.endswith("showing") and role in ANNOUNCING:
            say("announced " + line)
        elif event.type.endswith("focused"):
            say("focus " + line)

    def on_key(key):
        if key.type == pyatspi.KEY_PRESSED_EVENT:
            say("key press %s" % key.event_string)
        return False  # seen, never consumed

    kinds = ["object:state-changed:focused"]
    if not arguments.focus_only:
        kinds.append("object:state-changed:showing")
    for kind in kinds:
        pyatspi.Registry.registerEventListener(on_event, kind)
    if arguments.keystrokes:
        pyatspi.Registry.registerKeystrokeListener(
            on_key, mask=pyatspi.allModifiers(), kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT),
            synchronous=True, preemptive=True)
    say("listening")
    pyatspi.Registry.start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("app")
    parser.add_argument("command", choices=["dump", "find", "gone", "press", "focus", "focused", "roles", "events", "listen", "hear"])
    parser.add_argument("role", nargs="?")
    parser.add_argument("name", nargs="?")
    parser.add_argument("--wait", type=float, default=20)
    parser.add_argument("--under", help="find only inside an object of this name")
    parser.add_argument("--expect", help="focused: wait until the focused control's line starts so")
    parser.add_argument("--action", default="Press", help="the action press runs (a menu bar's item: ShowMenu)")
    parser.add_argument("--shows", nargs=2, metavar=("ROLE", "NAME"),
                        help="press: wait for the pop-up that opens holding such an object")
    parser.add_argument("--close", help="press --shows: the keys that close the pop-up again")
    parser.add_argument("--keys", help="events: the keys to type (xdotool's names) in place of a press")
    parser.add_argument("--until", nargs=2, metavar=("ROLE", "NAME"),
                        help="events: listen until such an object is focused")
    parser.add_argument("--opens", action="store_true",
                        help="events: listen until a control of a window that was not there is focused")
    parser.add_argument("--settle", type=float, default=1.0,
                        help="events: how long to listen on once the focus has come")
    parser.add_argument("--focus-only", action="store_true", help="listen: register for focus events alone")
    parser.add_argument("--keystrokes", action="store_true", help="listen: register for key strokes too")
    arguments = parser.parse_args()
    if (arguments.command in ("find", "gone", "press", "focus") or
            (arguments.command == "events" and not arguments.keys)) and arguments.name is None:
        parser.error("%s needs a role and a name" % arguments.command)

    wait = arguments.wait
    target = first(arguments.role, arguments.name, arguments.under)
    if arguments.command == "dump":
        print(dump(wait_for(arguments.app, wait, lambda objects: objects or None)))
    elif arguments.command == "find":
        print(line_of(wait_for(arguments.app, wait, target)))
    elif arguments.command == "gone":
        wait_for(arguments.app, wait, lambda objects: None if target(objects) else True)
    elif arguments.command == "press" and arguments.shows:
        found = wait_for(arguments.app, wait, target)
        print(line_of(found))
        popup, objects = press_and_read_popup(found, arguments)
        print("it shows:")
        print(dump(objects))
        report_roleless(roleless(objects), " of the pop-up")
        if arguments.close:
            subprocess.run(["xdotool", "key", "--clearmodifiers"] + arguments.close.split(), check=True)
            deadline = time.monotonic() + wait
            while still_shows(popup):
                if time.monotonic() > deadline:
                    print("the pop-up still shows after %s" % arguments.close, file=sys.stderr)
                    sys.exit(1)
                time.sleep(0.25)
            print("closed by %s" % arguments.close)
    elif arguments.command == "press":
        found = wait_for(arguments.app, wait, target)
        print(line_of(found))
        print("did %r" % act(found, arguments.action))
    elif arguments.command == "focus":
        found = wait_for(arguments.app, wait, target)
        if not found.queryComponent().grabFocus():
            print("%s refused the focus" % line_of(found), file=sys.stderr)
            sys.exit(1)
        print(line_of(found))
    elif arguments.command == "listen":
        listen_until_ended(arguments)
    elif arguments.command == "hear":
        hear_until_ended(arguments.app)
    elif arguments.command == "events":
        found = None if arguments.keys else wait_for(arguments.app, wait, target)
        heard, reached = listen(arguments, found)
        print("\n".join(heard))
        if not reached:
            print("the focus never came where it was waited for within %ss" % wait, file=sys.stderr)
            sys.exit(1)
    elif arguments.command == "roles":
        def check(objects):
            try:
                return roleless(objects) if objects else None
            except Exception:  # the tree changed while it was read; read again
                return None
        report_roleless(wait_for(arguments.app, wait, check), "")
        print("every object has a role")
    elif arguments.command == "focused":
        # Focus may be told along one line (a window, a list, its item), never on two controls.
        def focused(objects):
            found = [(a, path) for a, path in objects if "focused" in states_of(a)]
            found.sort(key=lambda pair: len(pair[1]))
            if not found or any(path[:len(shorter)] != shorter
                                for (_, shorter), (_, path) in zip(found, found[1:])):
                return None
            # A text field's viewport shares its focus without being a control of its own.
            controls = [a for a, _ in found if "focusable" in states_of(a)]
            if not controls or not line_of(controls[-1]).startswith(arguments.expect or ""):
                return None
            return controls[-1]
        print(line_of(wait_for(arguments.app, wait, focused)))


if __name__ == "__main__":
    main()
