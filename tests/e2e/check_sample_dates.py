#!/usr/bin/env python3
"""Checks that each device the sample writer made tells one story, as a reader apart from the program.

    check_sample_dates.py BACKUP_FOLDER...
        Each BACKUP_FOLDER is the "Backup" folder of a root of the sample writer; each folder in it
        is a device: a backup (Info.plist) or an extraction tool's folder (Lockdown Service/
        PhoneInfo.xml, whose time is the extraction's date). For each device:
        - every dated record it holds lies at or before its backup's date: every value of a column
          named "...date..." of every SQLite database in it (a backup's data files, an ".mdbackup"
          record's data, an extraction's files), and every date of every property list in it;
        - its backup is 15 days old or more, so that its first home screen warns that it has not
          been synced;
        - the numbers of its description (phone number, ICCID, IMEI) are digits, with only "+",
          blanks, brackets and dashes between them.
        A folder with neither description (a backup whose Info.plist was taken away) is passed by,
        as is a folder that cannot be read (not running as root, the unreadable backup).
Prints one line per device; exits 1 with every record found out of place.
"""

import datetime
import os
import plistlib
import re
import sqlite3
import sys
import time

# The phones keep both kinds of dates: messages and calls count seconds from 1970, notes, events and
# cards from 2001. A count from 2001 reaches this number (2001 in seconds from 1970) only in 2032.
SECONDS_1970_TO_2001 = 978307200
STALE_DAYS = 15
NUMBER = re.compile(r"\+?[0-9][0-9 ()-]*")
SQLITE_HEADER = b"SQLite format 3\0"


def unix(value):
    """A date of a property list (naive, UTC) as seconds since 1970."""
    return value.replace(tzinfo=datetime.timezone.utc).timestamp()


def day(seconds):
    return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")


def plist_dates(value, where):
    """Every date in a property list's value, with the key path that holds it."""
    if isinstance(value, datetime.datetime):
        yield where, unix(value)
    elif isinstance(value, dict):
        for key, inner in value.items():
            yield from plist_dates(inner, f"{where}/{key}")
    elif isinstance(value, list):
        for index, inner in enumerate(value):
            yield from plist_dates(inner, f"{where}[{index}]")


def database_dates(data, where):
    """Every positive number of every "...date..." column of the SQLite database `data`."""
    db = sqlite3.connect(":memory:")
    try:
        db.deserialize(data)
        tables = [row[0] for row in db.execute("SELECT name FROM sqlite_master WHERE type='table'")]
        for table in tables:
            for column in [row[1] for row in db.execute(f'PRAGMA table_info("{table}")')]:
                if "date" not in column.lower():
                    continue
                query = (f'SELECT "{column}" FROM "{table}" '
                         f'WHERE typeof("{column}") IN (\'integer\', \'real\') AND "{column}" > 0')
                for (value,) in db.execute(query):
                    seconds = value if value >= SECONDS_1970_TO_2001 else value + SECONDS_1970_TO_2001
                    yield f"{where} {table}.{column}", seconds
    finally:
        db.close()


def content_dates(path, name):
    """The dated records of one file of a device: a database's dates, a property list's dates."""
    with open(path, "rb") as f:
        data = f.read()
    if name.endswith(".mdbackup"):  # a record holding its file's data
        data = plistlib.loads(data).get("Data", b"")
    if data.startswith(SQLITE_HEADER):
        yield from database_dates(data, name)
    elif data.startswith(b"bplist00") or data.lstrip().startswith(b"<?xml"):
        try:
            listed = plistlib.loads(data)
        except Exception:  # an XML file that is no property list holds no dates of its own
            return
        yield from plist_dates(listed, name)


def description(folder):
    """(backup date, numbers by name) of a device folder, or None when it describes no device."""
    info = os.path.join(folder, "Info.plist")
    if os.path.isfile(info):
        with open(info, "rb") as f:
            keys = plistlib.load(f)
        numbers = {k: keys[k] for k in ("Phone Number", "ICCID", "IMEI") if k in keys}
        return unix(keys["Last Backup Date"]), numbers
    phone_info = os.path.join(folder, "Lockdown Service", "PhoneInfo.xml")
    if os.path.isfile(phone_info):
        with open(phone_info, "rb") as f:
            keys = plistlib.load(f)["Value"]
        numbers = {k: keys[k] for k in ("IntegratedCircuitCardIdentity",
                                        "InternationalMobileEquipmentIdentity") if k in keys}
        return os.stat(phone_info).st_mtime, numbers
    return None


def check_device(folder, wrong):
    name = os.path.join(os.path.basename(os.path.dirname(os.path.dirname(os.path.dirname(folder)))),
                        os.path.basename(folder))
    if not os.access(folder, os.R_OK | os.X_OK):
        print(f"{name}: not readable here, passed by")
        return
    described = description(folder)
    if described is None:
        print(f"{name}: describes no device, passed by")
        return
    backup, numbers = described
    for key, number in numbers.items():
        if not NUMBER.fullmatch(number):
            wrong.append(f"{name}: its {key} '{number}' is no number")
    if time.time() - backup < STALE_DAYS * 86400:
        wrong.append(f"{name}: backed up {day(backup)}, less than {STALE_DAYS} days ago")
    count, newest, late = 0, None, []
    for parent, _, files in os.walk(folder):
        for file in sorted(files):
            path = os.path.join(parent, file)
            relative = os.path.relpath(path, folder)
            if relative in ("Info.plist", os.path.join("Lockdown Service", "PhoneInfo.xml")):
                continue
            for where, seconds in content_dates(path, relative):
                count += 1
                newest = seconds if newest is None else max(newest, seconds)
                if seconds > backup:
                    late.append(f"{where} of {day(seconds)}")
    if late:
        wrong.append(f"{name}: {len(late)} of its {count} dated records lie after its backup of "
                     f"{day(backup)}, the first {late[0]}")
    latest = f", the newest of {day(newest)}" if newest is not None else ""
    print(f"{name}: backed up {day(backup)}; {count} dated records{latest}")


def main(folders):
    wrong = []
    for root in folders:
        for device in sorted(os.listdir(root)):
            if os.path.isdir(os.path.join(root, device)):
                check_device(os.path.join(root, device), wrong)
    for line in wrong:
        print(line, file=sys.stderr)
    return 1 if wrong else 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1:]))
