#!/usr/bin/env python3
"""Takes Alt+Esc from the program as a desktop's window manager does (many switch windows on it):
it grabs Esc pressed with Alt on the X server's root window, and from that press holds the whole
keyboard until Alt is let go. The program under it sees Alt go down and then loses the keyboard to
a grab, which the toolkit does not count as losing it; Esc and Alt's release go to this process.

    take_alt_escape.py

Prints "ready" once the grab is in place, "taken" when it took an Alt+Esc and "released" when Alt
went up and the keyboard went back; then waits for the next. Exits 1 when the display cannot be
opened. Uses the X library itself (through ctypes), like settle.py.
"""

import ctypes
import ctypes.util
import os
import sys

KEY_PRESS = 2
KEY_RELEASE = 3
MOD1_MASK = 1 << 3
# The lock modifiers a keyboard may have on (Caps Lock, Num Lock): a grab names each state.
LOCK_MASKS = (0, 1 << 1, 1 << 4, (1 << 1) | (1 << 4))
GRAB_MODE_ASYNC = 1
CURRENT_TIME = 0
XK_ESCAPE = 0xFF1B
XK_ALT_L = 0xFFE9
XK_ALT_R = 0xFFEA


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


def say(word):
    print(word, flush=True)


def main():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                             ctypes.c_int, ctypes.c_int]
    x11.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_int, ctypes.c_ulong]
    x11.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XFlush.argtypes = [ctypes.c_void_p]

    display = x11.XOpenDisplay(None)
    if not display:
        print("cannot open the display " + os.environ.get("DISPLAY", "(unset)"), file=sys.stderr)
        return 1
    root = x11.XDefaultRootWindow(display)
    escape = x11.XKeysymToKeycode(display, XK_ESCAPE)
    alts = {x11.XKeysymToKeycode(display, XK_ALT_L), x11.XKeysymToKeycode(display, XK_ALT_R)} - {0}
    for lock in LOCK_MASKS:
        x11.XGrabKey(display, escape, MOD1_MASK | lock, root, 0, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC)
    x11.XSync(display, 0)
    say("ready")
    event = XEvent()
    holding = False
    while True:
        x11.XNextEvent(display, ctypes.byref(event))
        if event.type == KEY_PRESS and event.key.keycode == escape and not holding:
            # The grab of the key alone ends as Esc goes up: the keyboard stays here until Alt does.
            x11.XGrabKeyboard(display, root, 0, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC, CURRENT_TIME)
            x11.XFlush(display)
            holding = True
            say("taken")
        elif event.type == KEY_RELEASE and event.key.keycode in alts and holding:
            x11.XUngrabKeyboard(display, CURRENT_TIME)
            x11.XSync(display, 0)
            holding = False
            say("released")


if __name__ == "__main__":
    sys.exit(main())
