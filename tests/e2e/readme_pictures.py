#!/usr/bin/env python3
"""Makes the README's pictures from the walk's screenshots, so that they are always those of the
last walk that passed.

    readme_pictures.py SHOTS_DIR WINDOWS_TSV DOCS_DIR

Each picture of the README is the program's window in the screenshot of one step of the walk
(PICTURES below), written to DOCS_DIR/NAME.png. A shot is found by its step's name alone: its
number ("NN-") moves whenever a row is added before it. A screenshot holds the whole screen of the
walk's X server; WINDOWS_TSV (written by walk.sh, one line per shot: file, x, y, width, height)
says where the window was on it, and the picture is that part of the shot, menu bar included.

A step whose shot is missing, taken twice, without its window's place or unreadable fails the
whole copy (exit 1), naming the picture: the README would otherwise go on showing a screen the
walk no longer reaches. The picture is written as plain RGB, unfiltered and at the strongest
compression, with nothing in it but the pixels (no dates), and only when its bytes differ from
those in DOCS_DIR: a screen that did not change leaves `git status` clean, one that did shows
there. Prints one line per picture, saying whether it changed.
"""

import os
import re
import struct
import sys
import zlib

# README picture (docs/NAME.png) <- the walk step whose screenshot it is (shots/NN-ROOT-STEP.png).
PICTURES = [
    ("device-list", "sample-device-list"),
    ("home-screen", "sample-home-ios4"),
    ("conversation", "sample-ios4-picture-conversation-shown"),
    ("contact-card", "sample-ios4-contact-card"),
    ("calls", "sample-ios4-calls-page"),
    ("note", "sample-ios4-note-page"),
    ("event", "sample-ios4-event-page"),
    ("picture", "sample-ios4-photo-preview"),
]

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
# Bytes per pixel of the 8-bit colour types read: grey, RGB, palette index, grey+alpha, RGBA.
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


class Picture:
    """An 8-bit RGB image: width, height and its rows of width * 3 bytes."""

    def __init__(self, width, height, rows):
        self.width = width
        self.height = height
        self.rows = rows


def chunks(data, name):
    """The (kind, body) of each chunk of the PNG `data`, up to IEND; ValueError when it is no
    whole PNG."""
    if not data.startswith(PNG_SIGNATURE):
        raise ValueError("%s is no PNG" % name)
    at = len(PNG_SIGNATURE)
    while True:
        if at + 12 > len(data):
            raise ValueError("%s ends before its IEND chunk" % name)
        length = int.from_bytes(data[at:at + 4], "big")
        end = at + 12 + length
        if end > len(data):
            raise ValueError("%s ends inside a chunk of %d bytes" % (name, length))
        kind = data[at + 4:at + 8]
        yield kind, data[at + 8:at + 8 + length]
        if kind == b"IEND":
            return
        at = end


def unfilter(raw, width, height, step, name):
    """The rows of `raw` (each a filter byte and width * step bytes) with their filters undone."""
    size = width * step
    if len(raw) != height * (size + 1):
        raise ValueError("%s holds %d bytes of pixels, not %d" % (name, len(raw), height * (size + 1)))
    rows = []
    above = bytearray(size)
    for y in range(height):
        start = y * (size + 1)
        kind = raw[start]
        row = bytearray(raw[start + 1:start + 1 + size])
        if kind == 1:
            for i in range(step, size):
                row[i] = (row[i] + row[i - step]) & 0xFF
        elif kind == 2:
            for i in range(size):
                row[i] = (row[i] + above[i]) & 0xFF
        elif kind == 3:
            for i in range(size):
                left = row[i - step] if i >= step else 0
                row[i] = (row[i] + ((left + above[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(size):
                a = row[i - step] if i >= step else 0
                b = above[i]
                c = above[i - step] if i >= step else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        elif kind != 0:
            raise ValueError("%s has a row of the unknown filter %d" % (name, kind))
        rows.append(row)
        above = row
    return rows


def read_png(data, name):
    """The Picture that the PNG `data` holds: 8-bit, not interlaced; ValueError otherwise."""
    header, palette, compressed = None, None, []
    for kind, body in chunks(data, name):
        if kind == b"IHDR":
            if len(body) != 13:
                raise ValueError("%s has an IHDR of %d bytes" % (name, len(body)))
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            compressed.append(body)
    if header is None:
        raise ValueError("%s has no IHDR" % name)
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in CHANNELS or interlace != 0:
        raise ValueError("%s is a PNG of depth %d, colour type %d, interlace %d, which this does "
                         "not read" % (name, depth, colour, interlace))
    try:
        raw = zlib.decompress(b"".join(compressed))
    except zlib.error as e:
        raise ValueError("%s: its pixels do not inflate: %s" % (name, e)) from e
    step = CHANNELS[colour]
    rows = unfilter(raw, width, height, step, name)
    if colour == 2:
        return Picture(width, height, rows)
    if colour == 3 and (palette is None or len(palette) % 3 != 0):
        raise ValueError("%s has no whole palette" % name)
    rgb_rows = []
    for row in rows:
        rgb = bytearray(width * 3)
        for x in range(width):
            if colour == 3:
                index = row[x] * 3
                if index + 3 > len(palette):
                    raise ValueError("%s names colour %d of a palette of %d" % (name, row[x], len(palette) // 3))
                rgb[x * 3:x * 3 + 3] = palette[index:index + 3]
            elif colour in (0, 4):
                rgb[x * 3:x * 3 + 3] = bytes([row[x * step]]) * 3
            else:
                rgb[x * 3:x * 3 + 3] = row[x * 4:x * 4 + 3]
        rgb_rows.append(rgb)
    return Picture(width, height, rgb_rows)


def crop(picture, x, y, width, height, name):
    if width <= 0 or height <= 0 or x < 0 or y < 0 or x + width > picture.width or y + height > picture.height:
        raise ValueError("the window %dx%d at %d,%d is not inside %s (%dx%d)" %
                         (width, height, x, y, name, picture.width, picture.height))
    return Picture(width, height, [row[x * 3:(x + width) * 3] for row in picture.rows[y:y + height]])


def write_png(picture):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", picture.width, picture.height, 8, 2, 0, 0, 0)
    pixels = b"".join(b"\0" + bytes(row) for row in picture.rows)
    return (PNG_SIGNATURE + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9)) +
            chunk(b"IEND", b""))


def read_windows(path):
    """Shot file name -> (x, y, width, height) of the window in it."""
    windows = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 5 or not all(re.fullmatch(r"-?[0-9]+", v) for v in fields[1:]):
                raise ValueError("%s:%d is no line of a shot and its window" % (path, number))
            windows[fields[0]] = tuple(int(v) for v in fields[1:])
    return windows


def find_shot(shots, names, step):
    pattern = re.compile(r"[0-9]+-" + re.escape(step) + r"\.png")
    found = [name for name in names if pattern.fullmatch(name)]
    if len(found) != 1:
        raise LookupError("%d screenshots of the step %s in %s" % (len(found), step, shots))
    return found[0]


def main():
    if len(sys.argv) != 4:
        print("usage: readme_pictures.py SHOTS_DIR WINDOWS_TSV DOCS_DIR", file=sys.stderr)
        return 2
    shots, windows_file, docs = sys.argv[1:]
    try:
        names = os.listdir(shots)
        windows = read_windows(windows_file)
    except (OSError, ValueError) as e:
        print("readme_pictures: %s" % e, file=sys.stderr)
        return 1
    failed = False
    for picture, step in PICTURES:
        target = os.path.join(docs, picture + ".png")
        try:
            shot = find_shot(shots, names, step)
            if shot not in windows:
                raise LookupError("no place of the window is known for %s" % shot)
            source = os.path.join(shots, shot)
            with open(source, "rb") as f:
                data = write_png(crop(read_png(f.read(), source), *windows[shot], source))
        except (OSError, LookupError, ValueError) as e:
            print("readme_pictures: %s.png: %s" % (picture, e), file=sys.stderr)
            failed = True
            continue
        try:
            with open(target, "rb") as f:
                same = f.read() == data
        except FileNotFoundError:
            same = False
        if same:
            print("readme_pictures: %s.png unchanged (%s)" % (picture, step))
            continue
        # Written in place, so that the file keeps its owner and mode when the walk runs as root.
        try:
            with open(target, "wb") as f:
                f.write(data)
        except OSError as e:
            print("readme_pictures: %s.png could not be written: %s" % (picture, e), file=sys.stderr)
            failed = True
            continue
        print("readme_pictures: %s.png CHANGED, now the window in %s" % (picture, shot))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
