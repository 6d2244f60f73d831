#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A clipboard manager stand-in for the end-to-end cases.

  clipboard_manager.py <folder> [delay_ms]

Owns CLIPBOARD_MANAGER. On a SAVE_TARGETS request it takes the clipboard's UTF8_STRING
from its owner, writes those bytes to <folder>/saved, owns CLIPBOARD itself from then on
(serving the saved bytes, as a real manager does) and answers the request, after delay_ms
when given (a slow manager). Writes <folder>/ready once it owns the selection,
<folder>/asked when a request arrived and <folder>/answered once it replied. Ends after
120 s at the latest, or when the display goes away.
"""
import os
import sys
import time

from Xlib import X, Xatom, display
from Xlib.protocol import event

folder = sys.argv[1]
delay_s = int(sys.argv[2]) / 1000 if len(sys.argv) > 2 else 0.0
deadline = time.monotonic() + 120

d = display.Display()
win = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)
MANAGER = d.intern_atom("CLIPBOARD_MANAGER")
SAVE_TARGETS = d.intern_atom("SAVE_TARGETS")
CLIPBOARD = d.intern_atom("CLIPBOARD")
UTF8 = d.intern_atom("UTF8_STRING")
TARGETS = d.intern_atom("TARGETS")
PROPERTY = d.intern_atom("ZJ_STAND_IN")
saved = None


def mark(name, data=b""):
    with open(os.path.join(folder, name + ".tmp"), "wb") as f:
        f.write(data)
    os.replace(os.path.join(folder, name + ".tmp"), os.path.join(folder, name))


def reply(req, prop):
    notify = event.SelectionNotify(time=req.time, requestor=req.requestor, selection=req.selection,
                                   target=req.target, property=prop)
    req.requestor.send_event(notify)
    d.flush()


def next_event(until):
    """The next event before the monotonic time until, or None."""
    while time.monotonic() < until:
        if d.pending_events():
            return d.next_event()
        time.sleep(0.002)
    return None


def fetch_clipboard():
    """The clipboard owner's UTF8_STRING, or None."""
    win.convert_selection(CLIPBOARD, UTF8, PROPERTY, X.CurrentTime)
    d.flush()
    until = time.monotonic() + 10
    while True:
        ev = next_event(until)
        if ev is None:
            return None
        if ev.type == X.SelectionNotify and ev.selection == CLIPBOARD:
            if ev.property == X.NONE:
                return None
            prop = win.get_full_property(PROPERTY, X.AnyPropertyType)
            return bytes(prop.value) if prop is not None else None
        if ev.type == X.SelectionRequest:
            reply(ev, X.NONE)  # nothing else is served while the content is on its way


def serve(req):
    if req.selection == CLIPBOARD and saved is not None and req.target in (UTF8, TARGETS):
        if req.target == TARGETS:
            req.requestor.change_property(req.property, Xatom.ATOM, 32, [TARGETS, UTF8])
        else:
            req.requestor.change_property(req.property, UTF8, 8, saved)
        reply(req, req.property)
    else:
        reply(req, X.NONE)


win.set_selection_owner(MANAGER, X.CurrentTime)
d.flush()
if d.get_selection_owner(MANAGER) != win:
    sys.exit("clipboard_manager.py: cannot own CLIPBOARD_MANAGER")
mark("ready")

while time.monotonic() < deadline:
    ev = next_event(deadline)
    if ev is None:
        break
    if ev.type != X.SelectionRequest:
        continue
    if ev.selection == MANAGER and ev.target == SAVE_TARGETS:
        mark("asked")
        content = fetch_clipboard()
        if content is not None:
            saved = content
            mark("saved", saved)
            win.set_selection_owner(CLIPBOARD, X.CurrentTime)
            d.flush()
        if delay_s:
            time.sleep(delay_s)
        reply(ev, ev.property if content is not None else X.NONE)
        mark("answered")
    else:
        serve(ev)
