#!/usr/bin/env python3
"""Waits until the program under the walk is idle: its log has stopped growing and the screen has
stopped changing, for QUIET seconds together, but no less than LEAST and no more than MOST seconds.

    settle.py LOG LEAST QUIET MOST [PNG]
    settle.py --serve

Served, it reads one wait a line on its input (the five fields, tab-separated, PNG "" for none)
and answers each with the seconds waited: the walk's five hundred waits then pay for one start of
Python and one connection to the display, not one each.

With PNG, the last screen it saw is written there as a picture: the step's screenshot, taken by
the wait that has the screen in hand already (an ImageMagick import costs a process and a quarter
of a second more a step). Nothing is written for a screen of a format it does not know.

The screen is the X server's root window (DISPLAY), so a dialog or menu of the program counts.
It is read with XGetImage through the X library itself: ImageMagick's import takes half a second
a picture, longer than the wait it would shorten. Prints the seconds waited. Exits 0 in every case
but a display that cannot be opened (1): the walk's own checks decide what the program showed.
"""

import ctypes
import ctypes.util
import hashlib
import os
import struct
import sys
import time
import zlib

POLL_SECONDS = 0.05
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

    def grab(self):
        """(digest, frame) of the screen now; frame is (width, height, row bytes, pixels) when
        they are 32-bit pixels in blue, green, red order (a 24-bit screen's), else None."""
        image = self.x11.XGetImage(self.display, self.root, 0, 0, self.width, self.height,
                                   ALL_PLANES, Z_PIXMAP)
        if not image:
            return None, None
        try:
            c = image.contents
            pixels = ctypes.string_at(c.data, c.bytes_per_line * c.height)
            known = c.bits_per_pixel == 32 and c.depth == 24 and c.byte_order == 0
            frame = (c.width, c.height, c.bytes_per_line, pixels) if known else None
            return hashlib.sha1(pixels).digest(), frame
        finally:
            self.x11.XDestroyImage(image)

    def close(self):
        self.x11.XCloseDisplay(self.display)


def write_png(path, frame):
    width, height, stride, pixels = frame
    rows = []
    for y in range(height):
        bgrx = pixels[y * stride:y * stride + width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3] = bgrx[2::4]
        rgb[1::3] = bgrx[1::4]
        rgb[2::3] = bgrx[0::4]
        rows.append(b"\0" + bytes(rgb))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
           chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))
    # Whole or not at all: the walk takes the file's presence as the screenshot made.
    with open(path + ".part", "wb") as out:
        out.write(png)
    os.replace(path + ".part", path)


def log_size(path):
    try:
        return os.stat(path).st_size
    except OSError:
        return -1


def wait(screen, log, least, quiet, most, png):
    """Waits as the module says; returns the seconds waited."""
    started = time.monotonic()
    state = None
    frame = None
    still_since = started
    while True:
        now = time.monotonic()
        digest, frame = screen.grab()
        current = (log_size(log), digest)
        if current != state:
            state = current
            still_since = now
        waited = now - started
        if waited >= most or (waited >= least and now - still_since >= quiet):
            break
        time.sleep(POLL_SECONDS)
    waited = time.monotonic() - started
    if png and frame:
        write_png(png, frame)
    return waited


def serve(screen):
    for line in sys.stdin:
        fields = line.rstrip("\n").split("\t")
        if len(fields) != 5:
            print("settle.py: not a wait: %r" % line, file=sys.stderr)
            print("-", flush=True)
            continue
        log, least, quiet, most, png = fields
        print("%.2f" % wait(screen, log, float(least), float(quiet), float(most), png or None), flush=True)
    return 0


def main():
    serving = sys.argv[1:] == ["--serve"]
    if not serving and len(sys.argv) not in (5, 6):
        print("usage: settle.py LOG LEAST QUIET MOST [PNG] | settle.py --serve", file=sys.stderr)
        return 2
    try:
        screen = Screen()
    except OSError as error:
        print("settle.py: %s" % error, file=sys.stderr)
        return 1
    try:
        if serving:
            return serve(screen)
        log, least, quiet, most = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
        png = sys.argv[5] if len(sys.argv) == 6 else None
        print("%.2f" % wait(screen, log, least, quiet, most, png))
        return 0
    finally:
        screen.close()


if __name__ == "__main__":
    sys.exit(main())
