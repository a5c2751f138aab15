#!/usr/bin/env python3
"""Makes the inputs that the whole-process timings read (standard library only).

    python3 bench/make_inputs.py [OUT]      (OUT defaults to /tmp/qrv-bench)

OUT/backup-1000, OUT/backup-10000, OUT/backup-100000
    Manifest.mbdx/Manifest.mbdb backups of that many files, with every data file present at the
    size its record names.
OUT/large.plist, OUT/large.xml.plist
    One property list of 72,000 nested dictionaries (texts, 64-bit and negative integers, reals,
    dates, data, arrays, Booleans), about 20 MB in the binary form and 47 MB in the XML form.

The same run always writes the same bytes; a folder or file that is already there is made anew.
"""

import datetime
import hashlib
import os
import plistlib
import random
import shutil
import struct
import sys

BACKUP_SIZES = (1000, 10000, 100000)
APPS = 1200  # each one dictionary and 59 in its array: 72,000 in all
FILES_PER_APP = 59


def field(data):
    """One text field of Manifest.mbdb: a 16-bit big-endian length, 0xFFFF for the empty one."""
    if not data:
        return b"\xff\xff"
    return struct.pack(">H", len(data)) + data


def file_number(i):
    """Domains and path shapes as a phone backup has them (the same as bench/backup_index_bench)."""
    kind = i % 4
    if kind == 0:
        return ("HomeDomain", "Library/Caches/com.vendor.cache%d/Data/%d/item%d.plist" % (i % 50, i % 7, i))
    if kind == 1:
        return ("MediaDomain", "Media/DCIM/%dAPPLE/IMG_%d.JPG" % (100 + i % 40, i))
    if kind == 2:
        return ("AppDomain-com.vendor.app%d" % (i % 300), "Documents/Folder%d/Sub/file%d.dat" % (i % 11, i))
    return ("CameraRollDomain", "Media/PhotoData/Thumbnails/%d/t%d.ithmb" % (i % 90, i))


def make_backup(folder, files):
    if os.path.exists(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    records = [b"mbdb\x05\x00"]
    entries = [b"mbdx\x02\x00", struct.pack(">I", files)]
    offset = 0
    for i in range(files):
        domain, path = file_number(i)
        size = i % 97
        digest = hashlib.sha1((domain + "-" + path).encode()).digest()
        record = (field(domain.encode()) + field(path.encode()) + field(b"") +
                  field(hashlib.sha1(path.encode()).digest()) + field(b"") +
                  struct.pack(">HQIIIIIQBB", 0o100644, i, 501, 501, 300000000, 300000000, 300000000, size, 4, 0))
        records.append(record)
        entries.append(digest + struct.pack(">IH", offset, 0o100644))
        offset += len(record)
        with open(os.path.join(folder, digest.hex()), "wb") as data:
            data.write(bytes([i & 0xFF]) * size)
    with open(os.path.join(folder, "Manifest.mbdb"), "wb") as out:
        out.write(b"".join(records))
    with open(os.path.join(folder, "Manifest.mbdx"), "wb") as out:
        out.write(b"".join(entries))


def large_list():
    rng = random.Random(17)
    start = datetime.datetime(2010, 1, 1)
    apps = {}
    for a in range(APPS):
        files = []
        for f in range(FILES_PER_APP):
            entry = {
                "Path": "Documents/folder%d/sub%d/file-%d-%d.txt" % (f % 7, f % 3, a, f),
                "Length": rng.randrange(0, 1 << 40),
                "Offset": -rng.randrange(1, 1 << 20),
                "Modified": start + datetime.timedelta(seconds=rng.randrange(0, 400000000)),
                "Score": rng.random() * 1000,
                "Tags": ["tag%d" % rng.randrange(0, 500), "owner %d" % (f % 5)],
                "Hidden": f % 9 == 0,
            }
            if f % 2 == 0:
                entry["Kind"] = "document"
            files.append(entry)
        apps["com.vendor.application%d" % a] = {
            "Name": "Application number %d \u00e9" % a,
            "Version": "%d.%d.%d" % (rng.randrange(1, 20), rng.randrange(0, 10), rng.randrange(0, 100)),
            "Size": rng.randrange(1 << 33, 1 << 62),
            "Balance": -rng.randrange(1 << 33, 1 << 62),
            "Rating": rng.random() * 5,
            "Installed": start + datetime.timedelta(seconds=rng.randrange(0, 400000000)),
            "Enabled": rng.random() < 0.5,
            "Icon": rng.randbytes(4000 + rng.randrange(0, 4000)),
            "Files": files,
        }
    return {"Apps": apps, "Count": APPS}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "/tmp/qrv-bench"
    os.makedirs(out, exist_ok=True)
    for files in BACKUP_SIZES:
        make_backup(os.path.join(out, "backup-%d" % files), files)
    data = large_list()
    with open(os.path.join(out, "large.plist"), "wb") as binary:
        plistlib.dump(data, binary, fmt=plistlib.FMT_BINARY, sort_keys=True)
    with open(os.path.join(out, "large.xml.plist"), "wb") as xml:
        plistlib.dump(data, xml, fmt=plistlib.FMT_XML, sort_keys=True)
    for name in ("large.plist", "large.xml.plist"):
        print("%s: %.1f MB" % (name, os.path.getsize(os.path.join(out, name)) / 1e6))


if __name__ == "__main__":
    main()
