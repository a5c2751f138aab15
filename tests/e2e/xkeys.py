"""The X library's keyboard calls, through ctypes, for the scripts that act as another X client
beside the program (take_keyboard.py, take_alt_escape.py): the event and keyboard-control
structures, the constants they use, and the library with its argument and result types declared
once.
"""

import ctypes
import ctypes.util
import os
import sys

KEY_PRESS = 2
KEY_RELEASE = 3
MOD1_MASK = 1 << 3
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


class XKeyboardControl(ctypes.Structure):
    _fields_ = [(field, ctypes.c_int) for field in ("key_click_percent", "bell_percent", "bell_pitch",
                                                     "bell_duration", "led", "led_mode", "key",
                                                     "auto_repeat_mode")]


KB_KEY = 1 << 6
KB_AUTO_REPEAT_MODE = 1 << 7
AUTO_REPEAT_MODE_OFF = 0
AUTO_REPEAT_MODE_ON = 1


def say(words):
    print(words, flush=True)


def library():
    """The X library, its keyboard calls typed."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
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
    x11.XChangeKeyboardControl.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
    return x11


def set_repeat(x11, display, keycode, on):
    """Turns the server's repeat of one key on or off (of every keyboard: XTEST's too)."""
    control = XKeyboardControl(key=keycode, auto_repeat_mode=AUTO_REPEAT_MODE_ON if on else AUTO_REPEAT_MODE_OFF)
    x11.XChangeKeyboardControl(display, KB_KEY | KB_AUTO_REPEAT_MODE, ctypes.byref(control))


def open_display(x11):
    """The display of $DISPLAY, or None, said on standard error."""
    display = x11.XOpenDisplay(None)
    if not display:
        print("cannot open the display " + os.environ.get("DISPLAY", "(unset)"), file=sys.stderr)
    return display
