#!/usr/bin/env python3
"""A plain reader of a Manifest.mbdx/Manifest.mbdb backup, to time beside the program's own.

    python3 bench/mbdb_reader.py FOLDER

Parses both files, checks each data file's presence and size (one stat each), and builds the
file tree as nested dictionaries: domain (its first "-" opens a level, as in the program's tree),
then the parts of the path. Prints the counts it found.
"""

import os
import struct
import sys


def read_field(data, at):
    (length,) = struct.unpack_from(">H", data, at)
    at += 2
    if length == 0xFFFF:
        return b"", at
    return data[at:at + length], at + length


def main():
    folder = sys.argv[1]
    with open(os.path.join(folder, "Manifest.mbdx"), "rb") as f:
        index = f.read()
    with open(os.path.join(folder, "Manifest.mbdb"), "rb") as f:
        records = f.read()
    if index[:4] != b"mbdx" or records[:4] != b"mbdb":
        sys.exit("not a Manifest.mbdx/Manifest.mbdb backup")
    tree = {}
    files = missing = wrong_size = bad = 0
    for at in range(10, len(index) - 25, 26):
        digest = index[at:at + 20]
        (offset, ) = struct.unpack_from(">I", index, at + 20)
        name = digest.hex()
        try:
            domain, pos = read_field(records, offset + 6)
            path, pos = read_field(records, pos)
            _target, pos = read_field(records, pos)
            _hash, pos = read_field(records, pos)
            _key, pos = read_field(records, pos)
            (size, ) = struct.unpack_from(">Q", records, pos + 30)
        except struct.error:
            bad += 1
            continue
        try:
            st = os.stat(os.path.join(folder, name))
        except FileNotFoundError:
            missing += 1
            continue
        if st.st_size != size:
            wrong_size += 1
        parts = domain.decode("utf-8", "replace").replace("-", "/", 1).split("/")
        parts += path.decode("utf-8", "replace").split("/")
        node = tree
        for part in parts[:-1]:
            node = node.setdefault(part, {})
        node[parts[-1]] = name
        files += 1

    def folders(node):
        return sum(1 + folders(child) for child in node.values() if isinstance(child, dict))

    print("files %d, folders %d, missing %d, wrong size %d, bad %d" %
          (files, folders(tree), missing, wrong_size, bad))


if __name__ == "__main__":
    main()
