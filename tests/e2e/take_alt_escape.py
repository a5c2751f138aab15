#!/usr/bin/env python3
"""Takes Alt+Esc from the program as a desktop's window manager does (many switch windows on it):
it grabs Esc pressed with Alt on the X server's root window, and from that press holds the whole
keyboard until Alt is let go. The program under it sees Alt go down and then loses the keyboard to
a grab, which the toolkit does not count as losing it; Esc and Alt's release go to this process.

    take_alt_escape.py

Prints "ready" once the grab is in place, "taken" when it took an Alt+Esc and "released" when Alt
went up and the keyboard went back; then waits for the next. Exits 1 when the display cannot be
opened. Uses the X library itself (through ctypes and xkeys.py), like settle.py.
"""

import ctypes
import sys

from xkeys import CURRENT_TIME, GRAB_MODE_ASYNC, KEY_PRESS, KEY_RELEASE, MOD1_MASK, XEvent, library, open_display, say

# The lock modifiers a keyboard may have on (Caps Lock, Num Lock): a grab names each state.
LOCK_MASKS = (0, 1 << 1, 1 << 4, (1 << 1) | (1 << 4))
XK_ESCAPE = 0xFF1B
XK_ALT_L = 0xFFE9
XK_ALT_R = 0xFFEA


def main():
    x11 = library()
    display = open_display(x11)
    if not display:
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
