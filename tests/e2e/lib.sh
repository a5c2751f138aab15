# Steps of the end-to-end walk (sourced by walk.sh). Every wait is bounded; every failure stops the
# program and the X server, says why and exits 1. Uses from walk.sh: $out, $roots, $program.

display=""
xvfb_pid=""
pid=""
log=""
wid=""
shot=0

# Whatever way the walk ends, the program and the X server it started end with it, and the
# unreadable sample backup becomes removable again.
cleanup() {
  [[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null
  stop_burner
  unmount_stick
  stop_settler
  stop_xvfb
  stop_sound_server
  [[ -n "${roots:-}" ]] && chmod -R u+rwx "$roots" 2>/dev/null
}
trap cleanup EXIT
trap 'exit 1' TERM INT

step() { echo "e2e: -- $*"; }

# The Release build's program and sample writer, and the run's folder: a script's own arguments
# (BUILD, by default build/release, and OUT, by default the folder $3 under the build) and the
# tools it needs besides ($4 on). Exits 1, saying what is missing, before anything starts.
e2e_paths() {
  build=$(realpath "${1:-build/release}")
  out=$(realpath -m "${2:-$build/$3}")
  program="$build/Quorvane/Contents/MacOS/quorvane"
  maker="$build/tools/make-sample-backups"
  local tool
  for tool in "${@:4}"; do
    command -v "$tool" >/dev/null || { echo "e2e: $tool is missing (scripts/install-deps installs it)"; exit 1; }
  done
  [[ -x "$program" ]] || { echo "e2e: no program at $program"; exit 1; }
  [[ -x "$maker" ]] || { echo "e2e: no sample writer at $maker"; exit 1; }
}
pass() { echo "e2e: ok: $*"; }

fail() {
  echo "e2e: FAILED: $*" >&2
  if [[ -n "$log" && -f "$log" ]]; then
    echo "e2e: the program's last lines ($log):" >&2
    tail -n 15 "$log" | sed 's/^/    /' >&2
  fi
  exit 1
}

# Runs a command for at most `seconds`.
bounded() {
  local seconds=$1
  shift
  timeout -s KILL "$seconds" "$@"
}

# What a folder tree holds: every entry's path, type, mode and size, and each readable file's digest.
fingerprint() {
  (
    cd "$1" || exit 1
    find . -printf '%p\t%y\t%m\t%s\n' 2>/dev/null | LC_ALL=C sort
    find . -type f -readable -print0 2>/dev/null | LC_ALL=C sort -z | xargs -0 -r sha1sum
  )
}

# A command the X server and the program are started under (held-keys.sh pins both to one core:
# taskset -c N); none by default.
pinned=()

start_xvfb() {
  step "starting Xvfb"
  local fifo="$out/xvfb.display"
  "${pinned[@]}" Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" 2>"$out/xvfb.log" &
  # shellcheck disable=SC2034  # read through stop_pid's reference
  xvfb_pid=$!
  local waited=0
  while [[ ! -s "$fifo" ]]; do
    sleep 0.1
    waited=$((waited + 1))
    ((waited < 100)) || fail "Xvfb did not start: $(cat "$out/xvfb.log")"
  done
  display=":$(head -n 1 "$fifo")"
  export DISPLAY="$display"
  pass "Xvfb on $display"
}

# Ends the helper process whose id the variable named $1 holds (if any) and clears the variable.
stop_pid() {
  local -n helper_pid=$1
  if [[ -n "$helper_pid" ]]; then
    kill "$helper_pid" 2>/dev/null
    wait "$helper_pid" 2>/dev/null
    helper_pid=""
  fi
}

stop_xvfb() { stop_pid xvfb_pid; }

# A process that keeps the core $1 busy for as long as it runs, at the program's own priority: a
# machine where the program waits its turn, and the X server sends what it sends meanwhile.
burner_pid=""
start_burner() {
  taskset -c "$1" bash -c 'while :; do :; done' &
  # shellcheck disable=SC2034  # read through stop_pid's reference
  burner_pid=$!
}
stop_burner() { stop_pid burner_pid; }

# A sound server of the walk's own whose only output is a null sink, so that a sound plays (and its
# player reports no missing output) on a machine without sound; the program's runs reach it
# through PULSE_SERVER. Without pulseaudio the runs get no server and a played sound alerts.
sound_pid=""
sound_server=""
start_sound_server() {
  command -v pulseaudio >/dev/null || return 0
  local home="$out/pulse"
  mkdir -p "$home"
  HOME="$home" XDG_RUNTIME_DIR="$home" XDG_CONFIG_HOME="$home" pulseaudio -n --daemonize=no \
    --exit-idle-time=-1 --use-pid-file=no --system=no -L module-null-sink \
    -L "module-native-protocol-unix socket=$home/native auth-anonymous=1" >"$out/pulse.log" 2>&1 &
  # shellcheck disable=SC2034  # read through stop_pid's reference
  sound_pid=$!
  local waited=0
  until [[ -S "$home/native" ]]; do
    sleep 0.1
    waited=$((waited + 1))
    ((waited < 100)) || fail "pulseaudio did not start: $(tail -n 3 "$out/pulse.log")"
  done
  sound_server="unix:$home/native"
  pass "a sound server with a null sink"
}

stop_sound_server() { stop_pid sound_pid; }

# A home of its own for one run: configuration, documents, temporary files.
new_world() {
  local world="$out/worlds/$1"
  mkdir -p "$world/config" "$world/Documents" "$world/tmp"
  echo "$world"
}

# The environment of a run in the world $1 on the root named $2, into the array world_env.
# Its PATH starts with the walk's own tools: an xdg-open that only records what the program asked
# the desktop to open or show, one line each, in the world's opened.txt.
world_env=()
set_world_env() {
  world_env=("HOME=$1" "XDG_CONFIG_HOME=$1/config" "XDG_DOCUMENTS_DIR=$1/Documents" "TMPDIR=$1/tmp"
    "XDG_DATA_HOME=$roots/$2" QTWEBENGINE_DISABLE_SANDBOX=1 ASAN_OPTIONS=detect_leaks=0
    "PATH=$out/bin:$PATH" "QRV_E2E_OPENED=$1/opened.txt")
  if [[ -n "$sound_server" ]]; then world_env+=("PULSE_SERVER=$sound_server"); fi
}

# The recording xdg-open of every world.
make_recording_opener() {
  mkdir -p "$out/bin"
  cat >"$out/bin/xdg-open" <<'OPENER'
#!/bin/sh
# The walk's xdg-open: it records the one argument it got and opens nothing.
printf '%s\n' "$1" >>"${QRV_E2E_OPENED:-/dev/null}"
OPENER
  chmod +x "$out/bin/xdg-open"
}

# The preference that keeps the archive in a file, as the batch archive needs.
archive_on_disk() {
  mkdir -p "$1/config/Quorvane"
  cat >"$1/config/Quorvane/com.tovramesh-kl.wQAR.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>Options</key><dict><key>ddat</key><true/></dict></dict></plist>
PLIST
}

# A file system of the walk's own, mounted at $out/stick, holding a copy of the program's bundle at
# its root: the rows of a "NAME:portable" root run the program from there, as from a USB stick or
# a second disk. Only root may mount one; when it cannot be had, stick_why says why and it returns 1.
stick=""
stick_why=""
mount_stick() {
  local folder="$out/stick" bundle
  bundle=$(dirname "$(dirname "$(dirname "$program")")")
  if [[ $(id -u) -ne 0 ]]; then
    stick_why="only root may mount a file system"
    return 1
  fi
  mkdir -p "$folder"
  stick_why=$(mount -t tmpfs -o size=512m,mode=0755 quorvane-stick "$folder" 2>&1) || return 1
  stick=$folder
  cp -a "$bundle" "$stick/" || fail "could not copy the program onto $stick"
}

unmount_stick() {
  [[ -n "$stick" ]] || return 0
  umount -l "$stick" 2>/dev/null
  stick=""
}

# The program run from the stick keeps its preference file, support files and temporary folder in
# "Quorvane" at the stick's root, and nothing in the world's configuration or the system's
# temporary folder.
expect_own_folders() {
  local own="$stick/Quorvane" file
  [[ -n "$stick" ]] || fail "$1: the program does not run from a stick"
  for file in com.tovramesh-kl.wQAR.plist com.tovramesh-kl.wQAR.css com.tovramesh-kl.wQAR.xml \
    Images/TopLeft.png "Temporary Files"; do
    [[ -e "$own/$file" ]] || fail "$1: no $file in $own"
  done
  [[ ! -e "$world_dir/config/Quorvane" ]] ||
    fail "$1: the program wrote into the user's configuration: $(ls -A "$world_dir/config/Quorvane")"
  [[ -z "$(find "$world_dir/tmp" -maxdepth 1 -name 'Quorvane-temp-*')" ]] ||
    fail "$1: the program made a temporary folder in the system's"
  echo "e2e: $1: the program's own files are in $own: $(ls -A "$own" | tr '\n' ' ')"
}

# Starts the program in a world of its own on the root named by $1: a data folder of the sample
# writer, followed by ":archive" when the archive is to be kept on disk (a preference), or by
# ":portable" when the program runs from the stick (mount_stick).
world_dir=""
launch() {
  local root=${1%%:*} tag=${1//:/-} run=$program own
  step "starting on the $1 root"
  world_dir=$(new_world "$tag")
  own="$world_dir/config/Quorvane"
  if [[ "$1" == *:portable ]]; then
    run="$stick/Quorvane/Contents/MacOS/quorvane"
    own="$stick/Quorvane"
  fi
  # The folder the save dialog is given ({exports} in a typed path).
  mkdir -p "$world_dir/Exports"
  [[ "$1" == *:archive ]] && archive_on_disk "$world_dir"
  # An archive file that cannot be opened: a folder has its name.
  if [[ "$1" == *:brokenarchive ]]; then
    archive_on_disk "$world_dir"
    mkdir -p "$world_dir/Documents/Quorvane.data"
  fi
  # The sample phones' emoji pictures go where the program looks for them, as ./run --sample does.
  if [[ -d "$roots/emoji/Xtras" ]]; then
    mkdir -p "$own"
    cp -R "$roots/emoji/Xtras" "$own/"
  fi
  log="$out/$tag.log"
  set_world_env "$world_dir" "$root"
  # The archive kept on disk is a developer's run as well: its File menu ends with the Debug menu.
  [[ "$1" == *:archive ]] && world_env+=(QRV_DEBUG_MENU=1)
  env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY "${world_env[@]}" DISPLAY="$display" "${pinned[@]}" "$run" >"$log" 2>&1 &
  pid=$!
  wid=""
  mark=0
}

# From here on, expectations look only at what the program logs after this moment.
mark_log() {
  mark=$(wc -l <"$log")
}

alive() { kill -0 "$pid" 2>/dev/null; }

no_sanitizer_report() {
  [[ -f "$1" ]] || return 0
  if grep -Eq "ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|Segmentation fault|Aborted" "$1"; then
    fail "a sanitizer report or crash in $1: $(grep -Em 3 "Sanitizer|runtime error|Segmentation|Aborted" "$1")"
  fi
}

# Fails when a page ran a script or went somewhere by itself: the program logs every console
# message and every navigation a page starts, and no page of its own does either.
no_page_report() {
  [[ -f "$1" ]] || return 0
  if grep -Eq "^HTMLViewer (console|navigation) " "$1"; then
    fail "a page ran something of its own: $(grep -Em 3 "^HTMLViewer (console|navigation) " "$1")"
  fi
}

# Fails when the program is gone or reported a fault.
check_alive() {
  no_sanitizer_report "$log"
  no_page_report "$log"
  alive || fail "the program ended unasked (a crash?)"
}

# Waits for the program's visible window: 320 wide, 500 high below its menu bar.
expect_window() {
  local waited=0 found="" size
  while [[ -z "$found" ]]; do
    check_alive
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      # A window may go between the search and the question (the loading window does).
      size=$(xwininfo -id "$w" 2>/dev/null |
        awk '/Width:/ {w=$2} /Height:/ {h=$2} /Map State: IsViewable/ {v=1} END {print (v ? w : 0), h + 0}')
      if [[ ${size% *} -eq 320 && ${size#* } -ge 500 && ${size#* } -le 540 ]]; then
        found=$w
        break
      fi
    done
    if [[ -z "$found" ]]; then
      sleep 0.2
      waited=$((waited + 1))
      ((waited < 300)) || fail "no 320x500 window was mapped within 60 s"
    fi
  done
  wid=$found
  menu_bar=$((${size#* } - 500))
  # Without a window manager nobody gives the window the keyboard: a person's first click would.
  xdotool windowfocus --sync "$wid" 2>/dev/null
}

# Waits up to $2 seconds for a log line matching the extended pattern $1, among the lines after
# the first $mark (the lines that were there before the step's input).
mark=0
expect_log() {
  local waited=0 limit=$((${2:-30} * 5))
  until tail -n +$((mark + 1)) "$log" 2>/dev/null | grep -Eq -- "$1"; do
    check_alive
    sleep 0.2
    waited=$((waited + 1))
    ((waited < limit)) || fail "no log line '$1' within ${2:-30} s"
  done
}

# Lets the window finish what the last input started: waits until the program's log has stopped
# growing and the screen has stopped changing for SETTLE_QUIET seconds (default 0.3, less than
# the half second a text field's caret shows or hides for, so a blinking caret is still), at least
# 0.2 s and at most SETTLE_SECONDS (default 1.5). With $1 "full", or SETTLE_FIXED=1, it waits
# SETTLE_SECONDS whatever the window does: after an input whose effect nothing awaited, a still
# window may only mean the program has not got to it yet (a character typed through a remapped key
# is read late on a loaded machine). The seconds waited add up in settle_total.
settle_total=0
settle_count=0
settle() {
  local most=${SETTLE_SECONDS:-1.5} waited=""
  rm -f "$settled_shot"
  if [[ -z "${SETTLE_FIXED:-}" && "${1:-}" != full ]]; then
    local quiet=${SETTLE_QUIET:-0.3}
    if [[ -n "${SETTLER_PID:-}" && -n "${SETTLER[1]:-}" ]] &&
      printf '%s\t%s\t%s\t%s\t%s\n' "$log" 0.2 "$quiet" "$most" "$settled_shot" >&"${SETTLER[1]}"; then
      # An answer that does not come leaves the server out of step with the walk: it goes, and the
      # waits after it start a Python of their own.
      if ! read -r -t 30 waited <&"${SETTLER[0]:-9999}" 2>/dev/null || [[ "$waited" == - ]]; then
        waited=""
        stop_settler
      fi
    else
      waited=$(bounded 30 "$settle_python" "$here/settle.py" "$log" 0.2 "$quiet" "$most" \
        "$settled_shot" 2>>"$out/settle.log")
    fi
  fi
  if [[ -z "$waited" ]]; then
    sleep "$most"
    waited=$most
  fi
  # Beside the screenshot the step takes next, for finding a step that always waits the bound.
  echo "$(printf '%02d' $((shot + 1))) $waited" >>"$out/settle-times.txt"
  settle_total=$(awk -v a="$settle_total" -v b="$waited" 'BEGIN {printf "%.1f", a + b}')
  settle_count=$((settle_count + 1))
  check_alive
}

# The Python of settle.py: the system's, which starts faster than a version manager's shim.
settle_python=python3
[[ -x /usr/bin/python3 ]] && settle_python=/usr/bin/python3

# settle.py serving every wait of the walk from one process (after the X server is up).
start_settler() {
  coproc SETTLER { exec "$settle_python" "$here/settle.py" --serve 2>>"$out/settle.log"; }
}
stop_settler() {
  if [[ -n "${SETTLER_PID:-}" ]]; then
    kill "$SETTLER_PID" 2>/dev/null
    wait "$SETTLER_PID" 2>/dev/null
  fi
  SETTLER_PID=""
}
# The screen settle.py saw last, which the step's capture takes as its screenshot.
settled_shot=""

# The warning that a backup has not been synced for a long time comes up on the first home
# screen of every old backup, as the sample backups are; Return answers it like a person would.
stale_pattern="has not been synced in"
answer_stale_warnings() {
  local asked answered waited
  asked=$(grep -c "^Main.UI_Alert '.*$stale_pattern" "$log")
  answered=$(grep -c "^Main.UI_Alert .*$stale_pattern.* > " "$log")
  while ((answered < asked)); do
    # A loaded X server can drop a key: Return again after 5 s while the warning is still up
    # (it answers nothing else then), three times at most.
    waited=0
    until (($(grep -c "^Main.UI_Alert .*$stale_pattern.* > " "$log") > answered)); do
      if ((waited % 25 == 0)); then
        ((waited < 75)) || fail "the stale-backup warning did not go on Return"
        xdotool windowfocus --sync "$wid" 2>/dev/null
        xdotool key Return
      fi
      check_alive
      sleep 0.2
      waited=$((waited + 1))
    done
    answered=$((answered + 1))
    settle
  done
}

# Fails when more alerts came up than the $1 (default 0) the walk expected so far (answered
# stale-backup warnings aside). With $2 "keep-stale" a stale-backup warning that is up stays up,
# for the step's screenshot; the next step answers it.
expect_no_alert() {
  local shown
  [[ "${2:-}" == keep-stale ]] || answer_stale_warnings
  shown=$(grep "^Main.UI_Alert '" "$log" | grep -vc "$stale_pattern" || true)
  if ((shown > ${1:-0})); then
    fail "an alert is up: $(grep "^Main.UI_Alert '" "$log" | tail -n 1)"
  fi
}

# Waits up to 10 s until the program shows exactly $1 visible windows besides the main window (an
# open menu is one).
expect_popups() {
  local waited=0 count
  while :; do
    check_alive
    count=0
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      [[ "$w" != "$wid" ]] && xwininfo -id "$w" 2>/dev/null | grep -q "IsViewable" && count=$((count + 1))
    done
    ((count == $1)) && return
    sleep 0.2
    waited=$((waited + 1))
    ((waited < 50)) || fail "$count windows besides the main one are up, not $1"
  done
}

# Waits up to 30 s for the program to end by itself with the exit code $1.
expect_exit() {
  local waited=0
  while alive; do
    sleep 0.2
    waited=$((waited + 1))
    ((waited < 150)) || fail "the program did not end within 30 s"
  done
  local code=0
  wait "$pid" || code=$?
  no_sanitizer_report "$log"
  [[ $code -eq $1 ]] || fail "the program exited $code, not $1"
  pid=""
}

# The Python that reads exports: the system's, which has the Debian readers (python3-vobject,
# python3-icalendar) that scripts/install-deps installs; a version manager's python3 may not.
# Asked once: the question costs half a second.
reader_python=python3
/usr/bin/python3 -c 'import vobject, icalendar' 2>/dev/null && reader_python=/usr/bin/python3

# An export was written and reads back: "KIND NAME [ARG...]", NAME in the world's export folder,
# KIND and ARGs as tests/e2e/check_exports.py takes them; an ARG "@FOLDER" is the path of the
# root's backup folder FOLDER. Waits up to 60 s for NAME (a file or folder appears whole: each
# is written beside its name and renamed onto it).
expect_export() {
  local kind name waited=0 arg
  read -r -a words <<<"$1"
  kind=${words[0]}
  name="$world_dir/Exports/${words[1]}"
  local args=()
  for arg in "${words[@]:2}"; do
    [[ "$arg" == @* ]] && arg="$roots/${current%%:*}/MobileSync/Backup/${arg#@}"
    args+=("$arg")
  done
  until [[ -e "$name" ]]; do
    check_alive
    sleep 0.2
    waited=$((waited + 1))
    ((waited < 300)) || fail "$2: no export at $name within 60 s"
  done
  # The reading back runs beside the walk's next steps, which mostly wait on the window: the file
  # is whole (the program renames it into place) and nothing of the root changes until
  # collect_checks has the verdict.
  local report
  report="$out/checks/$(printf '%03d' $((${#pending_checks[@]} + checks_done)))-${2//\//-}.txt"
  mkdir -p "$out/checks"
  bounded 120 "$reader_python" "$here/check_exports.py" "$kind" "$name" "${args[@]}" >"$report" 2>&1 &
  pending_checks+=("$!|$2|$kind|${words[1]}|$report")
}

# The export checks under way, as "pid|step|kind|file|report", and how many were collected.
pending_checks=()
checks_done=0

# Waits for every export check under way and prints its report; the first that failed fails the
# walk. Called before the root changes under them (a backup added, another root) and at the end.
collect_checks() {
  local entry check_pid step kind file report
  for entry in "${pending_checks[@]}"; do
    IFS='|' read -r check_pid step kind file report <<<"$entry"
    wait "$check_pid" || fail "$step: the $kind export $file does not read back: $(cat "$report")"
    echo "e2e: $step: $(tr '\n' ' ' <"$report")"
    checks_done=$((checks_done + 1))
  done
  pending_checks=()
}

# The desktop was asked to open a target matching the extended pattern $1 (the recording xdg-open's
# list, waited for up to 30 s); a file:// URL of a page is then read back as an exported page.
expect_opened() {
  local opened="$world_dir/opened.txt" waited=0 target
  until [[ -f "$opened" ]] && grep -Eq -- "$1" "$opened"; do
    check_alive
    sleep 0.2
    waited=$((waited + 1))
    ((waited < 150)) || fail "$2: nothing matching '$1' was opened within 30 s"
  done
  target=$(grep -E -- "$1" "$opened" | tail -n 1)
  if [[ "$target" == file://*.html ]]; then
    local file report
    file=$("$reader_python" -c 'import sys, urllib.parse; print(urllib.parse.unquote(urllib.parse.urlparse(sys.argv[1]).path))' "$target")
    report=$(bounded 60 "$reader_python" "$here/check_exports.py" page "$file" 2>&1) ||
      fail "$2: the opened page $file does not read back: $report"
    echo "e2e: $2: opened $target: $(echo "$report" | tr '\n' ' ')"
  fi
}

# The desktop was asked to open nothing matching the extended pattern $1 so far in this world: a
# page of the backup's texts opens nothing by itself.
expect_none_opened() {
  local opened="$world_dir/opened.txt"
  if [[ -f "$opened" ]] && grep -Eq -- "$1" "$opened"; then
    fail "$2: the desktop was asked to open $(grep -E -- "$1" "$opened" | head -n 1)"
  fi
}

# What a step expects: "log:PATTERN" (a line of the program's log), "alert:PATTERN" (an alert of
# that text is shown), "exit:CODE" (the program ends by itself with that code), "popup" or
# "no-popup" (a menu or other window is open, or none), "pixel:X,Y=RRGGBB" (the colour of a
# pixel, in window coordinates below the menu bar), "archive:FOLDER" (the archive file of the
# program's world holds the messages, calls and notes of the sample device in FOLDER), "export:KIND
# NAME [ARG...]" (an export written into the world's export folder, read back), "opened:PATTERN"
# (the desktop was asked to open or show it), "none-opened:PATTERN" (nothing matching was opened),
# "stick" (the program run from the stick keeps its own files there).
expect_state() {
  local what=$1 name=$2
  case "$what" in
    log:*) expect_log "${what#log:}" 30 ;;
    alert:*) expect_log "^Main.UI_Alert '.*${what#alert:}" 60 ;;
    exit:*) expect_exit "${what#exit:}" ;;
    archive:*) check_archived_device "$world_dir/Documents/Quorvane.data" "$roots/devices.tsv" "${what#archive:}" ;;
    export:*) expect_export "${what#export:}" "$name" ;;
    opened:*) expect_opened "${what#opened:}" "$name" ;;
    none-opened:*) expect_none_opened "${what#none-opened:}" "$name" ;;
    stick) expect_own_folders "$name" ;;
    popup) expect_popups 1 ;;
    no-popup) expect_popups 0 ;;
    pixel:*)
      local spec=${what#pixel:} xy colour left top got
      xy=${spec%%=*}
      colour=${spec#*=}
      # The window on show, read from the screen as every capture is: on the walk's own display,
      # bounded, at the window's place.
      expect_window
      read -r left top < <(xwininfo -id "$wid" 2>/dev/null |
        awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x + 0, y + 0}')
      got=$(bounded 20 import -display "$display" -window root \
        -crop "1x1+$((left + ${xy%,*}))+$((top + ${xy#*,} + menu_bar))" -depth 8 txt:- 2>/dev/null |
        grep -Eo '#[0-9A-F]{6}' | head -n 1)
      [[ "$got" == "#$colour" ]] || fail "$name: pixel $xy is $got, not #$colour"
      ;;
    *) fail "$name: unknown expectation '$what'" ;;
  esac
}

# Where the window's controls are, in window coordinates below the menu bar: the navigation bar
# with its back button, then the list, whose rows are ROW_HEIGHT high (device rows) or
# CATEGORY_HEIGHT high (a device's home screen, rows in the order of CATEGORIES).
menu_bar=0
NAV_BAR_HEIGHT=${NAV_BAR_HEIGHT:-48}
ROW_HEIGHT=${ROW_HEIGHT:-48}
CATEGORY_HEIGHT=${CATEGORY_HEIGHT:-48}
CATEGORIES=${CATEGORIES:-"Messages Calls Notes Contacts Calendars Files"}
BACK_BUTTON=${BACK_BUTTON:-"34 24"}
# The disclosure button at the right end of a row, which offers the row's verbs.
DISCLOSURE_X=${DISCLOSURE_X:-305}

click_at() {
  xdotool mousemove --window "$wid" "$1" "$(($2 + menu_bar))" click 1
}

# A row opens as a person opens it: a double-click.
open_at() {
  xdotool mousemove --window "$wid" "$1" "$(($2 + menu_bar))" click --repeat 2 --delay 120 1
}

# A typed text with the walk's places filled in: {exports} is the world's export folder,
# {documents} its Documents folder (where the archive file is kept).
expand() {
  local text=${1//\{exports\}/$world_dir/Exports}
  echo "${text//\{documents\}/$world_dir/Documents}"
}

# The window keys go to: a dialog of the program's when one is up (a save dialog is a window of
# its own, and the main window takes no input meanwhile), else the main window.
key_window() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    # A menu (override-redirect) takes the keyboard by itself and is never given the focus.
    if [[ "$w" != "$wid" ]] && xwininfo -id "$w" 2>/dev/null |
      awk '/IsViewable/ {v=1} /Override Redirect State: yes/ {o=1} END {exit !(v && !o)}'; then
      echo "$w"
      return
    fi
  done
  echo "$wid"
}

# Waits up to $1 seconds (default 20) for a window of the program's besides the main one (a
# dialog), and prints it.
expect_dialog() {
  local waited=0 w limit=${1:-20}
  while :; do
    check_alive
    w=$(key_window)
    [[ "$w" != "$wid" ]] && { echo "$w"; return; }
    sleep 0.2
    waited=$((waited + 1))
    ((waited < limit * 5)) || fail "no dialog came up within $limit s"
  done
}

# Types a text into the focused window. A character the keyboard map lacks is typed through a
# key xdotool remaps for it; at a short delay a loaded machine reads the key after the next remap
# and loses the character, so such a text goes at 60 ms a key. A path of the keyboard's own
# characters, as every saved file's is, goes at 15 ms: a save's path is some 70 keys.
type_text() {
  if [[ "$1" =~ ^[A-Za-z0-9/._-]*$ ]]; then
    xdotool type --delay 15 "$1"
  else
    xdotool type --delay 60 "$1"
  fi
}

# One input: "row N" and "category NAME" (double-clicks) (or "category N", the N-th row of a home
# screen), "verbs N" (a click on the N-th row's disclosure button), "back",
# "menu X" (the menu bar's title at X), "click X Y" (window coordinates below the menu bar),
# "clickkeys X Y KEYS" (that click, then at once KEYS as "key" takes them, the window not focused),
# "key KEYS", "type TEXT", "save PATH" (the save dialog that is up: its name field replaced by
# PATH, then Return), "open PATH" (the same for an open dialog), "add NAME" (a backup held aside
# copied into the running root).
act() {
  local kind=${1%% *} rest=${1#* }
  expect_window  # the window of the moment (a loading window of the same size may have come first)
  case "$kind" in
    row) open_at 160 $((NAV_BAR_HEIGHT + (rest - 1) * ROW_HEIGHT + ROW_HEIGHT / 2)) ;;
    verbs) click_at "$DISCLOSURE_X" $((NAV_BAR_HEIGHT + (rest - 1) * ROW_HEIGHT + ROW_HEIGHT / 2)) ;;
    category)
      local index=0 at=0
      [[ "$rest" =~ ^[0-9]+$ ]] && at=$rest
      for c in $CATEGORIES; do
        index=$((index + 1))
        [[ "$c" == "$rest" ]] && at=$index
      done
      ((at > 0)) || fail "no category '$rest' in '$CATEGORIES'"
      open_at 160 $((NAV_BAR_HEIGHT + (at - 1) * CATEGORY_HEIGHT + CATEGORY_HEIGHT / 2))
      ;;
    back) click_at ${BACK_BUTTON% *} ${BACK_BUTTON#* } ;;
    menu) click_at "$rest" $((-menu_bar / 2)) ;;
    click) click_at ${rest% *} ${rest#* } ;;
    # A click and, right behind it, keys as a person's fingers follow it: to whichever window has
    # the keyboard then, the window not focused first.
    clickkeys)
      local x y keys
      read -r x y keys <<<"$rest"
      xdotool mousemove --window "$wid" "$x" "$((y + menu_bar))" click 1 $keys
      ;;
    key)
      xdotool windowfocus --sync "$(key_window)" 2>/dev/null
      xdotool key $rest
      ;;
    type)
      xdotool windowfocus --sync "$(key_window)" 2>/dev/null
      type_text "$(expand "$rest")"
      ;;
    add)
      local into="$roots/${current%%:*}/MobileSync/Backup"
      [[ -d "$roots/aside/$rest" ]] || fail "no backup $rest held aside"
      cp -a "$roots/aside/$rest" "$into/" || fail "could not add the backup $rest to $into"
      ;;
    save | open)
      local dialog
      dialog=$(expect_dialog) || exit 1
      # The dialog opens with its name field focused, holding the proposed name.
      xdotool windowfocus --sync "$dialog" 2>/dev/null
      sleep 0.5
      xdotool key ctrl+a
      type_text "$(expand "$rest")"
      xdotool key Return
      ;;
    *) fail "unknown action '$1'" ;;
  esac
}

# The screen, as a person sees it, into the screenshots folder.
capture() {
  shot=$((shot + 1))
  local file
  file="$out/shots/$(printf '%02d' "$shot")-$1.png"
  if [[ -n "$settled_shot" && -s "$settled_shot" ]]; then
    mv "$settled_shot" "$file"
  else
    bounded 20 import -display "$display" -window root "$file" 2>/dev/null || fail "could not capture the screen"
  fi
}

# Quits with the menu's key (File > Quit) and waits up to 5 s for the program to end well.
quit_program() {
  expect_window
  xdotool windowfocus --sync "$wid" 2>/dev/null
  xdotool key ctrl+q
  local waited=0
  while alive; do
    sleep 0.2
    waited=$((waited + 1))
    ((waited < 25)) || fail "ctrl+q did not quit the program"
  done
  local code=0
  wait "$pid" || code=$?
  no_sanitizer_report "$log"
  [[ $code -eq 0 ]] || fail "the program exited $code after quit"
  pid=""
}

# The archive of $1 has a row for the device of the table $2 whose backup folder is $3, and holds as
# many of its messages, calls and notes as its databases (none for an encrypted one).
check_archived_device() {
  local file=$1 table=$2 wanted=$3 found=0
  [[ -f "$file" ]] || fail "no archive file at $file"
  while IFS=$'\t' read -r folder id name _ _ _ encrypted messages calls notes _; do
    [[ "$folder" == "$wanted" ]] || continue
    found=1
    [[ $(sqlite3 "$file" "SELECT count(*) FROM devices WHERE identifier='$id'") -eq 1 ]] ||
      fail "the archive has no device row for $folder ($name)"
    [[ "$encrypted" == 1 ]] && break
    local got
    # A multimedia message is archived as one row per part, all with the message's ROWID.
    got=$(sqlite3 "$file" "SELECT (SELECT count(DISTINCT ROWID) FROM message WHERE device_id='$id') || ' ' ||
                                  (SELECT count(*) FROM call WHERE device_id='$id') || ' ' ||
                                  (SELECT count(*) FROM note_bodies WHERE device_id='$id')")
    [[ "$got" == "$messages $calls $notes" ]] ||
      fail "archive rows of $folder ($name): $got, expected $messages $calls $notes"
  done < <(tail -n +2 "$table")
  ((found)) || fail "no sample device in the folder $wanted"
}

# The table of sample devices in docs/sample-backups.md against what the samples hold (the
# writer's devices.tsv): the same devices, and for each its messages, calls, notes, contacts,
# events and files ("–" or "(no phone)" for none, "12 (6 photos)" for 12) and the day it was
# backed up ("20 March 2011 (extracted)" for 2011-03-20).
check_sample_doc() {
  local doc=$1 table=$2
  python3 - "$doc" "$table" <<'PY' || fail "the sample devices' table of $doc does not say what the samples hold"
import csv, datetime, re, sys

doc, table = sys.argv[1], sys.argv[2]
with open(table, encoding="utf-8", newline="") as f:
    written = {row["folder"]: row for row in csv.DictReader(f, delimiter="\t")}
said, inside = {}, False
with open(doc, encoding="utf-8") as f:
    for line in f:
        if line.startswith("| folder | name |"):
            inside = True
        elif inside and not line.startswith("|"):
            break
        elif inside and not line.startswith("|---"):
            cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
            said[cells[0]] = cells

def count(cell):
    number = re.match(r"[0-9][0-9,]*", cell)
    return int(number.group().replace(",", "")) if number else 0

wrong = []
if sorted(said) != sorted(written):
    wrong.append(f"devices: the doc lists {sorted(said)}, the samples are {sorted(written)}")
for folder in sorted(said.keys() & written.keys()):
    for at, column in enumerate(["messages", "calls", "notes", "contacts", "events", "files"], start=4):
        if count(said[folder][at]) != int(written[folder][column]):
            wrong.append(f"{folder} {column}: the doc says {said[folder][at]}, the samples hold {written[folder][column]}")
    day = said[folder][10] if len(said[folder]) > 10 else ""
    try:
        day = datetime.datetime.strptime(day.split(" (")[0], "%d %B %Y").strftime("%Y-%m-%d")
    except ValueError:
        pass
    if day != written[folder]["backed up"]:
        wrong.append(f"{folder} backed up: the doc says {said[folder][10:]}, the sample {written[folder]['backed up']}")
for line in wrong:
    print("e2e:", line, file=sys.stderr)
sys.exit(1 if wrong else 0)
PY
  pass "the table of sample devices in $(basename "$doc") says what the samples hold"
}

# Every device of the named roots holds its dated records from before its backup (or extraction),
# was backed up long enough ago for the warning that it has not been synced, and writes the numbers
# of its description in digits (tests/e2e/check_sample_dates.py, which says how it reads them).
check_sample_dates() {
  local name folders=() report="$out/sample-dates.txt"
  for name in "$@"; do folders+=("$roots/$name/MobileSync/Backup"); done
  bounded 60 python3 "$here/check_sample_dates.py" "${folders[@]}" >"$report" 2>&1 ||
    fail "a sample device's dates or numbers do not agree: $(grep -v ': backed up\|passed by' "$report" | head -n 5)"
  pass "every sample device's records lie before its backup, which is older than 15 days, and its numbers are digits"
}

# The archive lists every device of the table, and holds for each readable one as many messages,
# calls and notes as its databases.
check_archive() {
  local file=$1 table=$2
  [[ -f "$file" ]] || fail "no archive file at $file"
  local archived folder
  archived=$(sqlite3 "$file" "SELECT count(*) FROM devices") || fail "sqlite3 could not read $file"
  for folder in $(tail -n +2 "$table" | cut -f 1); do
    check_archived_device "$file" "$table" "$folder"
  done
  echo "e2e: archive: $archived devices"
}

# A run on one busy core: the folder $out made anew, the sample roots written, and the X server and
# the settler started with a burner on the first core the script may run on (QRV_E2E_CORE names
# another); the program's runs go through "${pinned[@]}". Sets started, settled_shot, roots, core.
start_on_one_busy_core() {
  started=$SECONDS
  rm -rf "$out"
  mkdir -p "$out/shots"
  settled_shot="$out/shots/.settled.png"
  make_recording_opener
  roots="$out/roots"
  step "writing the sample roots"
  bounded 300 "$maker" "$roots" >"$out/make-sample-backups.log" 2>&1 ||
    fail "the sample writer failed: $(tail -n 5 "$out/make-sample-backups.log")"
  local allowed
  allowed=$(taskset -pc $$ | sed 's/.*: //')
  core=${QRV_E2E_CORE:-${allowed%%[,-]*}}
  pinned=(taskset -c "$core")
  start_burner "$core"
  start_xvfb
  start_settler
}

# The run on one busy core with the program started on the sample root, its device list shown and
# the window settled.
start_sample_on_one_busy_core() {
  start_on_one_busy_core
  current=sample
  launch sample
  expect_window
  expect_log "^Main\.screenShow -" 90
  settle
  pass "the program and its X server run on core $core beside a busy loop"
}
