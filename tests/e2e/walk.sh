#!/usr/bin/env bash
# The end-to-end walk: the Release-built program under a real X server of its own (Xvfb), driven
# with real X input (xdotool), the screen captured after each step (ImageMagick's import).
#
#   tests/e2e/walk.sh [BUILD_DIR [OUT_DIR]]
#
# BUILD_DIR holds the bundle (Quorvane/Contents/MacOS/quorvane) and tools/make-sample-backups
# (default build/release); OUT_DIR receives the roots, the program's logs and the screenshots
# (default BUILD_DIR/e2e). The window's steps are the rows of tests/e2e/walk.tsv (or of the file
# QRV_E2E_STEPS names, for trying new rows; QRV_E2E_WINDOW_ONLY=1 then leaves out what follows the
# window's rows but the roots' check). Every step is bounded in time; a crash, a sanitizer report, a hang or a changed backup root fails the walk.
# A walk of walk.tsv that passes makes the README's pictures (docs/*.png) from its screenshots
# (readme_pictures below names the steps).
set -uo pipefail
# The walk's clock and language are its own, not the machine's: the program shows times in the
# local zone and dates in the locale's forms (the device list's and the calls page's are in the
# README's pictures), and xdotool types non-ASCII text only under a UTF-8 locale. UTC and C.UTF-8,
# which every Debian has, made the pictures in docs/; a zone or a locale of the machine's own, or
# one it lacks, leaves them as they are. LANGUAGE would still choose the languages of the texts.
export TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8
unset LANGUAGE
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"

e2e_paths "${1:-}" "${2:-}" e2e Xvfb xdotool xwininfo import sqlite3

started=$SECONDS
# A stick an earlier walk left mounted goes first.
[[ -d "$out/stick" ]] && umount -l "$out/stick" 2>/dev/null
chmod -R u+rwx "$out" 2>/dev/null
rm -rf "$out"
mkdir -p "$out/shots"
settled_shot="$out/shots/.settled.png"
make_recording_opener
roots="$out/roots"
all_roots=(sample damaged no-info unreadable empty-folders hostile)
step "writing the sample roots"
bounded 300 "$maker" "$roots" >"$out/make-sample-backups.log" 2>&1 ||
  fail "the sample writer failed: $(tail -n 5 "$out/make-sample-backups.log")"
# The rename writes a backup's Info.plist, so it works on a copy of the sample root.
cp -a "$roots/sample" "$roots/rename" || fail "could not copy the sample root"
# The rescan adds a backup while the program runs, so it works on a copy too: Kenji's iPod touch
# held aside for the walk to add, and Léa's iPhone 4 backed up by a newer system, which the start
# warns of.
cp -a "$roots/sample" "$roots/rescan" || fail "could not copy the sample root"
mkdir -p "$roots/aside"
mv "$roots/rescan/MobileSync/Backup/ios4-ipod" "$roots/aside/" || fail "could not hold a backup aside"
python3 - "$roots/rescan/MobileSync/Backup/ios4-iphone/Info.plist" <<'PY' || fail "could not make a newer backup"
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    info = plistlib.load(f)
info["Product Version"] = "5.0.1"
with open(sys.argv[1], "wb") as f:
    plistlib.dump(info, f)
PY
for name in "${all_roots[@]}" rename; do
  fingerprint "$roots/$name" >"$out/before-$name.txt"
done
pass "sample roots written ($(($(wc -l <"$roots/devices.tsv") - 1)) sample devices)"
check_sample_doc "$here/../../docs/sample-backups.md" "$roots/devices.tsv"
check_sample_dates sample damaged no-info unreadable

# Where the window is on the screen, for the screenshot $1 just taken: a line of its file name, x,
# y, width and height in $out/windows.tsv, from which the README's pictures are cut.
record_window() {
  local box
  [[ -n "$pid" && -n "$wid" ]] || return 0
  box=$(xwininfo -id "$wid" 2>/dev/null | awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4}
    /Width:/ {w = $2} /Height:/ {h = $2} END {if (w > 0 && h > 0) printf "%d\t%d\t%d\t%d", x, y, w, h}')
  [[ -n "$box" ]] && printf '%s\t%s\n' "$1" "$box" >>"$out/windows.tsv"
  return 0
}

# The README's pictures: docs/NAME.png is the window in the screenshot of the walk's step STEP.
# A third and fourth field give the top row and the height of a band left out when the picture is
# compared with the one in docs/: the event's page shows the moment it was made (its DTSTAMP line).
readme_pictures=(
  "device-list sample-device-list"
  "home-screen sample-home-ios4"
  "conversation sample-ios4-picture-conversation-shown"
  "contact-card sample-ios4-contact-card"
  "calls sample-ios4-calls-page"
  "note sample-ios4-note-page"
  "event sample-ios4-event-page 177 16"
  "picture sample-ios4-photo-preview"
)

# Cuts each README picture out of its step's screenshot and writes it to $1/NAME.png when its
# pixels differ from those there (outside its band): an unchanged screen leaves `git status` clean.
# A step without exactly one screenshot, or without its window's place, fails the walk: the README
# would go on showing a screen the walk no longer reaches.
make_readme_pictures() {
  local docs=$1 entry name stepname band_top band_height found box cut differing
  for entry in "${readme_pictures[@]}"; do
    read -r name stepname band_top band_height <<<"$entry"
    found=()
    for shot in "$out"/shots/*-"$stepname".png; do
      [[ $(basename "$shot") =~ ^[0-9]+-"$stepname".png$ ]] && found+=("$shot")
    done
    ((${#found[@]} == 1)) || fail "the README's $name: ${#found[@]} screenshots of step $stepname"
    box=$(awk -F'\t' -v f="$(basename "${found[0]}")" '$1 == f {print $4 "x" $5 "+" $2 "+" $3}' "$out/windows.tsv")
    [[ -n "$box" ]] || fail "the README's $name: no window place for ${found[0]}"
    cut="$out/readme-$name.png"
    convert "${found[0]}" -crop "$box" +repage -strip "$cut" || fail "the README's $name could not be cut"
    differing=$(picture_difference "$cut" "$docs/$name.png" "$band_top" "$band_height")
    if [[ "$differing" != 0 ]]; then
      cp "$cut" "$docs/$name.png"
      echo "  docs/$name.png made again ($differing pixels differ)"
    fi
  done
}

# The number of pixels in which two pictures differ, the band of rows $3.. ($4 of them) left out;
# "all" when either is missing or their sizes differ.
picture_difference() {
  local a=$1 b=$2 mask=() count
  [[ -f "$b" && "$(identify -format '%wx%h' "$a")" == "$(identify -format '%wx%h' "$b")" ]] || {
    echo all
    return
  }
  [[ -n "${3:-}" ]] && mask=(-fill black -draw "rectangle 0,$3 100000,$(($3 + $4 - 1))")
  if ! convert "$a" "${mask[@]}" "$out/compare-a.png" || ! convert "$b" "${mask[@]}" "$out/compare-b.png"; then
    echo all
    return
  fi
  count=$(compare -metric AE "$out/compare-a.png" "$out/compare-b.png" null: 2>&1) || true
  echo "${count:-all}"
}

# --- The window: the rows of walk.tsv ---------------------------------------------------------------
# A data folder without backups (the program makes the empty backup folder in it, so it is not
# among the roots that must stay unchanged).
mkdir -p "$roots/no-backups"
start_xvfb
start_settler
start_sound_server
current=""
skipped=""
while IFS=$'\t' read -r state root name action expectation; do
  [[ -z "$state" || "$state" == \#* ]] && continue
  if [[ "$state" != on ]]; then
    echo "e2e: later: $root/$name (switched on when its screen is built)"
    continue
  fi
  [[ "$root" == "$skipped" ]] && continue
  if [[ "$root" != "$current" ]]; then
    collect_checks
    [[ -n "$pid" ]] && quit_program && pass "$current: quit"
    unmount_stick
    current=$root
    alerts=0
    if [[ "$root" == *:portable ]] && ! mount_stick; then
      echo "e2e: skipped: the $root rows (no file system of its own to run the program from: $stick_why)"
      skipped=$root
      continue
    fi
    if [[ "$root" == unreadable && $(id -u) -eq 0 ]]; then
      echo "e2e: note: running as root, the unreadable backup can be read; its steps run all the same"
    fi
    launch "$root"
    expect_window
    pass "$root: the window is mapped at 320x500"
  fi
  # Where each step's time goes (input, expectation, settling, screenshot), for finding the
  # steps that cost the walk its minutes: $out/step-times.txt.
  step_began=$EPOCHREALTIME
  # An input's expectation is met only by what the program logs after it; a row without input
  # looks at everything since the previous input (or the start).
  if [[ "$action" != - ]]; then
    [[ "$action" == add\ * ]] && collect_checks
    mark_log
    act "$action"
  fi
  acted=$EPOCHREALTIME
  # A step that expects the stale-backup warning shows it: it stays up for the screenshot, and,
  # like every such warning, it is not counted among the alerts expected.
  keep=""
  if [[ "$expectation" == "alert:$stale_pattern"* ]]; then
    keep=keep-stale
  elif [[ "$expectation" == alert:* ]]; then
    alerts=$((alerts + 1))
  fi
  [[ "$expectation" != - ]] && expect_state "$expectation" "$root/$name"
  expected=$EPOCHREALTIME
  if [[ -n "$pid" ]]; then
    # An input without an expectation has shown nothing yet: it gets the full wait.
    if [[ "$action" != - && "$expectation" == - ]]; then settle full; else settle; fi
    expect_no_alert "$alerts" "$keep"
  fi
  settled=$EPOCHREALTIME
  capture "${root//:/-}-$name"
  record_window "$(printf '%02d' "$shot")-${root//:/-}-$name.png"
  awk -v a="$step_began" -v b="$acted" -v c="$expected" -v d="$settled" -v e="$EPOCHREALTIME" -v n="$root/$name" \
    'BEGIN {printf "%.2f %.2f %.2f %.2f %s\n", b - a, c - b, d - c, e - d, n}' >>"$out/step-times.txt"
  pass "$root/$name"
done <"${QRV_E2E_STEPS:-$here/walk.tsv}"
collect_checks
[[ -n "$pid" ]] && quit_program && pass "$current: quit"
unmount_stick
echo "e2e: the window's steps waited ${settle_total} s in all for the window to settle (${settle_count} waits)"

# The hostile device's file whose path climbs out of its domain ("Media/../../../../../escaped-...")
# may be written only inside an export folder.
escaped=$(find "$out" -name 'escaped-*' 2>/dev/null | grep -v "^$roots/" | grep -v "/worlds/[^/]*/Exports/" || true)
[[ -z "$escaped" ]] || fail "a backup file was written outside the export folder: $escaped"

# ./run --sample, as a person starts it (./run builds into build/release, so only for that build,
# and only when we may write there):
# it writes build/sample/ the first time and opens the window on the six sample devices.
in_tree_build=0
if [[ "$build" == "$(realpath -m "$here/../../build/release")" && -w "$build" ]]; then in_tree_build=1; fi
if [[ -n "${QRV_E2E_WINDOW_ONLY:-}" ]]; then in_tree_build=0; fi
if ((in_tree_build)); then
  step "./run --sample"
  log="$out/run-sample.log"
  mark=0
  env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY="$display" "$here/../../run" --sample >"$log" 2>&1 &
  pid=$!  # ./run ends by becoming the program
  expect_window
  expect_log "^Main\.screenShow -" 60
  devices=$(grep -c "^qrvDevice.Constructor " "$log")
  [[ $devices -eq 6 ]] || fail "./run --sample read $devices devices, not the 6 sample devices"
  settle
  expect_no_alert
  capture "run-sample"
  quit_program
  pass "./run --sample opens the window on the six sample devices"
fi
stop_settler
stop_xvfb
stop_sound_server

# --- No display: the program's line and ./run's hint -------------------------------------------------
if [[ -z "${QRV_E2E_WINDOW_ONLY:-}" ]]; then
step "no display"
world=$(new_world nodisplay)
set_world_env "$world" sample
code=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${world_env[@]}" \
  timeout -s KILL 30 "$program" >"$out/nodisplay.log" 2>&1 || code=$?
log="$out/nodisplay.log"
[[ $code -eq 2 ]] || fail "without a display the program exited $code, not 2"
[[ $(wc -l <"$log") -eq 1 ]] || fail "without a display the program said more than one line"
grep -q "no display" "$log" || fail "the no-display line is missing"
if ((in_tree_build)); then
  # ./run builds into this same folder, so it runs the program under test.
  code=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${world_env[@]}" \
    timeout -s KILL 300 "$here/../../run" >"$out/run-nodisplay.log" 2>&1 || code=$?
  log="$out/run-nodisplay.log"
  [[ $code -eq 2 ]] || fail "./run without a display exited $code, not 2"
  grep -q "no display" "$log" || fail "./run lost the program's line"
  grep -q "xvfb-run -a ./run" "$log" || fail "./run gave no xvfb-run hint"
  pass "without a display: the program's one line, and ./run's xvfb-run hint"
else
  pass "without a display: the program's one line (./run not tried: $build is not its build, or not ours)"
fi

# --- The batch archive without a display -------------------------------------------------------------
archive_run() {  # root world-name -> the archive file
  local world
  world=$(new_world "$2")
  archive_on_disk "$world"
  log="$out/archive-$1.log"
  local code=0
  set_world_env "$world" "$1"
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${world_env[@]}" \
    timeout -s KILL 240 "$program" -archive >"$log" 2>&1 || code=$?
  no_sanitizer_report "$log"
  [[ $code -eq 0 ]] || fail "-archive on the $1 root exited $code"
  echo "$world/Documents/Quorvane.data"
}
step "-archive without a display"
file=$(archive_run sample archive-sample) || exit 1
check_archive "$file" "$roots/devices.tsv"
pass "-archive: each readable device's messages, calls and notes are in the archive"
file=$(archive_run damaged archive-damaged) || exit 1
log="$out/archive-damaged.log"
grep -Eq "Manifest\.mbd[bx]: .*(past the end|outside Manifest\.mbdb)|Manifest\.mbdb ends inside" "$log" ||
  fail "-archive on the damaged backup did not log its truncated Manifest.mbdb"
neighbour=$(sqlite3 "$file" "SELECT count(*) FROM message JOIN devices ON device_id=identifier
                             WHERE device_name='Spare iPhone'")
((neighbour > 0)) || fail "-archive on the damaged root left out the good device beside it"
pass "-archive on the damaged root: the truncated Manifest.mbdb is logged, the good device archived"
fi

# --- Nothing in the roots changed --------------------------------------------------------------------
step "the roots are unchanged"
for name in "${all_roots[@]}"; do
  fingerprint "$roots/$name" >"$out/after-$name.txt"
  diff -u "$out/before-$name.txt" "$out/after-$name.txt" >"$out/diff-$name.txt" ||
    fail "the $name root changed: $(head -n 20 "$out/diff-$name.txt")"
done
pass "no root changed"

# The renamed device's Info.plist holds the name the rename's question answered, and nothing else
# in that root changed.
if [[ -f "$out/rename.log" ]]; then  # (a trial of other steps may leave the rename out)
step "the rename"
renamed_plist=MobileSync/Backup/ios4-iphone/Info.plist
answered=$(sed -n "s/^Main\.UI_Alert Rename,.* > //p" "$out/rename.log" | tail -n 1)
[[ -n "$answered" ]] || fail "the rename's question was not answered"
stored=$(python3 -c 'import plistlib, sys; print(plistlib.load(open(sys.argv[1], "rb"))["Display Name"])' \
  "$roots/rename/$renamed_plist") || fail "the renamed Info.plist does not read"
[[ "$stored" == "$answered" ]] || fail "the renamed Info.plist holds the name '$stored', not '$answered'"
fingerprint "$roots/rename" | grep -vF "./$renamed_plist" >"$out/after-rename.txt"
grep -vF "./$renamed_plist" "$out/before-rename.txt" | diff -u - "$out/after-rename.txt" >"$out/diff-rename.txt" ||
  fail "the rename changed more than one Info.plist: $(head -n 20 "$out/diff-rename.txt")"
pass "the rename wrote '$stored' into $renamed_plist and changed nothing else"
fi

# The README's pictures are the window in screenshots of this walk: every run that gets this far
# makes them again in docs/, so that a screen that changed shows in `git status`. A trial of other
# rows leaves them.
if [[ -z "${QRV_E2E_STEPS:-}" ]]; then
  step "the README's pictures"
  log=""
  make_readme_pictures "$here/../../docs"
  pass "the README's pictures are the window in this walk's screenshots (docs/*.png)"
fi

echo "e2e: passed in $((SECONDS - started)) s; screenshots in $out/shots"
