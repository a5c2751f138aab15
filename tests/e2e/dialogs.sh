#!/usr/bin/env bash
# The program's save dialog and its question to replace a file, through the real window system,
# on a busy machine: the Release-built program and its X server (Xvfb) on one core that a competing
# process keeps busy for the whole run, as in held-keys.sh.
#
#   tests/e2e/dialogs.sh [BUILD_DIR [OUT_DIR]]
#
# BUILD_DIR holds the bundle and tools/make-sample-backups (default build/release); OUT_DIR receives
# the roots and the program's log (default BUILD_DIR/dialogs). QRV_E2E_CORE names the core (default
# the first this script may run on). Every wait is for an event (a log line, a window shown or gone,
# a file written) and bounded.
#
# What it checks, on the notes of Léa's iPhone 4 (their Export All through the save dialog):
# - the question whether to replace a file (Return on the name of a file that is there) goes on Esc,
#   and on the frame's close button (WM_DELETE_WINDOW, as a window manager sends it): the save
#   dialog stays up, nothing is written;
# - "/proc/" typed into the save dialog's name field, its entries offered to complete it, leaves the
#   program answering: the offer and the dialog go on Esc, the window takes the next click;
# - a save refused in /proc (its alert says so) leaves the next save dialog where the last save
#   worked: the name alone typed there is written into the export folder;
# - a name holding ' " < > & typed into the save dialog, then Return, is the one name written (the
#   toolkit read '"' as quoting a list of names and wrote the file "x").
set -uo pipefail
export TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8
unset LANGUAGE
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"

e2e_paths "${1:-}" "${2:-}" dialogs Xvfb xdotool xwininfo taskset

# The program's windows on show that take the keyboard besides the main one (a dialog, a question),
# one X id a line; with $1 "popup", its override-redirect ones instead (a completion's offer, a menu).
shown_windows() {
  local w wanted=0
  [[ "${1:-}" == popup ]] && wanted=1
  for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    [[ "$w" == "$wid" ]] && continue
    xwininfo -id "$w" 2>/dev/null |
      awk -v wanted="$wanted" '/IsViewable/ {v=1} /Override Redirect State: yes/ {o=1} END {exit !(v && o == wanted)}' &&
      echo "$w"
  done
}

# Waits up to 20 s for a window of the program's that takes the keyboard, other than the main one
# and those given, and prints it.
expect_new_window() {
  local waited=0 w known
  while :; do
    check_alive
    for w in $(shown_windows); do
      known=0
      for k in "$@"; do [[ "$w" == "$k" ]] && known=1; done
      ((known)) || {
        echo "$w"
        return
      }
    done
    sleep 0.1
    waited=$((waited + 1))
    ((waited < 200)) || fail "no new window of the program's came up within 20 s"
  done
}

viewable() { xwininfo -id "$1" 2>/dev/null | grep -q "Map State: IsViewable"; }

# Waits up to 20 s until the window $1 is no longer on show; $2 says what should have taken it down.
expect_gone() {
  local waited=0
  while viewable "$1"; do
    check_alive
    sleep 0.1
    waited=$((waited + 1))
    ((waited < 200)) || fail "$2 did not take the window $1 down within 20 s"
  done
}

# Waits up to 20 s for a completion's offer (an override-redirect window of the program's).
expect_popup() {
  local waited=0
  until [[ -n "$(shown_windows popup)" ]]; do
    check_alive
    sleep 0.1
    waited=$((waited + 1))
    ((waited < 200)) || fail "$1: nothing was offered within 20 s (the program is waiting?)"
  done
}

# Asks the window $1 to close as a window manager's close button does: the WM_DELETE_WINDOW message.
close_window() {
  bounded 20 "$settle_python" - "$1" <<'PY' || fail "could not ask the window $1 to close"
import ctypes
import ctypes.util
import sys

CLIENT_MESSAGE = 33


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
window = int(sys.argv[1])
event = XEvent()
event.xclient.type = CLIENT_MESSAGE
event.xclient.window = window
event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
event.xclient.data[1] = 0  # CurrentTime
x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x11.XFlush(display)
x11.XCloseDisplay(display)
PY
}

# The Export All of the notes list: its save dialog comes up, its X id in `dialog`.
dialog=""
export_notes() {
  mark_log
  act "click 286 24"
  expect_log "^Main\.Util_ExportRecordsAsText: notes" 30
  dialog=$(expect_new_window) || exit 1
}

# Return on the name $2 in the save dialog $1: the dialog's name field given the name, as typed.
name_and_return() {
  xdotool windowfocus --sync "$1" 2>/dev/null
  xdotool key ctrl+a
  type_text "$2"
  xdotool key Return
}

start_sample_on_one_busy_core
exports="$world_dir/Exports"
saved="SaveTarget: wrote [0-9]+ bytes to"

step "Léa's iPhone 4, its notes"
mark_log
act "row 2"
# Its first opening in a run warns that the backup has not been synced (the sample is years old):
# the warning is waited for, since it comes after the home screen's own line.
expect_log "^Main\.UI_Alert '.*has not been synced in" 60
answer_stale_warnings
expect_log "^Main\.NAV_PushNode ListCategories" 30
settle
mark_log
act "category Notes"
expect_log "^Main\.NAV_PushNode ListNotes" 60
settle

step "a first save works"
export_notes
act "save $exports/notes.txt"
expect_log "^$saved $exports/notes\.txt$" 30
settle
before=$(fingerprint "$exports")

step "the question to replace notes.txt goes on Esc and on the close button; the dialog stays"
export_notes
# The dialog opens where the last save worked: the name alone names the file there.
for answer in Escape close; do
  name_and_return "$dialog" notes.txt
  question=$(expect_new_window "$dialog") || exit 1
  if [[ "$answer" == Escape ]]; then
    xdotool windowfocus --sync "$question" 2>/dev/null
    xdotool key Escape
  else
    close_window "$question"
  fi
  expect_gone "$question" "$answer on the question to replace notes.txt"
  viewable "$dialog" || fail "$answer on the question took the save dialog down with it"
  [[ "$(fingerprint "$exports")" == "$before" ]] || fail "$answer on the question wrote into $exports"
  pass "$answer on the question to replace notes.txt: the save dialog is up, nothing written"
done

step "/proc/ typed into the save dialog's name field"
xdotool windowfocus --sync "$dialog" 2>/dev/null
xdotool key ctrl+a
type_text /proc/
expect_popup "/proc/ typed into the name field"
xdotool key Escape
xdotool key Escape
expect_gone "$dialog" "Esc on the save dialog"
mark_log
act back
expect_log "^Main\.NAV_Back ListCategories" 30
settle
mark_log
act "category Notes"
expect_log "^Main\.NAV_PushNode ListNotes" 60
settle
(($(grep -Ec "$saved" "$log") == 1)) || fail "a cancelled save dialog saved something"
pass "/proc/ was completed, the dialog went on Esc and the window answers"

step "a save refused in /proc leaves the next dialog where the last one worked"
export_notes
act "save /proc/notes.txt"
expect_log "^Main\.UI_Alert '.*/proc/notes\.txt.* could not be written" 30
xdotool windowfocus --sync "$wid" 2>/dev/null
xdotool key Return
expect_log "^Main\.UI_Alert .*could not be written.* > OK" 30
settle
export_notes
name_and_return "$dialog" again.txt
expect_log "^$saved $exports/again\.txt$" 30
pass "the name alone went where the last save worked: $exports/again.txt"
settle

step "a name with ' \" < > & typed into the save dialog, then Return, is the name written"
export_notes
quoted="Anna's <b> \"x\" & Co.txt"
name_and_return "$dialog" "$quoted"
expect_log "^$saved $exports/Anna's <b> \"x\" & Co\.txt$" 30
[[ -f "$exports/$quoted" && ! -e "$exports/x" ]] || fail "the file written is not named $quoted"
pass "Return wrote $exports/$quoted"
settle

quit_program
stop_settler
stop_xvfb
stop_burner
echo "e2e: dialogs passed in $((SECONDS - started)) s (settles: $settle_count, $settle_total s)"
