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
input. Uses the X library itself (through ctypes), through xkeys.py, like take_alt_escape.py.
"""

import ctypes
import ctypes.util
import sys

from xkeys import CURRENT_TIME, GRAB_MODE_ASYNC, GRAB_SUCCESS, KEY_RELEASE, XEvent, library, open_display, say


def main():
    x11 = library()
    xtest = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
    xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

    display = open_display(x11)
    if not display:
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
