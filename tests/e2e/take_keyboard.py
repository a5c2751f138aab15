#!/usr/bin/env python3
"""Lets a key go while another client holds the keyboard for a moment, as a client does that grabs
it (a desktop's switcher, a screenshot tool, a password prompt): the program that saw the key go
down never hears its release. The grab is over within a few milliseconds, too soon for the
toolkit to count the keyboard as lost.

    take_keyboard.py

Reads key names (X keysym names: Return, Escape) on its input, one a line: for each, takes the
keyboard (an active grab on the root window), lets the key go through the XTEST extension, waits
for the release to reach it, gives the keyboard back and says "let go <keycode>". Prints "ready"
once the display is open; exits 1 when it cannot be or a grab is refused, 0 at the end of its
input. Uses the X library itself (through ctypes), like take_alt_escape.py.
"""

import ctypes
import ctypes.util
import os
import sys

KEY_RELEASE = 3
GRAB_MODE_ASYNC = 1
GRAB_SUCCESS = 0
CURRENT_TIME = 0


class XKeyEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("root", ctypes.c_ulong),
        ("subwindow", ctypes.c_ulong),
        ("time", ctypes.c_ulong),
        ("x", ctypes.c_int),
        ("y", ctypes.c_int),
        ("x_root", ctypes.c_int),
        ("y_root", ctypes.c_int),
        ("state", ctypes.c_uint),
        ("keycode", ctypes.c_uint),
        ("same_screen", ctypes.c_int),
    ]


class XEvent(ctypes.Union):
    # Xlib's XEvent is 24 longs whatever its kind.
    _fields_ = [("type", ctypes.c_int), ("key", XKeyEvent), ("pad", ctypes.c_long * 24)]


def say(words):
    print(words, flush=True)


def main():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xtest = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_int, ctypes.c_ulong]
    x11.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

    display = x11.XOpenDisplay(None)
    if not display:
        print("cannot open the display " + os.environ.get("DISPLAY", "(unset)"), file=sys.stderr)
        return 1
    root = x11.XDefaultRootWindow(display)
    say("ready")
    event = XEvent()
    for line in sys.stdin:
        name = line.strip()
        keycode = x11.XKeysymToKeycode(display, x11.XStringToKeysym(name.encode()))
        if keycode == 0:
            print("no key " + name, file=sys.stderr)
            return 1
        status = x11.XGrabKeyboard(display, root, 0, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC, CURRENT_TIME)
        if status != GRAB_SUCCESS:
            print("the grab was refused: %d" % status, file=sys.stderr)
            return 1
        xtest.XTestFakeKeyEvent(display, keycode, 0, 0)
        x11.XSync(display, 0)
        while True:
            x11.XNextEvent(display, ctypes.byref(event))
            if event.type == KEY_RELEASE and event.key.keycode == keycode:
                break
        x11.XUngrabKeyboard(display, CURRENT_TIME)
        x11.XSync(display, 0)
        say("let go %d" % keycode)
    return 0


if __name__ == "__main__":
    sys.exit(main())
