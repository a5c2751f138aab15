#!/usr/bin/env bash
# The Rename field of a long name through the real window system, on a busy machine: the
# Release-built program and its X server (Xvfb) on one core that a competing process keeps busy, as
# in held-keys.sh, renaming two backups whose names are far longer than the field shows (40,199
# characters of numbered words, and 40,000 characters of an Arabic word), with xdotool's keys and
# clicks, the X clipboard and the X selection.
#
#   tests/e2e/long-field.sh [BUILD_DIR [OUT_DIR]]
#
# BUILD_DIR holds the bundle and tools/make-sample-backups (default build/release); OUT_DIR receives
# the roots and the program's log (default BUILD_DIR/long-field). QRV_E2E_CORE names the core
# (default the first this script may run on). Every wait is for an event (a log line, a settled
# window, a line of the clipboard's owner) and bounded.
#
# What it checks, each rename answered with OK and the backup's Info.plist read back with
# python3's plistlib: a paste from another X client of 40,383 UTF-16 units, whose 32,767th is the
# first half of an emoji, ends the name whole; a middle click pastes the X selection of another
# client (40,009 units) whole where it is clicked; Ctrl+A, a word typed, Ctrl+Z, End and "~" give
# the whole name and "~"; Ctrl+A, Ctrl+C, End, Ctrl+V double the name (80,408 characters); Ctrl+K
# deletes to the whole name's end and copies all it deletes, pasted back after a letter typed;
# Ctrl+A offers the whole name to the X selection, which a middle click then pastes whole.
set -uo pipefail
export TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8
unset LANGUAGE
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"

e2e_paths "${1:-}" "${2:-}" long-field Xvfb xdotool xwininfo taskset python3

# The Python of the plist readings and the clipboard's owner: the system's, which starts faster
# than a version manager's shim.
py=python3
[[ -x /usr/bin/python3 ]] && py=/usr/bin/python3

start_on_one_busy_core

# Where things are in the window (coordinates below the menu bar): the field of the Rename
# question, where a click puts the insertion point, and its OK button.
FIELD="155 204"
OK_BUTTON="215 245"

# The long root: two sample backups, their names made long in their Info.plist before the start.
# Each name and each expected result is a file of UTF-8 text under $out/names.
long_root="$roots/long/MobileSync/Backup"
names="$out/names"
mkdir -p "$long_root" "$names"
cp -a "$roots/sample/MobileSync/Backup/ios4-iphone" "$roots/sample/MobileSync/Backup/os3-iphone" "$long_root/" ||
  fail "could not copy the sample backups into the long root"
bounded 60 "$py" - "$long_root" "$names" <<'PY' || fail "could not give the sample backups long names"
import os, plistlib, sys

root, names = sys.argv[1], sys.argv[2]

def numbered(count):
    text, i = "", 0
    while len(text) < count:
        i += 1
        text += "w%d " % i
    return text

long = {
    "latin": numbered(40199),
    "arabic": "\u0633\u0644\u0627\u0645 " * 8000,
    # 16,383 letters and then faces: the toolkit's own limit of 32,767 units falls inside a face.
    "astride": "a" * 16383 + "\U0001F600" * 12000,
    # What another client's X selection holds: longer than the toolkit's limit too.
    "middle": "MIDDLE" + "\U0001F600" * 20000 + "END",
}
for name, text in long.items():
    with open(os.path.join(names, name), "w", encoding="utf-8") as f:
        f.write(text)
for folder, name in (("ios4-iphone", "latin"), ("os3-iphone", "arabic")):
    path = os.path.join(root, folder, "Info.plist")
    with open(path, "rb") as f:
        raw = f.read()
    info = plistlib.loads(raw)
    info["Display Name"] = info["Device Name"] = long[name]
    with open(path, "wb") as f:
        plistlib.dump(info, f, fmt=plistlib.FMT_BINARY if raw.startswith(b"bplist") else plistlib.FMT_XML)
    with open(os.path.join(names, folder + ".id"), "w") as f:
        f.write(info["Target Identifier"])
PY

# The name written into a backup's Info.plist is the text of the expectation file $2 (its folder
# $1); with $3 "inserted FILE", it is that text with FILE's text put in once, anywhere.
expect_written() {
  local report
  report=$(bounded 60 "$py" - "$long_root/$1/Info.plist" "$names/$2" "${3:-}" "${4:-}" <<'PY' 2>&1
import plistlib, sys

path, expected_file, how, inserted_file = sys.argv[1:5]
with open(path, "rb") as f:
    written = plistlib.load(f).get("Display Name", "")
with open(expected_file, encoding="utf-8") as f:
    expected = f.read()
if how == "inserted":
    with open(inserted_file, encoding="utf-8") as f:
        inserted = f.read()
    # Where it went in: at most where the written name first departs from the expected one (a
    # little before when the inserted text starts as the expected one goes on there).
    departs = next((i for i, (a, b) in enumerate(zip(written, expected)) if a != b), len(expected))
    at = next((i for i in range(departs, max(-1, departs - 64), -1)
               if written[i:i + len(inserted)] == inserted and written[i + len(inserted):] == expected[i:]), -1)
    if at < 0:
        sys.exit("%d characters written: not the expected %d with the %d inserted anywhere near %d" %
                 (len(written), len(expected), len(inserted), departs))
    written = written[:at] + written[at + len(inserted):]
    print("%d characters inserted at %d of %d" % (len(inserted), at, len(expected)))
if written != expected:
    differs = next((i for i, (a, b) in enumerate(zip(written, expected)) if a != b), min(len(written), len(expected)))
    sys.exit("%d characters written of %d, first differing at %d: %r" % (len(written), len(expected), differs,
                                                                    written[max(0, differs - 8):differs + 8]))
print("%d characters, ending %r" % (len(written), written[-12:]))
PY
  ) || fail "$1: the Info.plist does not hold the name expected ($2): $report"
  echo "e2e: $1: written: $(echo "$report" | tr "\n" " ")"
}

# Writes the expectation file $1: the texts of the files $2… joined (a "=TEXT" argument is TEXT
# itself, a "FILE:N" one FILE's text from its N-th character on).
expect_text() {
  bounded 30 "$py" - "$names" "$@" <<'PY' || fail "could not write the expectation $1"
import os, sys

names, target, parts = sys.argv[1], sys.argv[2], sys.argv[3:]
text = ""
for part in parts:
    if part.startswith("="):
        text += part[1:]
        continue
    name, _, start = part.partition(":")
    with open(os.path.join(names, name), encoding="utf-8") as f:
        text += f.read()[int(start or 0):]
with open(os.path.join(names, target), "w", encoding="utf-8") as f:
    f.write(text)
PY
}

# Another X client owning the X clipboard and the X selection, holding the texts of the files $1
# and $2, as an editor does that copied them. It says "ready" once it owns both, "served
# clipboard" (or "selection") as it gives a text, "lost clipboard" as another client takes one.
owner_pid=""
owner_said="$out/clipboard-owner.txt"
start_clipboard_owner() {
  cat >"$out/clipboard_owner.py" <<'PY'
import ctypes
import ctypes.util
import sys

c_ulong, c_int, c_void_p = ctypes.c_ulong, ctypes.c_int, ctypes.c_void_p
SELECTION_CLEAR, SELECTION_REQUEST, SELECTION_NOTIFY = 29, 30, 31
XA_ATOM = 4


class SelectionRequest(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int), ("display", c_void_p),
                ("owner", c_ulong), ("requestor", c_ulong), ("selection", c_ulong), ("target", c_ulong),
                ("property", c_ulong), ("time", c_ulong)]


class SelectionNotify(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int), ("display", c_void_p),
                ("requestor", c_ulong), ("selection", c_ulong), ("target", c_ulong), ("property", c_ulong),
                ("time", c_ulong)]


class SelectionClear(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int), ("display", c_void_p),
                ("window", c_ulong), ("selection", c_ulong), ("time", c_ulong)]


class XEvent(ctypes.Union):
    _fields_ = [("type", c_int), ("request", SelectionRequest), ("notify", SelectionNotify),
                ("clear", SelectionClear), ("pad", ctypes.c_long * 24)]


def say(words):
    print(words, flush=True)


x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
x11.XOpenDisplay.restype = c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = c_ulong
x11.XDefaultRootWindow.argtypes = [c_void_p]
x11.XCreateSimpleWindow.restype = c_ulong
x11.XCreateSimpleWindow.argtypes = [c_void_p, c_ulong, c_int, c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint,
                                    c_ulong, c_ulong]
x11.XInternAtom.restype = c_ulong
x11.XInternAtom.argtypes = [c_void_p, ctypes.c_char_p, c_int]
x11.XSetSelectionOwner.argtypes = [c_void_p, c_ulong, c_ulong, c_ulong]
x11.XGetSelectionOwner.restype = c_ulong
x11.XGetSelectionOwner.argtypes = [c_void_p, c_ulong]
x11.XNextEvent.argtypes = [c_void_p, ctypes.POINTER(XEvent)]
x11.XChangeProperty.argtypes = [c_void_p, c_ulong, c_ulong, c_ulong, c_int, c_int, c_void_p, c_int]
x11.XSendEvent.argtypes = [c_void_p, c_ulong, c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
x11.XFlush.argtypes = [c_void_p]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
atom = lambda name: x11.XInternAtom(display, name.encode(), 0)
targets, utf8, plain = atom("TARGETS"), atom("UTF8_STRING"), atom("text/plain;charset=utf-8")
held = {}
for name, path in (("clipboard", sys.argv[1]), ("selection", sys.argv[2])):
    with open(path, encoding="utf-8") as f:
        held[atom("CLIPBOARD" if name == "clipboard" else "PRIMARY")] = (name, f.read().encode("utf-8"))
window = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
for selection in held:
    x11.XSetSelectionOwner(display, selection, window, 0)
    if x11.XGetSelectionOwner(display, selection) != window:
        sys.exit("could not own " + held[selection][0])
say("ready")
event = XEvent()
while held:
    x11.XNextEvent(display, ctypes.byref(event))
    if event.type == SELECTION_CLEAR:
        name, _ = held.pop(event.clear.selection, ("?", b""))
        say("lost " + name)
    elif event.type == SELECTION_REQUEST:
        request = event.request
        answer = XEvent()
        answer.notify.type = SELECTION_NOTIFY
        answer.notify.requestor = request.requestor
        answer.notify.selection = request.selection
        answer.notify.target = request.target
        answer.notify.time = request.time
        place = request.property or request.target
        name, data = held.get(request.selection, (None, None))
        if name is None:
            place = 0
        elif request.target == targets:
            offered = (c_ulong * 3)(targets, utf8, plain)
            x11.XChangeProperty(display, request.requestor, place, XA_ATOM, 32, 0, offered, 3)
        elif request.target in (utf8, plain):
            x11.XChangeProperty(display, request.requestor, place, request.target, 8, 0, data, len(data))
            say("served " + name)
        else:
            place = 0
        answer.notify.property = place
        x11.XSendEvent(display, request.requestor, 0, 0, ctypes.byref(answer))
        x11.XFlush(display)
PY
  "$py" "$out/clipboard_owner.py" "$1" "$2" >"$owner_said" 2>&1 &
  owner_pid=$!
  expect_owner_said "ready"
}
stop_clipboard_owner() { stop_pid owner_pid; }
trap 'stop_clipboard_owner; cleanup' EXIT

# Waits up to 30 s for the clipboard's owner to say the line $1.
expect_owner_said() {
  local waited=0
  until grep -qx -- "$1" "$owner_said"; do
    # Ended: it may have said the line just before it went.
    if ! kill -0 "$owner_pid" 2>/dev/null && ! grep -qx -- "$1" "$owner_said"; then
      fail "the clipboard's owner ended: $(cat "$owner_said")"
    fi
    sleep 0.1
    waited=$((waited + 1))
    ((waited < 300)) || fail "the clipboard's owner did not say '$1' within 30 s: $(cat "$owner_said")"
  done
}

# The row of the device list whose backup folder is $1 (the list shows the newer backup first;
# the pop-up's log line says which device it is for, and the rename checks it).
row_of() { [[ "$1" == ios4-iphone ]] && echo 1 || echo 2; }

# Opens the Rename question of the backup in the folder $1 and clicks into its field.
open_rename() {
  local id
  id=$(cat "$names/$1.id")
  mark_log
  act "verbs $(row_of "$1")"
  expect_log "^UI_DisclosureClicked " 30
  tail -n +$((mark + 1)) "$log" | grep -q "^UI_DisclosureClicked $id" ||
    fail "$1: the pop-up is not for its device $id: $(tail -n +$((mark + 1)) "$log" | grep '^UI_DisclosureClicked ' | head -n 1)"
  settle
  mark_log
  act "key Down Down Down Return"
  expect_log "^Main\.UI_Alert 'Rename'" 30
  settle
  act "click $FIELD"
  settle
}

# Answers the Rename question with OK and waits for the list of backups shown again after the
# name is written (the answer's own log line is cut short for a name this long).
answer_ok() {
  mark_log
  act "click $OK_BUTTON"
  expect_log "^Main\.UI_Alert Rename,Cancel,OK," 60
  expect_log "^QRVData\.ListDevices> 2" 60
  settle
}

current=long
launch long
expect_window
expect_log "^Main\.screenShow -" 90
settle
pass "the program and its X server run on core $core beside a busy loop"

step "a paste from another X client, 40,383 units, an emoji astride the toolkit's limit"
start_clipboard_owner "$names/astride" "$names/middle"
open_rename os3-iphone
act "key End ctrl+v"
answer_ok
expect_owner_said "served clipboard"
expect_text pasted arabic astride
expect_written os3-iphone pasted
pass "the paste ends the name whole"

step "a middle click pastes another client's X selection where it is clicked"
open_rename os3-iphone
xdotool mousemove --window "$wid" "${FIELD% *}" $((${FIELD#* } + menu_bar)) click 2
answer_ok
expect_owner_said "served selection"
expect_written os3-iphone pasted inserted "$names/middle"
stop_clipboard_owner
pass "the middle click's paste is whole, the name kept whole around it"

step "Ctrl+A, New, Ctrl+Z, End, ~"
open_rename ios4-iphone
act "key ctrl+a"
act "type New"
act "key ctrl+z End asciitilde"
answer_ok
expect_text tilde latin =~
expect_written ios4-iphone tilde
pass "Undo gives the whole name back"

step "Ctrl+A, Ctrl+C, End, Ctrl+V"
open_rename ios4-iphone
act "key ctrl+a ctrl+c End ctrl+v"
answer_ok
expect_text doubled tilde tilde
expect_written ios4-iphone doubled
pass "the copy of the whole name is pasted whole"

step "Home, Right, Right, Ctrl+K, =, Ctrl+V"
open_rename ios4-iphone
act "key Home Right Right ctrl+k equal ctrl+v"
answer_ok
expect_text cut "=w1=" doubled:2
expect_written ios4-iphone cut
pass "Ctrl+K deletes to the whole name's end and copies all it deletes"

step "Ctrl+A offers the whole name to the X selection: a middle click pastes it whole"
open_rename ios4-iphone
act "key ctrl+a End"
xdotool mousemove --window "$wid" "${FIELD% *}" $((${FIELD#* } + menu_bar)) click 2
answer_ok
expect_written ios4-iphone cut inserted "$names/cut"
pass "the X selection held the whole name"

quit_program
stop_settler
stop_xvfb
stop_burner
echo "e2e: long field passed in $((SECONDS - started)) s (settles: $settle_count, $settle_total s)"
