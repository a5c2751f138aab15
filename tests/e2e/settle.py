#!/usr/bin/env python3
"""Waits until the program under the walk is idle: its log has stopped growing and the screen has
stopped changing, for QUIET seconds together, but no less than LEAST and no more than MOST seconds.

    settle.py LOG LEAST QUIET MOST

The screen is the X server's root window (DISPLAY), so a dialog or menu of the program counts.
It is read with XGetImage through the X library itself: ImageMagick's import takes half a second
a picture, longer than the wait it would shorten. Prints the seconds waited. Exits 0 in every case
but a display that cannot be opened (1): the walk's own checks decide what the program showed.
"""

import ctypes
import ctypes.util
import hashlib
import os
import sys
import time

POLL_SECONDS = 0.1
Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(~0 & 0xFFFFFFFFFFFFFFFF)


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as the data and its size.
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.c_void_p),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
    ]


class Screen:
    def __init__(self):
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XGetImage.restype = ctypes.POINTER(XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            raise OSError("cannot open the display " + os.environ.get("DISPLAY", "(unset)"))
        self.root = x11.XDefaultRootWindow(self.display)
        self.width = x11.XDisplayWidth(self.display, 0)
        self.height = x11.XDisplayHeight(self.display, 0)

    def digest(self):
        image = self.x11.XGetImage(self.display, self.root, 0, 0, self.width, self.height,
                                   ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        try:
            size = image.contents.bytes_per_line * image.contents.height
            return hashlib.sha1(ctypes.string_at(image.contents.data, size)).digest()
        finally:
            self.x11.XDestroyImage(image)

    def close(self):
        self.x11.XCloseDisplay(self.display)


def log_size(path):
    try:
        return os.stat(path).st_size
    except OSError:
        return -1


def main():
    if len(sys.argv) != 5:
        print("usage: settle.py LOG LEAST QUIET MOST", file=sys.stderr)
        return 2
    log, least, quiet, most = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
    try:
        screen = Screen()
    except OSError as error:
        print("settle.py: %s" % error, file=sys.stderr)
        return 1
    started = time.monotonic()
    state = None
    still_since = started
    while True:
        now = time.monotonic()
        current = (log_size(log), screen.digest())
        if current != state:
            state = current
            still_since = now
        waited = now - started
        if waited >= most or (waited >= least and now - still_since >= quiet):
            break
        time.sleep(POLL_SECONDS)
    screen.close()
    print("%.2f" % (time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
