#!/bin/sh
# Times each reader as a whole process on the inputs of bench/make_inputs.py, REPEAT times
# (default 3), and prints the best and the median wall-clock time and the largest peak resident
# size of each. The first line is qrv_read's own start-up (loading its libraries, reading an
# empty table): every qrv_read figure below holds it once.
#
#   bench/time_all.sh QRV_READ [INPUTS [REPEAT]]
set -eu
Q=$1
B=${2:-/tmp/qrv-bench}
N=${3:-3}
# Every run gets the heap setting that ./run starts the program with (huge pages for the heap):
# the figures are the program's as its users start it.
export GLIBC_TUNABLES="${GLIBC_TUNABLES:-glibc.malloc.hugetlb=1}"
# The interpreter itself: a version manager's shim would add its own start-up to every run.
PY=$(python3 -c 'import sys; print(sys.executable)')
[ -f "$B/tree.qrvdata" ] || "$Q" tree "$B/backup-100000" "$B/tree.qrvdata" >/dev/null

run() {
  label=$1
  shift
  times=""
  peak=0
  i=0
  while [ "$i" -lt "$N" ]; do
    /usr/bin/time -f "%e %M" -o /tmp/qrv-time.$$ "$@" >/dev/null
    read -r secs kb </tmp/qrv-time.$$
    times="$times $secs"
    if [ "$kb" -gt "$peak" ]; then peak=$kb; fi
    i=$((i + 1))
  done
  rm -f /tmp/qrv-time.$$
  # The best and the median (the lower middle one of an even count) of the runs.
  set -- $(printf '%s\n' $times | sort -n)
  best=$1
  shift $(((N - 1) / 2))
  printf '%-34s %7.2f s  median %5.2f s %7d MiB\n' "$label" "$best" "$1" $((peak / 1024))
}

EMPTY=/tmp/qrv-empty.$$.db
"$PY" -c 'import sqlite3,sys; sqlite3.connect(sys.argv[1]).execute("CREATE TABLE t (a)")' "$EMPTY"
run "qrv_read start-up (empty table)" "$Q" rows "$EMPTY" t
rm -f "$EMPTY"

for n in 1000 10000 100000; do
  run "qrv_read tree $n" "$Q" tree "$B/backup-$n"
  run "python mbdb_reader $n" "$PY" "$(dirname "$0")/mbdb_reader.py" "$B/backup-$n"
done
run "qrv_read plist tree cache 100000" "$Q" plist "$B/tree.qrvdata"
run "qrv_read plist binary 20 MB" "$Q" plist "$B/large.plist"
if command -v plistutil >/dev/null; then
  run "plistutil binary to XML" plistutil -i "$B/large.plist" -o /dev/null -f xml
fi
run "qrv_read plist XML 47 MB" "$Q" plist "$B/large.xml.plist"
run "python plistlib XML 47 MB" "$PY" -c 'import plistlib,sys; plistlib.load(open(sys.argv[1],"rb"))' \
  "$B/large.xml.plist"
run "xmllint --noout XML 47 MB" xmllint --noout "$B/large.xml.plist"

# The record export: loading the rows alone, writing them as the export writes them (names looked
# up in the address book beside the table), and sqlite3 printing the same SELECT tab-separated.
for n in 10000 100000; do
  run "qrv_read rows message $n" "$Q" rows "$B/sms-$n.db" message
  run "qrv_read tsv message $n" "$Q" tsv "$B/sms-$n.db" message /tmp/qrv-tsv.$$
  if command -v sqlite3 >/dev/null; then
    run "sqlite3 -tabs message $n" sqlite3 -tabs "$B/sms-$n.db" "SELECT * FROM \"message\""
  fi
done
rm -f /tmp/qrv-tsv.$$

# The call page of 100,000 calls named from 1,000 contacts, against sqlite3 printing the same
# columns as HTML; and 5,000 events written as one iCalendar text.
run "qrv_read calls 100000" "$Q" calls "$B/call-100000.db" "$B/calls-AddressBook.sqlitedb"
if command -v sqlite3 >/dev/null; then
  run "sqlite3 -html call 100000" sqlite3 -html "$B/call-100000.db" "SELECT flags,date,address,duration FROM call"
fi
run "qrv_read ics 5000 events" "$Q" ics "$B/Calendar-5000.sqlitedb"
# The conversation page against sqlite3 printing the page's rows as HTML, and the conversation
# list against sqlite3 running the list's query and its grouped count.
run "qrv_read convo 50000" "$Q" convo "$B/sms-50000.db" 1 40000
if command -v sqlite3 >/dev/null; then
  run "sqlite3 -html convo 50000" sqlite3 -html "$B/sms-50000.db" \
    "SELECT group_id, ROWID, flags, date, address, text, subject FROM message WHERE group_id = 1 ORDER BY date, ROWID"
fi
run "qrv_read convos 200000" "$Q" convos "$B/sms-200000.db" 40000
if command -v sqlite3 >/dev/null; then
  run "sqlite3 list + count 200000" sqlite3 "$B/sms-200000.db" \
    "SELECT * FROM message, msg_group WHERE message.ROWID = msg_group.newest_message ORDER BY message.date DESC;
     SELECT group_id, count(*) FROM message GROUP BY group_id"
fi

# The export of a whole tree against cp -r of the folder it writes; both remove the last run's
# copy first, and reading the tree cache is timed on its own ("plist").
E=$B/backup-export-10000
[ -f "$B/export-tree.qrvdata" ] || "$Q" tree "$E" "$B/export-tree.qrvdata" >/dev/null
run "qrv_read plist export tree cache" "$Q" plist "$B/export-tree.qrvdata"
run "qrv_read export 10000 files" sh -c 'rm -rf "$1" && exec "$2" export "$3" "$4" "$1"' sh "$B/exported" "$Q" \
  "$B/export-tree.qrvdata" "$E"
run "cp -r of the exported folder" sh -c 'rm -rf "$1" && exec cp -r "$2" "$1"' sh "$B/exported-copy" "$B/exported"
rm -rf "$B/exported" "$B/exported-copy"
