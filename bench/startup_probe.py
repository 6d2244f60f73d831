#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Start-up time of a program to its window being mapped, under the X server in DISPLAY.

    startup_probe.py COUNT CLASS PROGRAM [ARGS...]

Launches PROGRAM COUNT + 1 times (the first warms the file and font caches and is not
counted) and prints one line per counted launch: the milliseconds from the launch to the
moment a window of class CLASS is viewable. The probe polls every half millisecond from a
process that is already running, over one X connection, so that the figure is the
program's and not the cost of starting a poller for every look.
"""
import ctypes
import ctypes.util
import os
import signal
import subprocess
import sys
import time

IS_VIEWABLE = 2


class XClassHint(ctypes.Structure):
    # Pointers, not c_char_p: the strings belong to Xlib and are given back with XFree.
    _fields_ = [("res_name", ctypes.c_void_p), ("res_class", ctypes.c_void_p)]


class XWindowAttributes(ctypes.Structure):
    # Only map_state is read; the rest are placeholders of the right size.
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
        ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
        ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
        ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
        ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
        ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
        ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p),
    ]


def load_xlib():
    xlib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XQueryTree.argtypes = [
        ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
        ctypes.POINTER(ctypes.c_uint)]
    xlib.XGetClassHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XClassHint)]
    xlib.XGetWindowAttributes.argtypes = [
        ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
    xlib.XFree.argtypes = [ctypes.c_void_p]
    # A window that goes away between two calls raises BadWindow: ignore it.
    handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
    load_xlib.handler = handler_type(lambda display, event: 0)
    xlib.XSetErrorHandler.argtypes = [handler_type]
    xlib.XSetErrorHandler(load_xlib.handler)
    return xlib


def viewable_window(xlib, display, window, wanted, depth=0):
    """True when window or one of its descendants (three levels: frames of the window
    manager) has class wanted and is viewable."""
    hint = XClassHint()
    if xlib.XGetClassHint(display, window, ctypes.byref(hint)):
        name = ctypes.string_at(hint.res_name) if hint.res_name else b""
        for pointer in (hint.res_name, hint.res_class):
            if pointer:
                xlib.XFree(pointer)
        if name == wanted:
            attrs = XWindowAttributes()
            if xlib.XGetWindowAttributes(display, window, ctypes.byref(attrs)):
                return attrs.map_state == IS_VIEWABLE
            return False
    if depth >= 3:
        return False
    root = ctypes.c_ulong()
    parent = ctypes.c_ulong()
    children = ctypes.POINTER(ctypes.c_ulong)()
    count = ctypes.c_uint()
    if not xlib.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent),
                           ctypes.byref(children), ctypes.byref(count)):
        return False
    try:
        for i in range(count.value):
            if viewable_window(xlib, display, children[i], wanted, depth + 1):
                return True
    finally:
        if children:
            xlib.XFree(children)
    return False


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    count, wanted, command = int(sys.argv[1]), sys.argv[2].encode(), sys.argv[3:]
    xlib = load_xlib()
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("startup_probe.py: cannot open the display")
    root = xlib.XDefaultRootWindow(display)
    if viewable_window(xlib, display, root, wanted):
        sys.exit("startup_probe.py: a window of that class is already up")
    for run in range(count + 1):
        t0 = time.monotonic()
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while not viewable_window(xlib, display, root, wanted):
            if process.poll() is not None or time.monotonic() - t0 > 10:
                # A program that started but never showed its window must not outlive us.
                process.kill()
                process.wait()
                sys.exit("startup_probe.py: the window did not appear")
            time.sleep(0.0005)
        t1 = time.monotonic()
        process.send_signal(signal.SIGTERM)
        process.wait()
        # Wait for the window to go before the next launch.
        while viewable_window(xlib, display, root, wanted):
            time.sleep(0.001)
        if run > 0:
            print(f"{(t1 - t0) * 1000:.1f}", flush=True)


if __name__ == "__main__":
    main()
