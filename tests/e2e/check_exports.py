#!/usr/bin/env python3
"""Checks what an export wrote against the backup it came from, as a reader apart from the program.

    check_exports.py files EXPORTED BACKUP [TREEPATH]
        EXPORTED is the folder an export of TREEPATH (default "/Files", the whole tree) made from
        the Manifest.mbdx/Manifest.mbdb backup in BACKUP. Every file of the backup below TREEPATH
        (its tree path: "/Files", the domain with its first "-" opening a level, the file's path)
        must be there, byte for byte the backup's data file (named by the SHA-1 of
        "domain-path"), and nothing else may be.
    check_exports.py page PAGE
        Every relative href, src and url() of the saved page PAGE, and of the style sheets it
        links, names a file that exists beside the file that names it.

Prints what it checked; exits 1 with the first differences found.
"""

import hashlib
import os
import re
import struct
import sys


def read_field(data, at):
    (length,) = struct.unpack_from(">H", data, at)
    at += 2
    if length == 0xFFFF:
        return b"", at
    return data[at:at + length], at + length


def backup_files(folder):
    """(tree path, data file) of every file record of Manifest.mbdb."""
    with open(os.path.join(folder, "Manifest.mbdb"), "rb") as f:
        data = f.read()
    if data[:4] != b"mbdb":
        sys.exit("%s: no Manifest.mbdb" % folder)
    at = 6
    while at < len(data):
        domain, at = read_field(data, at)
        path, at = read_field(data, at)
        _target, at = read_field(data, at)
        _hash, at = read_field(data, at)
        _key, at = read_field(data, at)
        (mode,) = struct.unpack_from(">H", data, at)
        at += 39
        (properties,) = struct.unpack_from(">B", data, at)
        at += 1
        for _ in range(properties):
            _name, at = read_field(data, at)
            _value, at = read_field(data, at)
        if mode & 0xF000 != 0x8000:
            continue
        name = hashlib.sha1(domain + b"-" + path).hexdigest()
        tree = "/Files/" + domain.decode().replace("-", "/", 1) + "/" + path.decode()
        yield tree, os.path.join(folder, name)


def check_files(exported, backup, tree_path):
    prefix = tree_path.rstrip("/")
    problems = []
    expected = set()
    for tree, data in backup_files(backup):
        if not tree.startswith(prefix + "/"):
            continue
        relative = tree[len(prefix) + 1:]
        expected.add(relative)
        target = os.path.join(exported, relative)
        if not os.path.isfile(target) or os.path.islink(target):
            problems.append("missing: " + relative)
            continue
        with open(target, "rb") as a, open(data, "rb") as b:
            if a.read() != b.read():
                problems.append("differs: " + relative)
    found = set()
    for root, _dirs, files in os.walk(exported):
        for name in files:
            found.add(os.path.relpath(os.path.join(root, name), exported))
    problems += ["not in the backup: " + extra for extra in sorted(found - expected)]
    print("files: %d expected, %d found" % (len(expected), len(found)))
    return problems


LINK = re.compile(r"""(?:href|src)\s*=\s*["']([^"'#]+)["']|url\(\s*["']?([^"')]+)["']?\s*\)""", re.I)


def check_page(page):
    problems = []
    files = [page]
    checked = 0
    for path in files:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for match in LINK.finditer(text):
            target = match.group(1) or match.group(2)
            if not target or ":" in target or target.startswith("/"):
                continue
            resolved = os.path.join(os.path.dirname(path), target)
            checked += 1
            if not os.path.exists(resolved):
                problems.append("%s links %s, which is not there" % (os.path.basename(path), target))
            elif resolved.endswith(".css") and resolved not in files:
                files.append(resolved)
    print("links: %d checked" % checked)
    return problems


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "files":
        problems = check_files(sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else "/Files")
    elif len(sys.argv) == 3 and sys.argv[1] == "page":
        problems = check_page(sys.argv[2])
    else:
        sys.exit(__doc__)
    for problem in problems[:20]:
        print(problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
