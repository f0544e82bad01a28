#!/usr/bin/python3
# Reads and drives a running application through the desktop's accessibility bus, as a screen reader
# does. The end-to-end tests run it beside the application; it also serves by hand:
#
#   accessibility_bus.py APP dump                 the tree of what shows, one object a line
#   accessibility_bus.py APP find ROLE NAME       waits until such an object shows, and prints it; with
#                                                 --holds TEXT, until the field holds exactly TEXT
#   accessibility_bus.py APP gone ROLE NAME       waits until no such object shows
#   accessibility_bus.py APP press ROLE NAME      waits for it, then runs its press action (or --action's);
#                                                 with --shows ROLE2 NAME2, waits for the pop-up that opens
#                                                 holding such an object and prints its tree (it fails on
#                                                 an object there without a role); with --choose, then
#                                                 presses that object (a menu's item), and with --close KEYS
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
#   accessibility_bus.py APP tab                  walks the window that has the keyboard with Tab (Ctrl+Tab where
#                                                 Tab types into the control), from the control that has it
#                                                 until it comes back there (or --limit presses), listening as
#                                                 a screen reader does: a line "stop LINE" a stop, "stops N",
#                                                 then a line "fault WHAT: …" for two controls focused at once,
#                                                 an unnamed stop, a stray focus, a Tab that does not move
#                                                 (stuck), a walk that never comes back (trap), a stop in
#                                                 another window, and each control of the window Tab never
#                                                 reached (unreachable); with --popup-of ROLE NAME, types Space
#                                                 (or --keys) on such an object and walks the pop-up it
#                                                 opens, which should take the keyboard as it opens (a menu
#                                                 is walked with Down)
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
# copies running side by side share one name). NAME is matched whole, or as a start when it ends in "*";
# --under NAME looks only inside an object of that name, and --nth N takes the one after N others. A line
# reads: [role] name='…' desc='…' states=a,b,… (and text='…' for an editable field) Waiting gives up after --wait seconds (20 by default),
# printing the tree it last read and exiting with 1.
import argparse
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib


def states_of(accessible):
    return sorted(state.value_nick.replace("-", " ") for state in accessible.getState().getStates())


def typed_text(accessible):
    """What an editable field holds, or None for anything else (and for a password's field)."""
    if accessible.getRoleName() not in ("text", "entry") or "editable" not in states_of(accessible):
        return None
    try:
        return accessible.queryText().getText(0, -1)
    except NotImplementedError:
        return None


def line_of(accessible, depth=0):
    text = typed_text(accessible)
    return "%s[%s] name=%r desc=%r states=%s%s" % (
        "  " * depth,
        accessible.getRoleName(),
        accessible.name or "",
        accessible.description or "",
        ",".join(states_of(accessible)),
        "" if text is None else " text=%r" % text,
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


def first(role, name, under=None, nth=0):
    """The first object of the role and name (with `nth`, the one after `nth` others); with `under`, only inside
    an object of that name."""
    def find(objects):
        outer = [path for a, path in objects if named(a, under)] if under is not None else None
        found = [a for a, path in objects if matches(a, role, name) and
                 (outer is None or any(path[:len(o)] == o and path != o for o in outer))]
        return found[nth] if len(found) > nth else None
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


def pump(seconds, until=lambda: False):
    """Hands over the bus's events to the listeners for `seconds`, or until `until()`."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and not until():
        while context.iteration(False):
            pass
        time.sleep(0.01)


def popup_opened_by(open_it, holds, wait):
    """Runs `open_it` and returns the pop-up it opened, with its objects, once they satisfy `holds`, met as a
    screen reader meets it: by the events that tell what shows (the application does not list a menu among
    its windows); None when none did within `wait` seconds."""
    opened = []

    def on_showing(event):
        if opened or not event.detail1:
            return
        try:
            popup = popup_of(event.source)
            objects = list(walk(popup)) if popup is not None else []
        except Exception:  # shown and gone again
            return
        if objects and holds(objects):
            opened.append((popup, objects))

    # Registered before the press: the application tells of a pop-up only while someone listens.
    pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
    open_it()
    pump(wait, lambda: bool(opened))
    pyatspi.Registry.deregisterEventListener(on_showing, "object:state-changed:showing")
    return opened[0] if opened else None


def press_and_read_popup(found, arguments):
    """Presses `found` and returns the pop-up it opened holding the object --shows names, with its objects."""
    role, name = arguments.shows
    opened = popup_opened_by(lambda: print("did %r" % act(found, arguments.action)),
                             lambda objects: first(role, name)(objects) is not None, arguments.wait)
    if opened is None:
        print("no pop-up holding [%s] %r showed within %ss" % (role, name, arguments.wait), file=sys.stderr)
        sys.exit(1)
    return opened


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


# The controls a person reaches with Tab; what lies in a list, a table or a menu is reached with the arrows.
TAB_CONTROLS = {"push button", "toggle button", "check box", "radio button", "text", "password text", "combo box",
                "spin button", "slider", "link", "page tab", "entry"}
ARROW_CONTAINERS = {"list item", "table cell", "tree item", "list", "table", "tree", "tree table", "menu",
                    "popup menu", "menu bar", "combo box"}


def key_of(accessible):
    """The object's path of child indices from its application, which tells two readings of it apart."""
    path = []
    while accessible is not None and accessible.getRole() != pyatspi.ROLE_APPLICATION:
        path.append(accessible.getIndexInParent())
        accessible = accessible.parent
    return tuple(reversed(path))


def on_line(a, b):
    """Whether one of the two paths leads to the other: a list and its item share one focus."""
    shorter, longer = (a, b) if len(a) <= len(b) else (b, a)
    return longer[:len(shorter)] == shorter


def open_popup(found, keys, wait):
    """Gives `found` the keyboard and types `keys` on it, as a person opens a pop-up; returns the pop-up window
    it opened (a menu or a popover), or None."""
    def open_it():
        found.queryComponent().grabFocus()
        time.sleep(0.3)
        subprocess.run(["xdotool", "key", "--clearmodifiers"] + keys.split(), check=True)

    opened = popup_opened_by(open_it, lambda objects: True, wait)
    # What it shows as it opens shows with it.
    pump(0.5)
    return opened[0] if opened else None


def tab_walk(arguments):
    """From the control that has the keyboard, presses Tab (Ctrl+Tab where Tab types into the control) until the
    keyboard comes back to it, listening as a screen reader does; prints a line a stop ("stop LINE") and a line a
    fault: two controls focused at once, a stop without a name, a focus told for what is not the stop, a Tab that
    does not move or a walk that never comes back, and each control of the window that Tab never reached."""
    pid = int(arguments.app[4:]) if arguments.app.startswith("pid:") else None
    told = []

    def on_focus(event):
        try:
            if pid is not None and event.host_application.get_process_id() != pid:
                return
            if event.detail1:
                told.append(event.source)
        except Exception:  # gone while being read
            pass

    def focused_now(objects):
        found = [(a, path) for a, path in objects if "focused" in states_of(a)]
        # A menu's items take the keyboard without saying they could.
        controls = [(a, path) for a, path in sorted(found, key=lambda pair: len(pair[1]))
                    if "focusable" in states_of(a) or a.getRoleName() in ("menu item", "check menu item")]
        return controls[-1] if controls else None

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    faults = []
    if arguments.opener:
        # A pop-up: opened by pressing the opener, met by the events that tell what shows; it should take the
        # keyboard as it opens.
        role, name = arguments.opener
        opener = wait_for(arguments.app, arguments.wait, first(role, name))
        popup = open_popup(opener, arguments.keys or "space", arguments.wait)
        if popup is None:
            print("fault stuck: pressing %s showed no pop-up" % line_of(opener))
            return

        def popup_objects():
            try:
                return [(accessible, key_of(accessible)) for accessible, _ in walk(popup)]
            except Exception:  # changed while being read
                return []

        objects = popup_objects()
        window_key = key_of(popup)
        focus = focused_now(objects)
        if focus is None:
            # A menu opens on itself, and Down comes to its first item; anything else opens on a control.
            menu = popup.getRoleName() in ("popup menu", "menu")
            if not menu:
                faults.append("opens with nothing focused in it")
            del told[:]
            subprocess.run(["xdotool", "key", "--clearmodifiers", "Down" if menu else "Tab"], check=True)
            pump(2.0, lambda: bool(told))
            pump(0.15)
            objects = popup_objects()
            focus = focused_now(objects)
            if focus is None:
                print("fault stuck: the keyboard reaches nothing in the pop-up")
                for fault in faults:
                    print("fault " + fault)
                return
    else:
        objects = wait_for(arguments.app, arguments.wait, lambda objects: objects if focused_now(objects) else None)
        focus = focused_now(objects)
        window_key = focus[1][:1]
    start, start_key = focus
    controls = {}
    for accessible, path in objects:
        if path[:len(window_key)] != window_key or accessible.getRoleName() not in TAB_CONTROLS:
            continue
        states = states_of(accessible)
        if not {"focusable", "showing", "sensitive"} <= set(states):
            continue
        controls[path] = accessible
    # What lies inside a list, a table, a menu or a combo box is reached with the arrows, not Tab.
    containers = [path for accessible, path in objects
                  if path[:len(window_key)] == window_key and path != window_key and
                  accessible.getRoleName() in ARROW_CONTAINERS]
    for path in list(controls):
        if any(path[:len(container)] == container and path != container for container in containers):
            del controls[path]

    reached = {start_key}
    stop, stop_key = start, start_key
    print("stop " + line_of(stop), flush=True)
    for _ in range(arguments.limit):
        states = states_of(stop)
        role = stop.getRoleName()
        # Where Tab has a meaning of its own (the outline indents with it, a text may take a tab), Ctrl+Tab
        # moves on; a text that gives Tab up moves on with Tab.
        if role in ("menu item", "check menu item"):
            tries = ["Down"]
        elif role in ("table cell", "tree", "tree table"):
            tries = ["ctrl+Tab"]
        elif role == "text" and "multi line" in states and "editable" in states:
            tries = ["ctrl+Tab", "Tab"]
        else:
            tries = ["Tab"]
        for keys in tries:
            del told[:]
            subprocess.run(["xdotool", "key", "--clearmodifiers", keys], check=True)
            # What follows the first focus closely is told with it.
            deadline = time.monotonic() + 2.0
            heard, moved = [], []
            while not moved and time.monotonic() < deadline:
                pump(deadline - time.monotonic(), lambda: len(told) > len(heard))
                pump(0.15)
                heard = [(source, key_of_safe(source)) for source in told]
                heard = [(source, key) for source, key in heard if key is not None]
                moved = [(source, key) for source, key in heard if key != stop_key]
            if moved:
                break
        if not moved:
            # A window with one stop: the keyboard stays, as it would come round to it again.
            if stop_key != start_key:
                faults.append("stuck: %s does not move the keyboard on from %s" % (keys, line_of(stop)))
            break
        # The innermost of what was told last is the new stop; a focus told for anything off its line is stray.
        new, new_key = moved[-1]
        for source, key in moved[-1:] + heard:
            if on_line(key, new_key) and len(key) > len(new_key):
                new, new_key = source, key
        for source, key in heard:
            if not on_line(key, new_key) and key != stop_key:
                faults.append("stray focus: %s, on the way to %s" % (line_of(source), line_of(new)))
        try:
            if "focused" in states_of(stop) and not on_line(stop_key, new_key):
                faults.append("two focused: %s and %s" % (line_of(stop), line_of(new)))
        except Exception:  # the stop left has gone
            pass
        stop, stop_key = new, new_key
        if stop_key == start_key:
            break
        print("stop " + line_of(stop), flush=True)
        if not (stop.name or "").strip():
            faults.append("unnamed: " + line_of(stop))
        if stop_key[:len(window_key)] != window_key:
            faults.append("left the window: " + line_of(stop))
        reached.add(stop_key)
    else:
        faults.append("trap: after %d presses the keyboard has not come back to %s" %
                      (arguments.limit, line_of(start)))
    # A group of switches or choices (a segmented control) is one stop: the arrows move among them.
    grouped = {(path[:-1], controls[path].getRoleName()) for path in reached if path in controls}
    for path, accessible in sorted(controls.items()):
        if path not in reached and (path[:-1], accessible.getRoleName()) not in grouped:
            faults.append("unreachable: " + line_of(accessible))
    pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")
    print("stops %d" % len(reached))
    for fault in faults:
        print("fault " + fault)


def key_of_safe(accessible):
    try:
        return key_of(accessible)
    except Exception:  # gone while being read
        return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("app")
    parser.add_argument("command", choices=["dump", "find", "gone", "press", "focus", "focused", "roles", "events", "listen", "hear",
                                            "tab"])
    parser.add_argument("role", nargs="?")
    parser.add_argument("name", nargs="?")
    parser.add_argument("--wait", type=float, default=20)
    parser.add_argument("--under", help="find only inside an object of this name")
    parser.add_argument("--nth", type=int, default=0, help="the object after this many others of its role and name")
    parser.add_argument("--expect", help="focused: wait until the focused control's line starts so")
    parser.add_argument("--holds", help="find: wait until the field found holds exactly this text")
    parser.add_argument("--action", default="Press", help="the action press runs (a menu bar's item: ShowMenu)")
    parser.add_argument("--shows", nargs=2, metavar=("ROLE", "NAME"),
                        help="press: wait for the pop-up that opens holding such an object")
    parser.add_argument("--choose", action="store_true", help="press --shows: then press what it shows")
    parser.add_argument("--close", help="press --shows: the keys that close the pop-up again")
    parser.add_argument("--keys", help="events: the keys to type (xdotool's names) in place of a press; "
                        "tab --popup-of: the keys that open the pop-up (Space)")
    parser.add_argument("--until", nargs=2, metavar=("ROLE", "NAME"),
                        help="events: listen until such an object is focused")
    parser.add_argument("--opens", action="store_true",
                        help="events: listen until a control of a window that was not there is focused")
    parser.add_argument("--settle", type=float, default=1.0,
                        help="events: how long to listen on once the focus has come")
    parser.add_argument("--limit", type=int, default=150, help="tab: how many presses at the most")
    parser.add_argument("--popup-of", dest="opener", nargs=2, metavar=("ROLE", "NAME"),
                        help="tab: press such an object (or --action's) and walk the pop-up it opens")
    parser.add_argument("--focus-only", action="store_true", help="listen: register for focus events alone")
    parser.add_argument("--keystrokes", action="store_true", help="listen: register for key strokes too")
    arguments = parser.parse_args()
    if (arguments.command in ("find", "gone", "press", "focus") or
            (arguments.command == "events" and not arguments.keys)) and arguments.name is None:
        parser.error("%s needs a role and a name" % arguments.command)

    wait = arguments.wait
    target = first(arguments.role, arguments.name, arguments.under, arguments.nth)
    if arguments.command == "dump":
        print(dump(wait_for(arguments.app, wait, lambda objects: objects or None)))
    elif arguments.command == "find" and arguments.holds is not None:
        def holding(objects):
            found = target(objects)
            return found if found is not None and typed_text(found) == arguments.holds else None
        print(line_of(wait_for(arguments.app, wait, holding)))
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
        if arguments.choose:
            chosen = first(*arguments.shows)(objects)
            print(line_of(chosen))
            print("did %r" % act(chosen, "Press"))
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
    elif arguments.command == "tab":
        tab_walk(arguments)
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
