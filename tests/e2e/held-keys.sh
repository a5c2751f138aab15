#!/usr/bin/env bash
# Keys held down through the real window system, on a busy machine: the Release-built program and
# its X server (Xvfb) on one core that a competing process keeps busy for the whole run, driven by
# xdotool's keydown and keyup with the X server's own key repeat in between (a key held two
# seconds, as a person holds it).
#
#   tests/e2e/held-keys.sh [BUILD_DIR [OUT_DIR]]
#
# BUILD_DIR holds the bundle and tools/make-sample-backups (default build/release); OUT_DIR receives
# the roots, the program's log and the window crops compared (default BUILD_DIR/held-keys).
# QRV_E2E_CORE names the core (default the first this script may run on); QRV_E2E_PARTS names the
# parts to run (default "esc return alt lost chord lookup", each from the device list back to it;
# lookup ends on a root of its own). Every wait is for an event (a log line, a settled window) and
# bounded; the two-second holds are the input itself.
#
# What it checks: Esc held on a note's page goes back one screen, and held on each screen after it
# one screen again, each under that screen's title, Esc working after; Return held on a file's row
# opens the row's pop-up and nothing more (no export, no dialog), and held on a photo's preview
# presses its Export once (its save dialog stays up, nothing saved, until Return is pressed anew);
# with F8 held down (a push-to-talk key, a key a remote desktop left down), the preview's Export
# clicked shows its save dialog at once, and Esc closes it, nothing saved; after Alt+Esc and the
# question it asks, and after an Alt+Esc the desktop takes (take_alt_escape.py), Alt counts as let
# go; Return and Esc whose release another client took (take_keyboard.py) are let go, one fresh
# press answering the question, one going back, and so is a Return pressed again the moment the
# keyboard comes back (that press answers); a Return that went down while another client held the
# keyboard and is held as it comes back presses nothing; Alt+Esc as one chord (as a remote desktop
# or a macro sends it) on a page and on a list two screens below the device list goes back to the
# device list; so does Esc down, Alt down, Esc up on the note list and during the conversation
# list's lookup of its parties' names (which Esc stops), Alt being held as Esc went up.
set -uo pipefail
export TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8
unset LANGUAGE
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"

e2e_paths "${1:-}" "${2:-}" held-keys Xvfb xdotool xwininfo import compare taskset

start_sample_on_one_busy_core
mkdir -p "$out/crops"

# The files in the places a save goes (the world's exports and documents), one a line, sorted.
saved_files() { find "$world_dir/Exports" "$world_dir/Documents" -type f | sort; }

# The lines matching $1 that the program logged since the step's mark (or since the line $2).
logged() { tail -n +$((${2:-$mark} + 1)) "$log" | grep -Ec -- "$1"; }

# The window's part $2 (WIDTHxHEIGHT+X+Y, window coordinates below the menu bar) as on screen now,
# into crops/$1.png.
crop() {
  local left top w h x y
  expect_window
  read -r left top < <(xwininfo -id "$wid" 2>/dev/null |
    awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x + 0, y + 0}')
  IFS='x+' read -r w h x y <<<"$2"
  bounded 20 import -display "$display" -window root -crop "${w}x${h}+$((left + x))+$((top + y + menu_bar))" \
    +repage "$out/crops/$1.png" 2>/dev/null || fail "could not capture the window's part $2"
}

# The number of pixels in which the crops $1 and $2 differ.
crops_differ() {
  compare -metric AE "$out/crops/$1.png" "$out/crops/$2.png" null: 2>&1 | cut -d' ' -f1
}

# Waits for the helper $1 (a script beside this one, its process in the variable named $2, its
# output in the file $3) to say a line matching $4: a line it writes as the event comes, looked for
# until it is there, the helper has ended or 30 s have passed.
expect_said() {
  local -n said_pid=$2
  local waited=0
  until grep -Eq "^$4\$" "$3"; do
    kill -0 "$said_pid" 2>/dev/null || fail "$1 ended: $(cat "$3")"
    sleep 0.1
    waited=$((waited + 1))
    ((waited < 300)) || fail "$1 did not say '$4' within 30 s: $(cat "$3")"
  done
}
taken=""
taker_pid=""
expect_line() { expect_said take_alt_escape.py taker_pid "$taken" "$1"; }
trap 'stop_keeper; stop_pid taker_pid; cleanup' EXIT

# take_keyboard.py, fed its commands through a pipe: the keyboard taken from the program while a
# key is down, and given back.
kept=""
keeper_pid=""
keeper_fd=""
start_keeper() {
  kept="$out/kept.txt"
  rm -f "$out/keeper.in"
  mkfifo "$out/keeper.in" || fail "could not make the pipe to take_keyboard.py"
  "$settle_python" "$here/take_keyboard.py" <"$out/keeper.in" >"$kept" 2>&1 &
  # shellcheck disable=SC2034  # read through expect_said's and stop_pid's references
  keeper_pid=$!
  exec {keeper_fd}>"$out/keeper.in"
  expect_kept ready
}
stop_keeper() {
  [[ -n "$keeper_fd" ]] && exec {keeper_fd}>&-
  keeper_fd=""
  stop_pid keeper_pid
}
expect_kept() { expect_said take_keyboard.py keeper_pid "$kept" "$1"; }
# The key $1 pressed in the program and let go while another client holds the keyboard for a
# moment: the program hears the press and never the release. What the program logs from the press
# on counts.
press_and_let_go_elsewhere() {
  : >"$kept"
  xdotool windowfocus --sync "$(key_window)" 2>/dev/null
  mark_log
  xdotool keydown "$1"
  echo "$1" >&"$keeper_fd"
  expect_kept "let go [0-9]+"
}

# The navigation bar's title, between its buttons.
title_band="170x32+75+8"

# An input, its log line ($2) awaited, the window settled.
go() {
  mark_log
  act "$1"
  expect_log "$2" 60
  settle
}

# Holds the key $1 down for two seconds, through the X server (which repeats it meanwhile as it
# repeats a person's key), then lets it go. What the program logs from the press on counts.
hold() {
  xdotool windowfocus --sync "$(key_window)" 2>/dev/null
  mark_log
  xdotool keydown "$1"
  sleep 2
  xdotool keyup "$1"
}

# Esc held on the screen in view goes back once, to the screen named $1, whose title is the one
# in the crop $2.
held_esc_back() {
  hold Escape
  expect_log "^Main\.NAV_Back " 30
  settle
  local backs
  backs=$(logged "^Main\.NAV_Back ")
  echo "e2e: Esc held 2 s: $backs Back(s): $(tail -n +$((mark + 1)) "$log" | grep "^Main\.NAV_Back " | tr '\n' ' ')"
  ((backs == 1)) || fail "Esc held 2 s went back $backs times, not once"
  tail -n +$((mark + 1)) "$log" | grep -q "^Main\.NAV_Back $1\$" || fail "Esc held 2 s did not show $1"
  crop "title-after-$2" "$title_band"
  [[ $(crops_differ "title-$2" "title-after-$2") == 0 ]] || fail "the title after Esc held is not the $2 screen's"
  pass "Esc held 2 s: one Back, to $1 under its title"
}

# Léa's iPhone 4's home screen, from the device list; its first one warns that the backup has not
# been synced (answered with Return, as the walk answers it).
open_home() {
  go "row 2" "^Main\.(NAV_PushNode ListCategories|UI_Alert '.*has not been synced in)"
  answer_stale_warnings
  expect_log "^Main\.NAV_PushNode ListCategories" 30
  settle
}

# A conversation of the list in view opened (row $1): it asks whether to include the source, and
# nothing before that, Alt's question least of all; answered, the page shows.
open_conversation() {
  go "row $1" "^Main\.UI_Alert '"
  (($(logged "^Main\.UI_Alert 'Option/Alt key pressed") == 0)) ||
    fail "$2: the conversation was opened as if Alt were held"
  (($(logged "^Main\.UI_Alert '.*Include Source Info") == 1)) ||
    fail "$2: the conversation asked $(tail -n +$((mark + 1)) "$log" | grep "^Main\.UI_Alert '" | head -n 1)"
  go "key Return" "^Main\.NAV_PushNode UI_DisplayContent ShowConvo"
}

# The parts to run (QRV_E2E_PARTS, for trying one alone): each starts and ends on the device list.
parts=${QRV_E2E_PARTS:-esc return alt lost chord lookup}

# --- Esc held, three times in a row ------------------------------------------------------------------
if [[ " $parts " == *" esc "* ]]; then
  crop title-devices "$title_band"
  open_home
  crop title-home "$title_band"
  go "category Notes" "^Main\.NAV_PushNode ListNotes"
  crop title-notes "$title_band"
  go "row 1" "^Main\.UI_Alert '.*Include Source Info"
  go "key Return" "^Main\.NAV_PushNode UI_DisplayContent ShowNote"
  step "Esc held on the note's page, two screens below the device list"
  held_esc_back ListNotes notes
  step "Esc held on the note list"
  held_esc_back ListCategories home
  step "Esc held on the home screen"
  held_esc_back ListDevices devices
  step "a plain Esc on the device list, and on the home screen"
  mark_log
  act "key Escape"
  settle full
  (($(logged "^Main\.(NAV_Back|NAV_Rescan)") == 0)) || fail "Esc on the device list went somewhere"
  open_home
  go "key Escape" "^Main\.NAV_Back ListDevices"
  (($(logged "^Main\.NAV_Back ") == 1)) || fail "a plain Esc went back $(logged "^Main\.NAV_Back ") times"
  pass "Esc does nothing on the device list, and a plain Esc goes back once"
fi

# --- Return held on a file's row -----------------------------------------------------------------------
if [[ " $parts " == *" return "* ]]; then
  step "Return held on a photo's row in Files"
  open_home
  go "category Files" "^Main\.NAV_PushNode ListFiles"
  # CameraRollDomain, Media, DCIM, 100APPLE.
  for folder in 1 1 1 1; do go "row $folder" "^Main\.NAV_PushNode ListFiles"; done
  mark_log
  act "click 160 $((NAV_BAR_HEIGHT + ROW_HEIGHT / 2))"
  settle full
  # Where the row's pop-up opens: right of the row, from its top down.
  popup_area="150x200+160+$((NAV_BAR_HEIGHT + 4))"
  crop popup-before "$popup_area"
  written_before=$(saved_files)
  hold Return
  expect_log "^UI_DisclosureClicked /Files/CameraRollDomain/Media/DCIM/100APPLE/IMG_0001\.JPG" 30
  settle
  verbs=$(logged "^UI_DisclosureClicked ")
  exports=$(logged "^Main\.UI_BtnAction")
  written=$(comm -13 <(echo "$written_before") <(saved_files) | grep -c .)
  echo "e2e: Return held 2 s: $verbs pop-up(s), $exports export(s), $written file(s) written"
  ((verbs == 1)) || fail "Return held 2 s asked for $verbs pop-ups"
  ((exports == 0)) || fail "Return held 2 s exported $exports times"
  ((written == 0)) || fail "Return held 2 s wrote $written file(s)"
  expect_popups 0
  crop popup-held "$popup_area"
  [[ $(crops_differ popup-before popup-held) != 0 ]] || fail "no pop-up is open after Return held 2 s"
  mark_log
  act "key Escape"
  settle full
  crop popup-closed "$popup_area"
  [[ $(crops_differ popup-before popup-closed) == 0 ]] || fail "Esc did not close the pop-up"
  (($(logged "^Main\.NAV_Back ") == 0)) || fail "the Esc that closed the pop-up went back as well"
  pass "Return held 2 s on a file's row: its pop-up is open, nothing exported, no dialog; Esc closes it"

  step "Return held on the photo's preview"
  go "verbs 1" "^UI_DisclosureClicked /Files/CameraRollDomain/Media/DCIM/100APPLE/IMG_0001\.JPG"
  go "key Down Return" "^Main\.Display_showImage"
  hold Return
  expect_dialog >/dev/null
  settle
  exports=$(logged "^Main\.UI_BtnAction")
  written=$(comm -13 <(echo "$written_before") <(saved_files) | grep -c .)
  echo "e2e: Return held 2 s on the preview: $exports export(s), $written file(s) written"
  ((exports == 1)) || fail "Return held 2 s on the preview exported $exports times"
  ((written == 0)) || fail "Return held 2 s on the preview wrote $written file(s)"
  expect_popups 1
  # Return pressed anew saves (where the dialog proposes): the dialog answers a key that goes down
  # after it opened.
  mark_log
  act "key Return"
  expect_log "^Main\.Util_ExportFile: wrote .*/IMG_0001\.JPG$" 60
  saved=$(tail -n +$((mark + 1)) "$log" | sed -n 's/^Main\.Util_ExportFile: wrote //p' | tail -n 1)
  bounded 60 "$reader_python" "$here/check_exports.py" file "$saved" "$roots/sample/MobileSync/Backup/ios4-iphone" \
    /Files/CameraRollDomain/Media/DCIM/100APPLE/IMG_0001.JPG >"$out/preview-saved.txt" 2>&1 ||
    fail "the photo saved from its preview does not read back: $(cat "$out/preview-saved.txt")"
  expect_popups 0
  (($(logged "^Main\.UI_BtnAction") == 0)) || fail "the Return that saved exported again"
  pass "Return held 2 s on the photo's preview: its save dialog is up, nothing saved; Return pressed anew saves"

  # A key held down where it does nothing keeps no dialog shut, and a key pressed meanwhile works in
  # it at once.
  step "F8 held down as the preview's Export is clicked"
  written_before=$(saved_files)
  xdotool windowfocus --sync "$wid" 2>/dev/null
  mark_log
  xdotool keydown F8
  asked_at=$(date +%s%N)
  act "click 286 24"
  dialog=$(expect_dialog 10) || exit 1
  echo "e2e: with F8 held, the save dialog showed $((($(date +%s%N) - asked_at) / 1000000)) ms after the click"
  xdotool windowfocus --sync "$dialog" 2>/dev/null
  xdotool key Escape
  expect_popups 0
  xdotool keyup F8
  settle
  written=$(comm -13 <(echo "$written_before") <(saved_files) | grep -c .)
  (($(logged "^Main\.UI_BtnAction") == 1)) || fail "F8 held: Export went $(logged "^Main\.UI_BtnAction") times"
  ((written == 0)) || fail "F8 held: the dialog closed with Esc wrote $written file(s)"
  (($(logged "^Main\.NAV_Back ") == 0)) || fail "the Esc that closed the dialog went back as well"
  pass "F8 held down: the save dialog shows when Export is clicked, Esc closes it, nothing saved"
  go "key Escape" "^Main\.NAV_Back ListFiles"
  # Back to the device list with Alt held, let go once the program is there.
  mark_log
  xdotool windowfocus --sync "$wid" 2>/dev/null
  xdotool keydown alt key Escape
  expect_log "^Main\.NAV_Back ListDevices" 60
  xdotool keyup alt
  settle
fi

# --- Alt let go -----------------------------------------------------------------------------------------
if [[ " $parts " == *" alt "* ]]; then
  step "Alt+Esc on the device list, its question, then a conversation"
  go "key alt+Escape" "^Main\.UI_Alert 'Rescan Mode"
  go "key Return" "^Main\.NAV_Rescan"
  open_home
  go "category Messages" "^Main\.NAV_PushNode ListConvos"
  open_conversation 1 "after Alt+Esc and its question"
  go back "^Main\.NAV_Back ListConvos"
  pass "after Alt+Esc and its question, a conversation opens as without Alt"

  # Many desktops switch windows on Alt+Esc: their window manager takes the keyboard from Esc's
  # press until Alt goes up, and the program never sees Alt let go.
  step "Alt+Esc taken by the desktop, then a conversation"
  taken="$out/taken.txt"
  "$settle_python" "$here/take_alt_escape.py" >"$taken" 2>&1 &
  # shellcheck disable=SC2034  # read through expect_said's and stop_pid's references
  taker_pid=$!
  expect_line ready
  mark_log
  xdotool windowfocus --sync "$wid" 2>/dev/null
  xdotool keydown alt key Escape
  expect_line taken
  xdotool keyup alt
  expect_line released
  stop_pid taker_pid
  settle
  (($(logged "^Main\.") == 0)) || fail "the program acted on an Alt+Esc it did not get"
  open_conversation 2 "after Alt+Esc taken by the desktop"
  go "key Escape" "^Main\.NAV_Back "
  tail -n +$((mark + 1)) "$log" | grep -q "^Main\.NAV_Back ListConvos$" ||
    fail "a plain Esc on the conversation went to $(tail -n +$((mark + 1)) "$log" | grep "^Main\.NAV_Back ")"
  pass "after Alt+Esc taken by the desktop, Alt counts as let go"
  # Back to the device list, where the next part starts.
  go "key Escape" "^Main\.NAV_Back ListCategories$"
  go "key Escape" "^Main\.NAV_Back ListDevices$"
fi

# --- Keys let go while another client held the keyboard ------------------------------------------------
if [[ " $parts " == *" lost "* ]]; then
  step "Return answering a question, let go while another client holds the keyboard"
  start_keeper
  open_home
  go "category Notes" "^Main\.NAV_PushNode ListNotes"
  go "row 1" "^Main\.UI_Alert '.*Include Source Info"
  press_and_let_go_elsewhere Return
  expect_log "^Main\.NAV_PushNode UI_DisplayContent ShowNote" 60
  settle
  step "Esc on the note's page, let go while another client holds the keyboard"
  press_and_let_go_elsewhere Escape
  expect_log "^Main\.NAV_Back ListNotes$" 60
  settle
  (($(logged "^Main\.NAV_Back ") == 1)) || fail "Esc let go elsewhere went back $(logged "^Main\.NAV_Back ") times"
  pass "Return and Esc let go while another client held the keyboard: each did its one thing"

  step "a fresh Return answers the next question"
  go "row 2" "^Main\.UI_Alert '.*Include Source Info"
  go "key Return" "^Main\.NAV_PushNode UI_DisplayContent ShowNote"
  step "a fresh Esc goes back"
  go "key Escape" "^Main\.NAV_Back "
  tail -n +$((mark + 1)) "$log" | grep -q "^Main\.NAV_Back ListNotes$" ||
    fail "a fresh Esc on the note went to $(tail -n +$((mark + 1)) "$log" | grep "^Main\.NAV_Back ")"
  pass "after keys let go elsewhere, one fresh Return answers the question and each fresh Esc goes back"

  # The keyboard comes back with the keys as they were at that moment, not as they are once the
  # program gets round to it: the server has Return let go and pressed anew before the program
  # hears the keyboard is back, and that press is the user's. Return stays down without repeats
  # (as a key pressed for a moment does) until the question is answered.
  step "Return let go while another client holds the keyboard, pressed again as it comes back"
  act "click 160 $((NAV_BAR_HEIGHT + ROW_HEIGHT / 2))"
  settle full
  : >"$kept"
  xdotool windowfocus --sync "$wid" 2>/dev/null
  mark_log
  xdotool keydown Return
  expect_log "^Main\.UI_Alert '.*Include Source Info" 60
  echo "again Return" >&"$keeper_fd"
  expect_kept "pressed again [0-9]+"
  expect_log "^Main\.UI_Alert Include Source Info\?,No,Yes > " 30
  xdotool keyup Return
  echo "repeat Return" >&"$keeper_fd"
  expect_kept "repeats [0-9]+"
  expect_log "^Main\.NAV_PushNode UI_DisplayContent ShowNote" 60
  settle
  go "key Escape" "^Main\.NAV_Back ListNotes$"
  pass "Return pressed again the moment the keyboard came back answered the question"

  # A key that went down where the program did not see it (in another client's grab: the
  # desktop's own save dialog, its Save pressed with Return) and is held as the keyboard comes
  # back repeats there: no press of the program's, until it is let go and pressed anew.
  step "Return held as the keyboard comes back, pressed while another client held it"
  act "click 160 $((NAV_BAR_HEIGHT + ROW_HEIGHT / 2))"
  settle full
  : >"$kept"
  xdotool windowfocus --sync "$wid" 2>/dev/null
  mark_log
  held_from=$mark
  echo "hold Return" >&"$keeper_fd"
  expect_kept "held [0-9]+"
  sleep 2
  xdotool keyup Return
  # Return pressed anew: it asks the question, where a repeat taken for a press would have asked
  # it already, and this press would answer it.
  mark_log
  act "key Return"
  expect_log "^Main\.UI_Alert '?Include Source Info" 60
  settle
  echo "e2e: Return held from another client's grab, then pressed anew: $(logged "^Main\.UI_Alert '" "$held_from") question(s) asked, $(logged "^Main\.UI_Alert .* > " "$held_from") answered"
  (($(logged "^Main\.UI_Alert '" "$held_from") == 1)) || fail "the question was asked $(logged "^Main\.UI_Alert '" "$held_from") times"
  (($(logged "^Main\.UI_Alert .* > " "$held_from") == 0)) || fail "Return held from another client's grab answered the question"
  go "key Return" "^Main\.NAV_PushNode UI_DisplayContent ShowNote"
  go "key Escape" "^Main\.NAV_Back ListNotes$"
  pass "Return held from another client's grab pressed nothing; pressed anew, it asked the question"
  go "key Escape" "^Main\.NAV_Back ListCategories$"
  go "key Escape" "^Main\.NAV_Back ListDevices$"
  stop_keeper
fi

# --- Alt+Esc as one chord --------------------------------------------------------------------------------
if [[ " $parts " == *" chord "* ]]; then
  # xdotool sends Alt down, Esc down, Esc up and Alt up at once: by the time the program handles
  # Esc, Alt's release is read too.
  # The calls page asks whether to include the source first (answered with Return).
  for screen in "Calls UI_DisplayContent ShowCalls" "Notes ListNotes"; do
    read -r category pushed <<<"$screen"
    step "Alt+Esc as one chord on the $category screen, two screens below the device list"
    open_home
    go "category $category" "^Main\.(NAV_PushNode $pushed|UI_Alert '.*Include Source Info)"
    (($(logged "^Main\.UI_Alert '.*Include Source Info") == 0)) ||
      go "key Return" "^Main\.NAV_PushNode $pushed"
    go "key alt+Escape" "^Main\.NAV_Back "
    echo "e2e: Alt+Esc as one chord: $(tail -n +$((mark + 1)) "$log" | grep "^Main\.NAV_\(Back\|Rescan\)" | tr '\n' ' ')"
    (($(logged "^Main\.NAV_Back ") == 1)) || fail "Alt+Esc went back $(logged "^Main\.NAV_Back ") times"
    tail -n +$((mark + 1)) "$log" | grep -q "^Main\.NAV_Back ListDevices$" ||
      fail "Alt+Esc as one chord on the $category screen did not go back to the device list"
    (($(logged "^Main\.(NAV_Rescan|UI_Alert 'Rescan Mode)") == 0)) || fail "Alt+Esc as one chord asked for a rescan"
    pass "Alt+Esc as one chord on the $category screen: back to the device list"
  done
fi

# --- Esc down, Alt down, Esc up: on an idle list and during a contact lookup ----------------------------
if [[ " $parts " == *" lookup "* ]]; then
  # Esc goes down, Alt goes down while Esc is held, Esc goes up; Alt is let go once the program has
  # gone back. The Back goes to the device list, for Alt was held as Esc went up.
  esc_alt_esc() {
    xdotool windowfocus --sync "$(key_window)" 2>/dev/null
    mark_log
    xdotool keydown Escape
    xdotool keydown alt
    xdotool keyup Escape
    expect_log "^Main\.NAV_Back " 60
    xdotool keyup alt
    settle
    echo "e2e: Esc down, Alt down, Esc up $1: $(tail -n +$((mark + 1)) "$log" | grep "^Main\.NAV_\(Back\|Rescan\)" | tr '\n' ' ')"
    (($(logged "^Main\.NAV_Back ") == 1)) || fail "Esc down, Alt down, Esc up $1 went back $(logged "^Main\.NAV_Back ") times"
    tail -n +$((mark + 1)) "$log" | grep -q "^Main\.NAV_Back ListDevices$" ||
      fail "Esc down, Alt down, Esc up $1 did not go back to the device list"
  }
  step "Esc down, Alt down, Esc up on the note list, two screens below the device list"
  open_home
  go "category Notes" "^Main\.NAV_PushNode ListNotes"
  esc_alt_esc "on the note list"
  pass "Esc down, Alt down, Esc up on the note list: back to the device list"

  # The sample iPhone again, on a root of its own, its address book's index of numbers a view that
  # never ends: the conversation list's lookup of its parties' names, which hands the window its
  # events with no cover up, runs until Esc stops it.
  step "Esc down, Alt down, Esc up during the conversation list's contact lookup"
  quit_program
  endless="$roots/endless-book/MobileSync/Backup"
  mkdir -p "$endless"
  cp -R "$roots/sample/MobileSync/Backup/ios4-iphone" "$endless/" || fail "could not copy the sample iPhone"
  "$settle_python" - "$endless/ios4-iphone" <<'ENDLESS' || fail "could not make the address book's index endless"
import hashlib, os, sqlite3, sys
book = os.path.join(sys.argv[1], hashlib.sha1(b"HomeDomain-Library/AddressBook/AddressBook.sqlitedb").hexdigest())
connection = sqlite3.connect(book)
connection.executescript(
    "DROP TABLE ABPhoneLastFour; CREATE VIEW ABPhoneLastFour AS WITH RECURSIVE r(x) AS "
    "(SELECT 1 UNION ALL SELECT x + 1 FROM r) SELECT x AS multivalue_id, '' AS value FROM r WHERE x < 0;")
connection.commit()
ENDLESS
  launch endless-book
  expect_window
  expect_log "^Main\.screenShow -" 90
  settle
  go "row 1" "^Main\.(NAV_PushNode ListCategories|UI_Alert '.*has not been synced in)"
  answer_stale_warnings
  expect_log "^Main\.NAV_PushNode ListCategories" 30
  settle
  go "category Messages" "^Main\.NAV_PushNode ListConvos"
  esc_alt_esc "during the lookup"
  (($(logged "^Main\.Event_KeyDown: Esc stops the query under way and goes Back once it has ended") == 1)) ||
    fail "the Esc did not come during the lookup: $(tail -n +$((mark + 1)) "$log" | grep "^Main\.Event_KeyDown" | head -n 1)"
  pass "Esc down, Alt down, Esc up during the contact lookup: the lookup stopped, back to the device list"
fi

quit_program
stop_settler
stop_xvfb
stop_burner
echo "e2e: held keys passed in $((SECONDS - started)) s"
