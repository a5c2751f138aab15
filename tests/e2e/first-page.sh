#!/usr/bin/env bash
# The first page of a session through the real window system, on a busy machine: the Release-built
# program and its X server (Xvfb) on one core that a competing process keeps busy for the whole
# run, as in held-keys.sh. The program is started several times, each a new session in a home of
# its own; each opens its first page, whose question ("Include Source Info?") is answered by one
# Return sent the moment the program logs that it shows it.
#
#   tests/e2e/first-page.sh [BUILD_DIR [OUT_DIR]]
#
# BUILD_DIR holds the bundle and tools/make-sample-backups (default build/release); OUT_DIR receives
# the roots, the program's logs and the X server's record of the windows (default
# BUILD_DIR/first-page). QRV_E2E_CORE names the core (default the first this script may run on).
# Every wait is for an event (a log line, a window mapped, a settled window) and bounded.
#
# What it checks, at each start: the one Return answers the question and the page shows; the
# window the program first showed is the one it quits from, never taken down and made anew (the
# page engine draws in it from its first showing), its X id the same throughout.
set -uo pipefail
export TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8
unset LANGUAGE
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"

e2e_paths "${1:-}" "${2:-}" first-page Xvfb xdotool xwininfo xev taskset

start_on_one_busy_core

# The X server's own record of the top-level windows made, mapped, unmapped and destroyed, for
# the run's whole length: what happened to a window is read there, not guessed from a later look.
windows="$out/windows.txt"
watcher_pid=""
stdbuf -oL xev -root -event substructure >"$windows" 2>&1 &
# shellcheck disable=SC2034  # read through stop_pid's reference
watcher_pid=$!
trap 'stop_pid watcher_pid; cleanup' EXIT

# What the record says of the window $1 (an X id in hexadecimal, 0x...) since it was made: one
# line per event that names it as the window concerned. The server gives a program the ids that
# the one before it had, so the record of an id starts anew with each window made under it.
window_events() {
  awk -v id="$1" '
    /^(CreateNotify|MapNotify|UnmapNotify|DestroyNotify|ConfigureNotify|ReparentNotify) event/ {kind = $1; next}
    kind != "" {
      if ($0 ~ ("window " id "[, ]") || $0 ~ ("window " id "$")) {
        if (kind == "CreateNotify") seen = ""
        seen = seen kind "\n"
      }
      kind = ""
    }
    END {printf "%s", seen}
  ' "$windows"
}

# Waits up to $2 seconds for a line matching the extended pattern $1 among the log's lines after
# the mark, and returns the moment it is written: the log is followed, not looked at now and then.
await_logged() {
  local pattern=$1 deadline=$((SECONDS + $2)) line found=1 follower fd
  exec {fd}< <(exec tail -n +$((mark + 1)) -F "$log" 2>/dev/null)
  follower=$!
  while ((SECONDS < deadline)) && IFS= read -r -t $((deadline - SECONDS)) -u "$fd" line; do
    if [[ "$line" =~ $pattern ]]; then
      found=0
      break
    fi
  done
  kill "$follower" 2>/dev/null
  exec {fd}<&-
  return $found
}

# An input, its log line ($2) awaited, the window settled.
go() {
  mark_log
  act "$1"
  expect_log "$2" 60
  settle
}

# The device list's second row, Léa's iPhone 4, opened on its home screen; its first one warns
# that the backup has not been synced (answered with Return, as the walk answers it).
open_home() {
  go "row 2" "^Main\.(NAV_PushNode ListCategories|UI_Alert '.*has not been synced in)"
  answer_stale_warnings
  expect_log "^Main\.NAV_PushNode ListCategories" 30
  settle
}

# The starts: the category opened, its list, and the page of its first row (each the session's
# first page).
starts=("Notes ListNotes ShowNote" "Messages ListConvos ShowConvo" "Notes ListNotes ShowNote")
question="Include Source Info"
number=0
for start in "${starts[@]}"; do
  number=$((number + 1))
  read -r category list page <<<"$start"
  launch "sample:start$number"
  expect_window
  first=$wid
  first_hex=$(printf '0x%x' "$first")
  expect_log "^Main\.screenShow -" 90
  settle
  echo "e2e: start $number: the window $first_hex is up on core $core beside a busy loop"
  open_home
  go "category $category" "^Main\.NAV_PushNode $list"

  step "start $number: the first page ($category, row 1), its question answered by one Return at once"
  xdotool windowfocus --sync "$wid" 2>/dev/null
  mark_log
  act "row 1"
  await_logged "^Main\.UI_Alert '.*$question" 60 ||
    fail "start $number: the first page did not ask '$question' within 60 s"
  # Sent as a person's key goes: to the window that has the keyboard, whichever that is now.
  xdotool key Return
  # The Return answers the question or nothing does: no other key is sent.
  await_logged "^Main\.UI_Alert .*$question.* > " 30 ||
    fail "start $number: the Return sent as the question showed answered nothing (lost); the window: $(window_events "$first_hex" | tr '\n' ' ')"
  expect_log "^Main\.NAV_PushNode UI_DisplayContent $page" 30
  # The page is drawn by the engine, whose view came into the window: its load done, the window
  # settled.
  expect_log "^Main\.MainViewer\.DocumentComplete" 60
  settle

  step "start $number: the window the program first showed is the one it has"
  expect_window
  events=$(window_events "$first_hex" | grep -v '^ConfigureNotify$' | tr '\n' ' ')
  echo "e2e: start $number: the window $first_hex: $events"
  [[ "$wid" == "$first" ]] ||
    fail "start $number: the window is $(printf '0x%x' "$wid"), no longer $first_hex: $events"
  [[ "$events" == "CreateNotify MapNotify " ]] ||
    fail "start $number: the window $first_hex was not made and shown once and kept: $events"
  quit_program
  pass "start $number: one Return answered the first page's question; the window kept its X id $first_hex to the quit"
done

stop_pid watcher_pid
stop_settler
stop_xvfb
stop_burner
echo "e2e: first page passed in $((SECONDS - started)) s (settles: $settle_count, $settle_total s)"
