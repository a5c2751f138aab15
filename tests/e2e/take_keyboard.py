#!/usr/bin/env python3
"""Lets a key go, or presses it, while another client holds the keyboard for a moment, as a client
does that grabs it (a desktop's switcher, a screenshot tool, a password prompt, the desktop's own
save dialog): the program that saw the key go down never hears its release, or never hears its
press. The grab is over within a few milliseconds, too soon for the toolkit to count the keyboard
as lost.

    take_keyboard.py

Reads commands on its input, one a line, each naming a key by its X keysym name (Return, Escape):
  KEY        takes the keyboard (an active grab on the root window), lets the key go through the
             XTEST extension, waits for the release to reach it, gives the keyboard back and says
             "let go <keycode>";
  again KEY  the same, and presses the key again in the very request that follows the one giving the
             keyboard back (the server has done both before the program hears of either), the key
             left down with its repeat turned off, as a key pressed for a moment is (its repeat
             comes back with "repeat KEY"); says "pressed again <keycode>";
  repeat KEY turns the key's repeat back on; says "repeats <keycode>";
  hold KEY   takes the keyboard, presses the key, waits for the press to reach it and gives the
             keyboard back with the key still down (the server's own repeat goes on with it); says
             "held <keycode>".
Prints "ready" once the display is open; exits 1 when it cannot be, a key is unknown or a grab is
refused, 0 at the end of its input. Uses the X library itself (through ctypes), through xkeys.py,
like take_alt_escape.py.
"""

import ctypes
import ctypes.util
import sys

from xkeys import (CURRENT_TIME, GRAB_MODE_ASYNC, GRAB_SUCCESS, KEY_PRESS, KEY_RELEASE, XEvent, library,
                   open_display, say, set_repeat)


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
        words = line.split()
        if not words:
            continue
        command, name = ("release", words[0]) if len(words) == 1 else (words[0], words[1])
        if command not in ("release", "again", "hold", "repeat"):
            print("no such command: " + line.strip(), file=sys.stderr)
            return 1
        keycode = x11.XKeysymToKeycode(display, x11.XStringToKeysym(name.encode()))
        if keycode == 0:
            print("no key " + name, file=sys.stderr)
            return 1
        if command == "repeat":
            set_repeat(x11, display, keycode, True)
            x11.XSync(display, 0)
            say("repeats %d" % keycode)
            continue
        status = x11.XGrabKeyboard(display, root, 0, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC, CURRENT_TIME)
        if status != GRAB_SUCCESS:
            print("the grab was refused: %d" % status, file=sys.stderr)
            return 1
        press = command == "hold"
        xtest.XTestFakeKeyEvent(display, keycode, 1 if press else 0, 0)
        x11.XSync(display, 0)
        awaited = KEY_PRESS if press else KEY_RELEASE
        while True:
            x11.XNextEvent(display, ctypes.byref(event))
            if event.type == awaited and event.key.keycode == keycode:
                break
        if command == "again":
            set_repeat(x11, display, keycode, False)
        x11.XUngrabKeyboard(display, CURRENT_TIME)
        if command == "again":
            xtest.XTestFakeKeyEvent(display, keycode, 1, 0)
        x11.XSync(display, 0)
        say({"release": "let go %d", "again": "pressed again %d", "hold": "held %d"}[command] % keycode)
    return 0


if __name__ == "__main__":
    sys.exit(main())
