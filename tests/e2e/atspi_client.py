#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What a screen reader hears of the running program, through the AT-SPI bus.

  atspi_client.py enable            waits for the bus launcher, sets org.a11y.Status
                                    IsEnabled and waits for the accessibility bus
  atspi_client.py run <window id>   drives the program with xdotool and checks what the
                                    bus tells
  atspi_client.py press <name>...   the press action of each named button of the main
                                    window, in order, as a screen reader's command does

Every wait is a deadline on a condition; event counts have generous bounds, since the
machine may be loaded. Exit status 0 when every check passed, 1 with a FAIL line otherwise.
"""

import os
import re
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

TITLE = "ゾラキ-J\u3000" + os.environ["ZJ_VERSION"]  # from CMake, through ctest
ZERO = "00:00'00\"000"


def log(text):
    print(f"[accessibility] {text}", flush=True)


def fail(text):
    print(f"[accessibility] FAIL: {text}", file=sys.stderr, flush=True)
    sys.exit(1)


def pump(seconds):
    """Runs the main loop for a while, so that events arrive."""
    end = time.monotonic() + seconds
    ctx = GLib.MainContext.default()
    while time.monotonic() < end:
        while ctx.pending():
            ctx.iteration(False)
        time.sleep(0.01)


def wait_for(what, condition, seconds):
    """Runs the main loop until condition() holds; fails at the deadline."""
    end = time.monotonic() + seconds
    ctx = GLib.MainContext.default()
    while True:
        while ctx.pending():
            ctx.iteration(False)
        result = condition()
        if result:
            return result
        if time.monotonic() >= end:
            fail(f"{what} (waited {seconds} s)")
        time.sleep(0.02)


def enable():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def owned():
        reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "NameHasOwner",
                              GLib.Variant("(s)", ("org.a11y.Bus",)), None,
                              Gio.DBusCallFlags.NONE, 2000, None)
        return reply.unpack()[0]

    wait_for("org.a11y.Bus on the session bus", owned, 15)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled",
                                         GLib.Variant("b", True))),
                  None, Gio.DBusCallFlags.NONE, 5000, None)
    reply = bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                          "Get", GLib.Variant("(ss)", ("org.a11y.Status", "IsEnabled")), None,
                          Gio.DBusCallFlags.NONE, 5000, None)
    if not reply.unpack()[0]:
        fail("org.a11y.Status IsEnabled did not turn true")
    address = bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                            None, None, Gio.DBusCallFlags.NONE, 10000, None).unpack()[0]
    if not address:
        fail("the launcher gave no accessibility bus address")
    log(f"accessibility bus {address}, IsEnabled true")


def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True, timeout=10)


def click(window, x, y):
    subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1"],
                   check=True, timeout=10)


def walk(node, depth=0, max_depth=12):
    yield node
    if depth > max_depth:
        return
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child, depth + 1, max_depth)


def has_state(node, state):
    return node.get_state_set().contains(state)


def text_of(node):
    if "Text" not in node.get_interfaces():
        fail(f"'{node.get_description()}' has no Text interface")
    return Atspi.Text.get_text(node, 0, -1)


class Events:
    """Every event of the kinds a screen reader listens to, with its arrival time."""

    KINDS = ["object:property-change:accessible-name", "focus:",
             "object:state-changed:focused", "object:state-changed:selected"]

    def __init__(self):
        self.log = []
        self.listener = Atspi.EventListener.new(self._on_event)
        for kind in self.KINDS:
            self.listener.register(kind)

    def _on_event(self, event):
        self.log.append((time.monotonic(), event.type, event.source, event.detail1))

    def since(self, t0, kind=None, source=None):
        return [e for e in self.log
                if e[0] >= t0 and (kind is None or e[1].startswith(kind))
                and (source is None or e[2] == source)]


def find_app():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == "zoraki-j":
            return app
    return None


def barrier(node):
    """A round trip to the program: every event it sent before answering has arrived."""
    node.clear_cache()
    node.get_state_set()
    pump(0.3)


def main_frame():
    """The program on the bus and its main window's frame; fails without one."""
    app = wait_for("the program on the accessibility bus", find_app, 20)
    frames = [app.get_child_at_index(i) for i in range(app.get_child_count())]
    frame = next((f for f in frames if f is not None and f.get_name() == TITLE), None)
    if frame is None:
        fail(f"no top-level object named {TITLE}: {[f.get_name() for f in frames if f]}")
    return app, frame


def run(window):
    app, frame = main_frame()
    if frame.get_role() != Atspi.Role.FRAME:
        fail(f"the main window's role is {frame.get_role_name()}, not frame")
    log(f"main window: {frame.get_role_name()} '{frame.get_name()}'")

    by_description = {}
    by_name = {}
    for node in walk(frame):
        if node.get_description():
            by_description[node.get_description()] = node
        by_name.setdefault(node.get_name(), node)
    readouts = {}
    for description in ["スプリット時間", "ラップ時間", "現在時刻", "記録したスプリット時間",
                        "記録したラップ時間"]:
        node = by_description.get(description)
        if node is None:
            fail(f"no object described as {description}")
        if node.get_role() != Atspi.Role.LABEL:
            fail(f"{description} is a {node.get_role_name()}, not a label")
        readouts[description] = node
    split = readouts["スプリット時間"]
    lap = readouts["ラップ時間"]
    clock = readouts["現在時刻"]
    recall_split = readouts["記録したスプリット時間"]
    recall_lap = readouts["記録したラップ時間"]
    if text_of(split) != ZERO or split.get_name() != ZERO:
        fail(f"split read-out before Start: text '{text_of(split)}', name '{split.get_name()}'")
    reset = by_name.get("Reset(R)")
    lst = by_name.get("ラップ一覧")
    if reset is None or lst is None or lst.get_role() != Atspi.Role.LIST:
        fail("no Reset(R) button or ラップ一覧 list")

    events = Events()
    pump(0.3)

    # Running: the split's time reads through the Text interface and as its name.
    key("Return")
    first = wait_for("the split read-out to count", lambda: text_of(split) != ZERO and
                     text_of(split), 5)
    pump(1.2)
    second = text_of(split)
    if not second > first:
        fail(f"the split read-out stands at {first} then {second} while running")
    log(f"split read-out while running: '{first}', then '{second}'")

    t0 = time.monotonic()
    pump(5.0)
    t1 = time.monotonic()
    counts = {}
    for what, node in [("split", split), ("lap", lap), ("clock", clock)]:
        stamps = [e[0] for e in events.since(t0, "object:property-change:accessible-name", node)
                  if e[0] < t1]
        counts[what] = len(stamps)
        gaps = [round(b - a, 2) for a, b in zip(stamps, stamps[1:])]
        log(f"{what} read-out: {len(stamps)} name changes in {t1 - t0:.1f} s, gaps {gaps}")
    for what, n in counts.items():
        if not 2 <= n <= 6:
            fail(f"the {what} read-out told {n} changes in 5 s (expected 2 to 6)")

    # Focus on Reset: the focus event there shows that focus moves are told at all.
    t_tab = time.monotonic()
    key("Tab", "Tab")
    wait_for("the focus on Reset(R)", lambda: events.since(t_tab, "focus:", reset), 5)
    if not has_state(reset, Atspi.StateType.FOCUSED):
        fail("Reset(R) has the focus but not the focused state")

    # Alt+L with the focus on Reset: the new entry is told as selected, no focus moves.
    t_lap = time.monotonic()
    key("alt+l")

    def selected_entry():
        for e in events.since(t_lap, "object:state-changed:selected"):
            if e[3] == 1 and e[2].get_role() == Atspi.Role.LIST_ITEM:
                return e[2]
        return None

    entry = wait_for("the new entry told as selected", selected_entry, 5)
    barrier(reset)
    entry_name = entry.get_name()
    if not entry_name.startswith("1 | Split "):
        fail(f"the selected entry is named '{entry_name}'")
    focus_events = [(e[1], e[2].get_name(), e[3]) for e in events.since(t_lap)
                    if e[1].startswith("focus:") or e[1].startswith("object:state-changed:focused")]
    if focus_events:
        fail(f"Alt+L with the focus on Reset told focus moves: {focus_events}")
    if not has_state(reset, Atspi.StateType.FOCUSED):
        fail("Reset(R) lost the focused state after Alt+L")
    if has_state(entry, Atspi.StateType.FOCUSED):
        fail("the new entry claims the focused state while Reset(R) has the focus")
    log(f"Alt+L: '{entry_name}' told as selected, no focus event")
    # Its times are told at once, by the recall boxes and the read-outs.
    for what, node in [("split", split), ("lap", lap), ("recalled split", recall_split),
                       ("recalled lap", recall_lap)]:
        if not events.since(t_lap, "object:property-change:accessible-name", node):
            fail(f"the {what} box told no change at the lap")
    parts = entry_name.split(" | ")
    if (len(parts) != 3 or recall_split.get_name() != parts[1].removeprefix("Split ")
            or text_of(recall_lap) != parts[2].removeprefix("Lap ")):
        fail(f"the recall boxes read '{recall_split.get_name()}' and '{text_of(recall_lap)}' "
             f"for the entry '{entry_name}'")

    # Two laps more: the selection moves on, the focus stays on Reset.
    names = [entry_name]
    for n in (2, 3):
        t_more = time.monotonic()
        key("alt+l")
        told = wait_for(f"entry {n} told as selected",
                        lambda: next((e[2] for e in events.since(t_more,
                                      "object:state-changed:selected")
                                      if e[3] == 1 and e[2].get_name() not in names), None), 5)
        barrier(reset)
        names.append(told.get_name())
        if not names[-1].startswith(f"{n} | Split ") or events.since(t_more, "focus:"):
            fail(f"lap {n}: '{names[-1]}', focus events {events.since(t_more, 'focus:')}")
    last_name = names[-1]

    # Stop (Enter presses it while running): the final time is told, then nothing more.
    t_stop = time.monotonic()
    key("Return")
    def standing():
        before = text_of(split)
        pump(0.3)
        return text_of(split) == before

    wait_for("the split read-out to stand still", standing, 5)
    barrier(split)
    final = text_of(split)
    told = events.since(t_stop, "object:property-change:accessible-name", split)
    if not told or split.get_name() != final:
        fail(f"the stop told {len(told)} changes, name '{split.get_name()}', shown '{final}'")
    t_quiet = time.monotonic()
    pump(1.5)
    late = events.since(t_quiet, "object:property-change:accessible-name", split)
    if late:
        fail(f"the stopped split read-out told {len(late)} more changes")
    log(f"stopped at '{final}', told at once")

    # Alt+K and Tab into the list tell the selected entry; inside the list an arrow key
    # moves the focus, and the walk of copy all tells only the entry where it ends.
    def focus_to(keys, what, name):
        t_key = time.monotonic()
        key(*keys)

        def focused_entry():
            focus = events.since(t_key, "focus:")
            return focus and focus[-1][2].get_role() == Atspi.Role.LIST_ITEM and focus[-1][2]

        wait_for(f"{what} to tell an entry as focused", focused_entry, 5)
        barrier(lst)
        told = [(e[2].get_name(), e[2].get_role_name()) for e in events.since(t_key, "focus:")]
        if told[-1] != (name, "list item") or any(n != name for n, r in told
                                                  if r == "list item"):
            fail(f"{what} told the focus on {told}, not on '{name}'")
        log(f"{what}: focus told on {told}")
        return told

    focus_to(["alt+k"], "Alt+K", last_name)
    focus_to(["Up"], "Up", names[1])
    focus_to(["Up"], "Up", entry_name)
    # The walk selects entries 2 and 3 in turn: each is told once, where the walk ends.
    t_walk = time.monotonic()
    told = focus_to(["alt+w"], "Alt+W (copy all)", last_name)
    if len(told) != 1:
        fail(f"the walk of copy all told {len(told)} focus moves: {told}")
    for what, node in [("recalled split", recall_split), ("recalled lap", recall_lap)]:
        n = len(events.since(t_walk, "object:property-change:accessible-name", node))
        if n != 1:
            fail(f"the walk of copy all told {n} changes of the {what} box, not 1")
    focus_to(["shift+Tab", "Tab"], "Tab", last_name)

    # A screen reader's press: Start is answered although its handler runs the stopwatch,
    # Lap records entry 4, Stop stands the read-out still.
    buttons = {n.get_name(): n for n in walk(frame) if n.get_role() == Atspi.Role.PUSH_BUTTON}

    def press(name):
        try:
            Atspi.Action.do_action(buttons[name], 0)
        except GLib.Error as e:
            fail(f"the press action of {name} was not answered: {e.message}")

    press("Start(S)")
    wait_for("the split read-out to count after the pressed Start",
             lambda: text_of(split) != final, 5)
    t_press = time.monotonic()
    press("Lap(L)")
    pressed = wait_for("entry 4 told as selected after the pressed Lap",
                       lambda: next((e[2] for e in events.since(t_press,
                                     "object:state-changed:selected")
                                     if e[3] == 1 and e[2].get_name().startswith("4 | Split ")),
                                    None), 5)
    press("Stop(D)")
    wait_for("the split read-out to stand still after the pressed Stop", standing, 5)
    log(f"press actions: Start answered, '{pressed.get_name()}', stopped at '{text_of(split)}'")

    # The fastest and the slowest of the four laps read as their entries' descriptions (by
    # the lap times their names show; a tie goes to the earlier entry); the names stay.
    def lap_ms(name):
        match = re.search(r"\| Lap (\d+):(\d\d)'(\d\d)\"(\d{3})$", name)
        if not match:
            fail(f"no lap time in the entry '{name}'")
        h, m, sec, milli = (int(g) for g in match.groups())
        return ((h * 60 + m) * 60 + sec) * 1000 + milli

    def marks():
        items = [lst.get_child_at_index(i) for i in range(lst.get_child_count())]
        for item in items:
            item.clear_cache()
        return [(item.get_name(), item.get_description()) for item in items]

    seen = marks()
    times = [lap_ms(name) for name, _ in seen]
    want = [""] * len(times)
    if len(set(times)) > 1:
        want[times.index(min(times))] = "最速のラップ"
        want[times.index(max(times))] = "最遅のラップ"
    def marked():
        now = marks()
        return [d for _, d in now] == want and now

    seen = wait_for(f"the marks {want}", marked, 5)
    if [name for name, _ in seen] != names + [pressed.get_name()]:
        fail(f"the entries read {[name for name, _ in seen]} with their marks")
    log(f"marks: {[(t, d) for t, (_, d) in zip(times, seen)]}")

    # The about window: a dialog named by its caption; the address boxes say what a
    # double-click does.
    click(window, 548, 268)
    dialog = wait_for("the about window", lambda: next(
        (app.get_child_at_index(i) for i in range(app.get_child_count())
         if app.get_child_at_index(i) is not None
         and app.get_child_at_index(i).get_name() == "About"), None), 10)
    if dialog.get_role() != Atspi.Role.DIALOG:
        fail(f"the about window is a {dialog.get_role_name()}, not a dialog")
    boxes = {n.get_name(): n.get_description() for n in walk(dialog)
             if n.get_role() == Atspi.Role.TEXT}
    want = {"ホームページ": "ダブルクリックでホームページを開きます",
            "メールアドレス": "ダブルクリックでメールを作成します"}
    if boxes != want:
        fail(f"the about window's address boxes: {boxes}")
    log(f"about window: dialog 'About', boxes {boxes}")
    key("Tab", "Tab", "space")  # from the web address box to OK
    wait_for("the about window to close", lambda: all(
        app.get_child_at_index(i) is None or app.get_child_at_index(i).get_name() != "About"
        for i in range(app.get_child_count())), 10)
    log("passed")


def press_buttons(names):
    _, frame = main_frame()
    buttons = {n.get_name(): n for n in walk(frame) if n.get_role() == Atspi.Role.PUSH_BUTTON}
    for name in names:
        if name not in buttons:
            fail(f"no button {name}: {sorted(buttons)}")
        try:
            Atspi.Action.do_action(buttons[name], 0)
        except GLib.Error as e:
            fail(f"the press action of {name} was not answered: {e.message}")
        log(f"pressed {name} by its action")


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "enable":
        enable()
    elif len(sys.argv) >= 3 and sys.argv[1] == "run":
        Atspi.init()
        run(sys.argv[2])
    elif len(sys.argv) >= 3 and sys.argv[1] == "press":
        Atspi.init()
        press_buttons(sys.argv[2:])
    else:
        fail("usage: atspi_client.py enable | run <window id> | press <name>...")


if __name__ == "__main__":
    main()
