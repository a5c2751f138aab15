#!/usr/bin/env python3
"""Checks what an export wrote against the backup it came from, as a reader apart from the program.

    check_exports.py files EXPORTED BACKUP [TREEPATH]
        EXPORTED is the folder an export of TREEPATH (default "/Files", the whole tree) made from
        the backup in BACKUP (Manifest.mbdb, ".mdinfo"/".mddata" or ".mdbackup" records, or an
        extraction tool's folder, whose "Backup Service" is the tree's HomeDomain). Every
        file of the backup below TREEPATH (its tree path: "/Files", the domain with its first "-"
        opening a level, the file's path) must be there, byte for byte the backup's data, and
        nothing else may be.
    check_exports.py page PAGE
        Every relative href, src and url() of the saved page PAGE, and of the style sheets it
        links, names a file that exists beside the file that names it; read by html.parser, its
        body holds no script element, no event attribute (on...) but the body's own, and no
        javascript: link: whatever came from the backup is text there.

    check_exports.py file EXPORTED BACKUP TREEPATH
        EXPORTED is one file exported from TREEPATH of BACKUP (%20 for a space): byte for byte
        its data file.
    check_exports.py tsv EXPORTED [BACKUP DOMAIN-PATH TABLE | ROWS]
        A record export read by Python's csv (utf-8-sig, tab, no quoting): a header of named
        fields, every line as many fields as the header and ended by CR LF, no inline picture
        data ("base64,"), and as many records as TABLE of the database DOMAIN-PATH of BACKUP
        holds (or ROWS).
    check_exports.py vcf EXPORTED [CARDS]
        vCards read by python3-vobject: each with a name; CARDS of them when given.
    check_exports.py ics EXPORTED [EVENTS]
        An iCalendar file read by python3-icalendar: each event with a start; EVENTS of them when
        given.
    check_exports.py text EXPORTED [TEXT...]
        UTF-8 text (a byte-order mark allowed) that holds each TEXT.
    check_exports.py plist EXPORTED [BACKUP]
        A property list read by plistlib (either form); with BACKUP, the same list as that
        backup's Info.plist.
Prints what it checked; exits 1 with the first differences found.
"""

import csv
import hashlib
import html.parser
import os
import plistlib
import re
import sqlite3
import struct
import sys
import tempfile
import urllib.parse


def read_field(data, at):
    (length,) = struct.unpack_from(">H", data, at)
    at += 2
    if length == 0xFFFF:
        return b"", at
    return data[at:at + length], at + length


def mbdb_files(folder, data):
    """(tree path, data file reader) of every file record of Manifest.mbdb."""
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
        # A backup's names may hold bytes that are not UTF-8: they are kept as they are.
        yield (tree_path(domain.decode(errors="surrogateescape"), path.decode(errors="surrogateescape")),
               file_reader(os.path.join(folder, name)))


def tree_path(domain, path):
    return "/Files/" + domain.replace("-", "/", 1) + "/" + path


def file_reader(name):
    def read():
        with open(name, "rb") as f:
            return f.read()
    return read


def record_files(folder):
    """(tree path, data reader) of the older forms' records: a ".mdinfo" (its Metadata a property
    list naming the file, its bytes in the ".mddata" beside it) or a ".mdbackup" (bytes inline)."""
    for name in sorted(os.listdir(folder)):
        stem, kind = os.path.splitext(name)
        if kind not in (".mdinfo", ".mdbackup"):
            continue
        with open(os.path.join(folder, name), "rb") as f:
            record = plistlib.load(f)
        if kind == ".mdinfo":
            described = plistlib.loads(record["Metadata"])
            read = file_reader(os.path.join(folder, stem + ".mddata"))
        else:
            described = record
            read = (lambda data: lambda: data)(record["Data"])
        yield tree_path(described["Domain"], described["Path"]), read


def extraction_files(folder):
    """(tree path, data reader) of an extraction tool's folder: the phone's home folder copied off
    into "Backup Service", listed in the tree's HomeDomain; the Finder's ".DS_Store" files and
    anything but a regular file (a link) are no files of the phone's."""
    home = os.path.join(folder, "Backup Service")
    for root, dirs, files in os.walk(home):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(root, name)
            if name.lower() == ".ds_store" or os.path.islink(path) or not os.path.isfile(path):
                continue
            yield tree_path("HomeDomain", os.path.relpath(path, home)), file_reader(path)


def backup_files(folder):
    """(tree path, data reader) of every file of the backup in `folder`, whatever its form."""
    manifest = os.path.join(folder, "Manifest.mbdb")
    if os.path.exists(os.path.join(folder, "Lockdown Service", "PhoneInfo.xml")):
        yield from extraction_files(folder)
    elif os.path.exists(manifest):
        with open(manifest, "rb") as f:
            yield from mbdb_files(folder, f.read())
    else:
        yield from record_files(folder)


def check_files(exported, backup, tree_path):
    prefix = tree_path.rstrip("/")
    problems = []
    found = {}
    for root, _dirs, files in os.walk(exported):
        for name in files:
            path = os.path.join(root, name)
            found[os.path.relpath(path, exported)] = path
    wanted = {}
    for tree, data in backup_files(backup):
        # A path with an empty part ("a//b") has no place in the tree: the program logs it and
        # leaves it out of the tree and of every export.
        if tree.startswith(prefix + "/") and "//" not in tree:
            wanted[tree[len(prefix) + 1:]] = data
    # A name the file system cannot hold ("/" inside a name, bytes that are not UTF-8, a NUL) is
    # written under a safe name of the program's: such a file is matched by its bytes among the
    # files no backup name claimed, and each exported file stands for one backup file only.
    renamed = []
    for relative, data in sorted(wanted.items()):
        if relative in found and not os.path.islink(found[relative]):
            with open(found.pop(relative), "rb") as a:
                if a.read() != data():
                    problems.append("differs: " + relative)
        else:
            renamed.append((relative, data))
    for relative, data in renamed:
        content = data()
        match = None
        for name, path in sorted(found.items()):
            with open(path, "rb") as a:
                if not os.path.islink(path) and a.read() == content:
                    match = name
                    break
        if match is None:
            problems.append("missing: %r" % relative)
        else:
            del found[match]
    problems += ["not in the backup: %r" % extra for extra in sorted(found)]
    print("files: %d expected, %d under names of their own" % (len(wanted), len(renamed)))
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


class PageReader(html.parser.HTMLParser):
    """Finds what could run in a page's body: scripts, event attributes, javascript: links."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.in_body = False
        self.problems = []

    def handle_starttag(self, tag, attrs):
        if tag == "body":
            self.in_body = True
            return
        if not self.in_body:
            return
        if tag in ("script", "iframe", "object", "embed"):
            self.problems.append("a <%s> element in the body at line %d" % (tag, self.getpos()[0]))
        for name, value in attrs:
            if name.startswith("on"):
                self.problems.append("an event attribute %s on <%s> at line %d" % (name, tag, self.getpos()[0]))
            if name in ("href", "src", "action") and value and value.strip().lower().startswith("javascript:"):
                self.problems.append("a javascript: link on <%s> at line %d" % (tag, self.getpos()[0]))


def check_page_content(page):
    reader = PageReader()
    with open(page, encoding="utf-8", errors="strict") as f:
        reader.feed(f.read())
    reader.close()
    if not reader.in_body:
        return ["%s has no body" % os.path.basename(page)]
    return reader.problems


def backup_bytes(backup, domain_path):
    domain, path = domain_path.split("-", 1)
    wanted = tree_path(domain, path)
    for tree, data in backup_files(backup):
        if tree == wanted:
            return data()
    sys.exit("%s is not in the backup %s" % (domain_path, backup))


def check_file(exported, backup, tree_path):
    for tree, data in backup_files(backup):
        if tree == tree_path:
            with open(exported, "rb") as a:
                same = a.read() == data()
            print("file: %s, %d bytes" % (tree_path, os.path.getsize(exported)))
            return [] if same else ["differs from the backup's %s" % tree_path]
    return ["%s is not in the backup" % tree_path]


def expected_rows(args):
    if len(args) == 1:
        return int(args[0])
    if len(args) == 3:
        backup, domain_path, table = args
        # A copy of the database is read, so that no journal or lock is ever written into the
        # backup, whatever its form.
        with tempfile.TemporaryDirectory() as scratch:
            copy = os.path.join(scratch, "copy.db")
            with open(copy, "wb") as f:
                f.write(backup_bytes(backup, domain_path))
            db = sqlite3.connect(copy)
            try:
                return db.execute('SELECT count(*) FROM "%s"' % table.replace('"', '""')).fetchone()[0]
            finally:
                db.close()
    return None


def check_tsv(exported, args):
    problems = []
    with open(exported, "rb") as f:
        data = f.read()
    if not data.startswith(b"\xef\xbb\xbf"):
        problems.append("no byte-order mark")
    if data.replace(b"\r\n", b"").count(b"\n") or data.replace(b"\r\n", b"").count(b"\r"):
        problems.append("a line not ended by CR LF")
    if b"base64," in data:
        problems.append("inline picture data (base64)")
    # A message may be a megabyte long: csv's default bound on a field is 128 KiB.
    csv.field_size_limit(64 * 1024 * 1024)
    with open(exported, encoding="utf-8-sig", newline="") as f:
        rows = list(csv.reader(f, delimiter="\t", quoting=csv.QUOTE_NONE))
    if not rows:
        return problems + ["empty"]
    header, records = rows[0], rows[1:]
    if not header or any(not field for field in header):
        problems.append("a header without a name: %r" % header)
    for number, record in enumerate(records, 2):
        if len(record) != len(header):
            problems.append("line %d has %d fields, the header %d" % (number, len(record), len(header)))
    wanted = expected_rows(args)
    if wanted is not None and wanted != len(records):
        problems.append("%d records, the database holds %d" % (len(records), wanted))
    print("tsv: %d fields (%s), %d records" % (len(header), ", ".join(header), len(records)))
    return problems


def check_vcf(exported, args):
    import vobject

    with open(exported, encoding="utf-8-sig") as f:
        cards = list(vobject.readComponents(f.read()))
    problems = []
    for card in cards:
        if card.name != "VCARD":
            problems.append("a %s among the cards" % card.name)
        elif not hasattr(card, "fn") and not hasattr(card, "n"):
            problems.append("a card without a name")
    if args and int(args[0]) != len(cards):
        problems.append("%d cards, not %s" % (len(cards), args[0]))
    if not cards:
        problems.append("no card")
    names = [card.fn.value for card in cards if hasattr(card, "fn")]
    print("vcf: %d cards (%s)" % (len(cards), ", ".join(names[:5])))
    return problems


def check_ics(exported, args):
    import icalendar

    with open(exported, "rb") as f:
        calendar = icalendar.Calendar.from_ical(f.read())
    events = list(calendar.walk("VEVENT"))
    problems = ["an event without a start" for event in events if event.get("DTSTART") is None]
    if args and int(args[0]) != len(events):
        problems.append("%d events, not %s" % (len(events), args[0]))
    if not events:
        problems.append("no event")
    print("ics: %d events (%s)" % (len(events), ", ".join(str(e.get("SUMMARY")) for e in events[:5])))
    return problems


def check_text(exported, wanted):
    with open(exported, "rb") as f:
        data = f.read()
    try:
        text = data.decode("utf-8-sig")
    except UnicodeDecodeError as error:
        return ["not UTF-8: %s" % error]
    problems = ["no %r in it" % want for want in wanted if want not in text]
    if not text.strip():
        problems.append("empty")
    print("text: %d bytes, %d lines" % (len(data), text.count("\n")))
    return problems


def check_plist(exported, args):
    with open(exported, "rb") as f:
        try:
            exported_list = plistlib.load(f)
        except Exception as error:  # plistlib raises several kinds for a list it cannot read
            return ["not a property list: %s" % error]
    problems = []
    if args:
        with open(os.path.join(args[0], "Info.plist"), "rb") as f:
            if plistlib.load(f) != exported_list:
                problems.append("differs from the list of %s/Info.plist" % args[0])
    keys = sorted(exported_list) if isinstance(exported_list, dict) else []
    print("plist: %d keys (%s)" % (len(keys), ", ".join(keys[:5])))
    return problems


def main():
    what, args = (sys.argv[1], sys.argv[2:]) if len(sys.argv) > 2 else ("", [])
    if what == "files" and len(args) >= 2:
        problems = check_files(args[0], args[1], args[2] if len(args) > 2 else "/Files")
    elif what == "file" and len(args) == 3:
        # The tree path may spell a space as %20, as one word of the walk's steps.
        problems = check_file(args[0], args[1], urllib.parse.unquote(args[2]))
    elif what == "tsv":
        problems = check_tsv(args[0], args[1:])
    elif what == "vcf":
        problems = check_vcf(args[0], args[1:])
    elif what == "ics":
        problems = check_ics(args[0], args[1:])
    elif what == "text":
        problems = check_text(args[0], args[1:])
    elif what == "plist":
        problems = check_plist(args[0], args[1:])
    elif what == "page" and len(args) == 1:
        problems = check_page(args[0]) + check_page_content(args[0])
    else:
        sys.exit(__doc__)
    for problem in problems[:20]:
        print(problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
