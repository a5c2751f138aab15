#!/usr/bin/env python3
"""Makes the inputs that the whole-process timings read (standard library only).

    python3 bench/make_inputs.py [OUT]      (OUT defaults to /tmp/qrv-bench)

OUT/backup-1000, OUT/backup-10000, OUT/backup-100000
    Manifest.mbdx/Manifest.mbdb backups of that many files, with every data file present at the
    size its record names.
OUT/backup-export-10000
    The same form with 10,000 files of up to 30,000 bytes, about 150 MB: the export's input.
OUT/sms-10000.db, OUT/sms-100000.db, OUT/AddressBook.sqlitedb
    Message tables of 10,000 and 100,000 messages from 1,000 numbers, and an address book of 500
    persons holding half of those numbers: the record export's input.
OUT/call-100000.db, OUT/calls-AddressBook.sqlitedb
    A call table of 100,000 calls from 2,000 numbers, and an address book of 1,000 persons holding
    half of those numbers: the call page's input.
OUT/Calendar-5000.sqlitedb
    Two calendars of 5,000 events in all (all-day ones, descriptions of several lines, long
    summaries with commas and accented letters): the iCalendar export's input.
OUT/sms-50000.db, OUT/sms-200000.db
    Messages databases of a 4.x phone (conversations, subjects, multimedia parts): one
    conversation (group 1) of 50,000 messages with "&", "<", ">", emoji and a multimedia
    message every 50th; and 200,000 messages in 5,000 conversations: the conversation page's
    and the conversation list's input.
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
import sqlite3
import struct
import sys
import zlib

BACKUP_SIZES = (1000, 10000, 100000)
EXPORT_FILES = 10000
EXPORT_MAX_SIZE = 30000
MESSAGE_SIZES = (10000, 100000)
NUMBERS = 1000
PERSONS = 500
CALLS = 100000
CALL_NUMBERS = 2000
CALL_PERSONS = 1000
EVENTS = 5000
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


def make_backup(folder, files, size_of=lambda i: i % 97):
    if os.path.exists(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    records = [b"mbdb\x05\x00"]
    entries = [b"mbdx\x02\x00", struct.pack(">I", files)]
    offset = 0
    for i in range(files):
        domain, path = file_number(i)
        size = size_of(i)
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
    # The index in the order of its digests, as an index made for look-up by name keeps it: the
    # records its entries point to then lie all over Manifest.mbdb, as a reader meets them.
    with open(os.path.join(folder, "Manifest.mbdx"), "wb") as out:
        out.write(b"".join(entries[:2] + sorted(entries[2:])))


def number(n):
    return "+1555%07d" % (n * 7919 % 10000000)


def make_messages(out, messages):
    """A phone's message table."""
    rng = random.Random(23)
    path = os.path.join(out, "sms-%d.db" % messages)
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.execute("CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, address TEXT, date INTEGER, "
               "text TEXT, flags INTEGER)")
    words = ["see", "you", "at", "the", "station", "tomorrow", "ok", "call", "me", "later", "caf\u00e9", "\U0001F600"]
    rows = []
    for i in range(messages):
        text = " ".join(rng.choice(words) for _ in range(rng.randrange(1, 40)))
        if i % 500 == 0:
            text += "\tand a tab\r\nand a line"
        rows.append((number(rng.randrange(NUMBERS)), 300000000 + i * 60, text, 2 + (i % 2)))
    db.executemany("INSERT INTO message (address, date, text, flags) VALUES (?, ?, ?, ?)", rows)
    db.commit()
    db.close()


def make_address_book(out, persons=PERSONS, name="AddressBook.sqlitedb"):
    """The address book the messages' (or the calls') numbers are looked up in."""
    path = os.path.join(out, name)
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.executescript("""
        CREATE TABLE ABPerson (ROWID INTEGER PRIMARY KEY, first TEXT, middle TEXT, last TEXT,
                               organization TEXT, prefix TEXT, suffix TEXT, note TEXT);
        CREATE TABLE ABMultiValue (UID INTEGER PRIMARY KEY, record_id INTEGER, property INTEGER,
                                   identifier INTEGER, label INTEGER, value TEXT);
        CREATE TABLE ABPhoneLastFour (multivalue_id INTEGER, value TEXT);
        CREATE TABLE ABMultiValueLabel (value TEXT);
        CREATE TABLE ABMultiValueEntryKey (value TEXT);
        CREATE TABLE ABMultiValueEntry (parent_id INTEGER, key INTEGER, value TEXT);
        CREATE TABLE ABGroup (ROWID INTEGER PRIMARY KEY, name TEXT);
        CREATE TABLE ABGroupMembers (group_id INTEGER, member_id INTEGER);
        INSERT INTO ABMultiValueLabel VALUES ('_$!<Mobile>!$_');
    """)
    for p in range(persons):
        db.execute("INSERT INTO ABPerson (ROWID, first, last) VALUES (?, ?, ?)", (p + 1, "Person", "Number %d" % p))
        value = number(p * 2)
        db.execute("INSERT INTO ABMultiValue VALUES (?, ?, 3, 0, 1, ?)", (p + 1, p + 1, value))
        db.execute("INSERT INTO ABPhoneLastFour VALUES (?, ?)", (p + 1, value[-4:]))
    db.commit()
    db.close()


def new_database(path):
    """An empty SQLite database at path, made anew."""
    if os.path.exists(path):
        os.remove(path)
    return sqlite3.connect(path)


def make_calls(out):
    """A phone's call table: outgoing, incoming and missed calls, Unix dates."""
    rng = random.Random(29)
    db = new_database(os.path.join(out, "call-%d.db" % CALLS))
    db.execute("CREATE TABLE call (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, address TEXT, date INTEGER, "
               "duration INTEGER, flags INTEGER, id INTEGER)")
    rows = []
    for i in range(CALLS):
        duration = 0 if i % 5 == 0 else rng.randrange(1, 4000)
        rows.append((number(rng.randrange(CALL_NUMBERS)), 1200000000 + i * 600, duration, (4, 5)[i % 2], -1))
    db.executemany("INSERT INTO call (address, date, duration, flags, id) VALUES (?, ?, ?, ?, ?)", rows)
    db.commit()
    db.close()


def make_calendar(out):
    """A phone's calendar database: Calendar and Event, dates in seconds since 2001."""
    rng = random.Random(31)
    db = new_database(os.path.join(out, "Calendar-%d.sqlitedb" % EVENTS))
    db.executescript("""
        CREATE TABLE Calendar (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT);
        CREATE TABLE Event (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, summary TEXT, location TEXT,
                            description TEXT, start_date REAL, start_tz TEXT, end_date REAL,
                            all_day INTEGER, calendar_id INTEGER);
        INSERT INTO Calendar (title) VALUES ('Work'), ('Home');
    """)
    words = ["meeting", "lunch", "caf\u00e9", "review", "call,", "team;", "dentist", "flight", "\u00e9t\u00e9"]
    rows = []
    for i in range(EVENTS):
        start = 290000000 + i * 3600 * 7
        all_day = i % 10 == 0
        summary = " ".join(rng.choice(words) for _ in range(rng.randrange(1, 30)))
        description = "\n".join(" ".join(rng.choice(words) for _ in range(8)) for _ in range(rng.randrange(0, 4)))
        rows.append((summary, "Room %d, floor %d" % (i % 40, i % 5), description, start, "UTC",
                     start + (86400 if all_day else 3600), int(all_day), 1 + i % 2))
    db.executemany("INSERT INTO Event (summary, location, description, start_date, start_tz, end_date, all_day, "
                   "calendar_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)", rows)
    db.commit()
    db.close()


def tiny_png():
    """A PNG of 2 x 2 red pixels: a thumbnail the picture reader decodes."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + b"\xff\x00\x00" * 2 for _ in range(2))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def make_conversations(out, messages, conversations):
    """A 4.x phone's messages database: messages, msg_group and msg_pieces, `conversations`
    groups taking the messages in turn; every 50th message is a multimedia message of a
    thumbnail, a picture and a text part."""
    rng = random.Random(29)
    path = os.path.join(out, "sms-%d.db" % messages)
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.executescript("""
        CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, address TEXT, date INTEGER,
                              text TEXT, flags INTEGER, replace INTEGER, svc_center TEXT,
                              group_id INTEGER, association_id INTEGER, height INTEGER,
                              UIFlags INTEGER, version INTEGER, subject TEXT, country TEXT,
                              headers BLOB, recipients BLOB, read INTEGER);
        CREATE TABLE msg_group (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, type INTEGER,
                                newest_message INTEGER, unread_count INTEGER, hash INTEGER);
        CREATE TABLE msg_pieces (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, message_id INTEGER,
                                 data BLOB, part_id INTEGER, preview_part INTEGER, content_type TEXT,
                                 height INTEGER, version INTEGER, flags INTEGER, content_id TEXT,
                                 content_loc TEXT, headers BLOB);
    """)
    words = ["see", "you", "at", "the", "station", "tomorrow", "ok", "call", "me", "later", "caf\u00e9",
             "\U0001F600", "\ue415", "\ue001", "A&B", "<b>", "x>y"]
    png = tiny_png()
    rows, pieces = [], []
    newest = {}
    for i in range(messages):
        rowid = i + 1
        group = i % conversations + 1
        multimedia = i % 50 == 49
        text = "" if multimedia else " ".join(rng.choice(words) for _ in range(rng.randrange(1, 30)))
        rows.append((rowid, number(group), 1262304000 + i * 60, text, 2 + (i % 2), group,
                     "Trip" if multimedia else None, 1))
        if multimedia:
            pieces.append((rowid, png, 0, 0, "image/png", 0, "0", ""))
            pieces.append((rowid, b"", 1, -1, "image/jpeg", 0, "1", "IMG_%d.jpg" % rowid))
            pieces.append((rowid, "See you & <bye> \ue415".encode(), 2, -1, "text/plain", 0, "2", ""))
        newest[group] = rowid
    db.executemany("INSERT INTO message (ROWID, address, date, text, flags, group_id, subject, read) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?)", rows)
    db.executemany("INSERT INTO msg_pieces (message_id, data, part_id, preview_part, content_type, flags, "
                   "content_id, content_loc) VALUES (?, ?, ?, ?, ?, ?, ?, ?)", pieces)
    db.executemany("INSERT INTO msg_group (ROWID, type, newest_message, unread_count, hash) "
                   "VALUES (?, 0, ?, 0, 0)", sorted(newest.items()))
    db.executescript("""
        CREATE INDEX message_group_index ON message(group_id, ROWID);
        CREATE INDEX message_flags_index ON message(flags);
        CREATE INDEX pieces_message_index ON msg_pieces(message_id);
    """)
    db.commit()
    db.close()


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
    make_backup(os.path.join(out, "backup-export-%d" % EXPORT_FILES), EXPORT_FILES,
                lambda i: (i * 7919) % EXPORT_MAX_SIZE)
    for messages in MESSAGE_SIZES:
        make_messages(out, messages)
    make_address_book(out)
    make_calls(out)
    make_address_book(out, CALL_PERSONS, "calls-AddressBook.sqlitedb")
    make_calendar(out)
    make_conversations(out, 50000, 1)
    make_conversations(out, 200000, 5000)
    data = large_list()
    with open(os.path.join(out, "large.plist"), "wb") as binary:
        plistlib.dump(data, binary, fmt=plistlib.FMT_BINARY, sort_keys=True)
    with open(os.path.join(out, "large.xml.plist"), "wb") as xml:
        plistlib.dump(data, xml, fmt=plistlib.FMT_XML, sort_keys=True)
    for name in ("large.plist", "large.xml.plist"):
        print("%s: %.1f MB" % (name, os.path.getsize(os.path.join(out, name)) / 1e6))


if __name__ == "__main__":
    main()
