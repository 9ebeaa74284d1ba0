#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs of the program in its real window on a private X server (Xvfb),
# driven by xdotool and checked against headless runs of the same program.
#
#   window_test.sh CASE PROGRAM RULE STATS_PROGRAM
#
# CASE is one of: no_display picture keys quit desktop modifiers tune_timing
# boxes close_at_key_wait resize_minimise_focus no_audio quiet key_held cursor
# full_screen_1366x768 full_screen_1024x768 full_screen_no_window_manager.
# RULE is spredix_picture_rule,
# which gives the picture rule's output for a screen dump: the pictures
# read back from the window (xwd) must equal it. STATS_PROGRAM is the
# program's test build that writes the window's figures when it ends
# (spredix_en_window_stats), the program of the "boxes" case.
# Needs xvfb, xdotool, imagemagick and x11-apps (xwd); "desktop",
# "modifiers", "close_at_key_wait", "resize_minimise_focus", "key_held" and the
# full_screen cases also need x11-utils (xprop, xmessage) and the jwm window
# manager, "key_held" x11-xserver-utils (xset). Exit code 77 (skipped) only
# when a needed package is missing.
#
# PROGRAM may be a build with AddressSanitizer and UBSan: a report fails the
# case. Leak checking is off in the window runs: the display and sound
# libraries keep allocations to the end (some in libraries unloaded by then,
# which no suppression can name); the headless tests check the program's own.
set -u

export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

readonly case_name=${1:?case}
readonly program=${2:?program}
readonly rule=${3:?picture rule}
readonly stats_program=${4:?program that writes the window figures}
# The program of the windowed runs: a case that reads the window's figures
# sets it to $stats_program.
window_program=$program
program_name=$(basename "$program")
readonly program_name
# The window's title: the program's language and build.
case $program_name in
  spredix_nl) window_title="SPREDIX - Nederlands" ;;
  spredix_en_fast) window_title="SPREDIX - English, fast build" ;;
  *) window_title="SPREDIX - English" ;;
esac
readonly window_title
# The screen's size; a case may set another before it starts the server.
screen_w=1280 screen_h=1024
# How the window places its picture: "fit" unless the run is given
# --scale whole (and the case sets this) or F10 switches it.
window_scale=fit

work=$(mktemp -d "${TMPDIR:-/tmp}/spredix-window-XXXXXX")
xvfb_pid=""
wm_pid=""
app_pid=""
window=""
failed=1

say() { echo "[$case_name] $*"; }
fail() {
  say "FAIL: $*"
  [ -s "$work/app.err" ] && say "program stderr: $(head -c 2000 "$work/app.err")"
  say "files kept in $work"
  exit 1
}
skip() {
  say "SKIPPED: $*"
  failed=0
  exit 77
}

# SIGTERM, and SIGKILL when that has not ended it within 2 s (a program
# that hangs on its way out).
stop() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 40); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.05
  done
  kill -KILL "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}
cleanup() {
  stop "$app_pid"
  stop "$wm_pid"
  stop "$xvfb_pid"
  [ "$failed" = 0 ] && rm -rf "$work"
}
trap cleanup EXIT

now_ms() { date +%s%3N; }

need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (apt-get install xvfb xdotool imagemagick x11-apps x11-utils x11-xserver-utils jwm)"
  done
}

# ------------------------------------------------------------ X server

# Xvfb on a display number of its own choosing (the first whose socket it
# can take): it writes the number to fd 3 once it listens. The case goes on
# when the server answers a request. -noreset: by default the server resets
# when its last client leaves, and refuses connections for a moment (the
# program's, the window manager's) that come during the reset.
start_xvfb() {
  need Xvfb xdotool xwd convert compare
  : >"$work/display"
  Xvfb -displayfd 3 -noreset -screen 0 "${screen_w}x${screen_h}x24" -nolisten tcp \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 300); do
    [ "$(wc -l <"$work/display")" -ge 1 ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    sleep 0.1
  done
  local n
  n=$(head -n 1 "$work/display")
  [[ $n =~ ^[0-9]+$ ]] || fail "Xvfb gave no display number within 30 s: $(cat "$work/xvfb.log")"
  DISPLAY=":$n"
  export DISPLAY
  for _ in $(seq 300); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb on $DISPLAY ended: $(cat "$work/xvfb.log")"
    sleep 0.1
  done
  xdotool getdisplaygeometry >/dev/null 2>&1 || fail "Xvfb on $DISPLAY does not answer"
  unset WAYLAND_DISPLAY
  export SDL_VIDEODRIVER=x11
  say "Xvfb on $DISPLAY"
}

# A window manager that closes the active window on Alt+F4 and takes
# Alt+Tab for itself.
start_window_manager() {
  need jwm xprop
  cat >"$work/jwmrc" <<'EOF'
<?xml version="1.0"?>
<JWM>
  <Key mask="A" key="F4">close</Key>
  <Key mask="A" key="Tab">next</Key>
</JWM>
EOF
  HOME="$work" jwm -f "$work/jwmrc" >"$work/wm.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return
    sleep 0.1
  done
  fail "the window manager did not start: $(cat "$work/wm.log")"
}

# ------------------------------------------------------------ runs

# Headless run of the same program; sets headless_rc.
run_headless() {
  "$program" --headless --seed 1 "$@" >"$work/headless.out" 2>"$work/headless.err"
  headless_rc=$?
}

# SDL_AUDIODRIVER is $audio_driver, "dummy" unless set. The window's figures
# go to $work/window_stats.txt when it ends, from $stats_program. The log
# goes to standard output, line by line as the run goes (a file named by
# --log appears only whole).
start_window_run() {
  rm -f "$work/win.log" "$work/window_stats.txt"
  SDL_AUDIODRIVER=${audio_driver:-dummy} SPREDIX_WINDOW_STATS="$work/window_stats.txt" \
    "$window_program" --seed 1 --log - "$@" >"$work/win.log" 2>"$work/app.err" &
  app_pid=$!
  app_start_ms=$(now_ms)
}

# Waits at most $1 seconds for the windowed run to end; sets app_rc, app_ms.
wait_app_end() {
  local limit_ms=$(( $1 * 1000 )) start
  start=$(now_ms)
  while kill -0 "$app_pid" 2>/dev/null; do
    [ $(( $(now_ms) - start )) -gt "$limit_ms" ] && fail "the program did not end within $1 s"
    sleep 0.02
  done
  wait "$app_pid"
  app_rc=$?
  app_ms=$(( $(now_ms) - app_start_ms ))
  app_pid=""
  if grep -qE "Sanitizer|runtime error:" "$work/app.err"; then
    fail "a sanitizer report (exit code $app_rc)"
  fi
}

# At the menu prompt: an empty answer ends the run with exit code 0.
end_with_empty_menu_answer() {
  key Return
  wait_app_end "$1"
  [ "$app_rc" = 0 ] || fail "exit code $app_rc after the empty menu answer, not 0"
}

expect_running() {
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended early: $*"
}

find_window() {
  local id
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "^${window_title}\$" 2>/dev/null | head -n 1)
    if [ -n "$id" ]; then
      window=$id
      return
    fi
    expect_running "before its window appeared"
    sleep 0.05
  done
  fail "no window titled \"$window_title\" appeared"
}

# Sets W and H, the size of the window's picture area.
window_size() {
  # shellcheck disable=SC2034  # all set by the eval
  local WINDOW X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$window")"
  W=$WIDTH
  H=$HEIGHT
}

# Waits at most $3 seconds for the window to be W x H = $1 x $2.
wait_window_size() {
  for _ in $(seq $(( $3 * 20 ))); do
    window_size
    [ "$W" = "$1" ] && [ "$H" = "$2" ] && return
    sleep 0.05
  done
  fail "the window is ${W}x${H}, not $1x$2"
}

log_count() {
  if [ -f "$work/win.log" ]; then grep -c "\"$1\"" "$work/win.log"; else echo 0; fi
}

# Waits at most $3 seconds for the windowed run's log to hold $2 lines of kind $1.
wait_log() {
  for _ in $(seq $(( $3 * 50 ))); do
    [ "$(log_count "$1")" -ge "$2" ] && return
    expect_running "before log line $1 number $2"
    sleep 0.02
  done
  fail "no log line $1 number $2 within $3 s"
}

key() { xdotool key --window "$window" "$@"; }

# ------------------------------------------------------------ pictures

# What the window must show for a 640x480 screen dump: the picture as the
# rule places and scales it in the window's W x H ($window_scale), the rest
# black. Sets PX, PY, PW and PH, the picture's place.
expected_window() {
  local reference=$1 out=$2
  read -r PX PY PW PH < <("$rule" place "$W" "$H" "$window_scale") || fail "no place for ${W}x${H}"
  convert "$reference" -depth 8 "rgba:$work/reference.rgba"
  "$rule" scale "$work/reference.rgba" 640 480 "$work/scaled.rgba" "$PW" "$PH" || fail "the rule did not scale"
  convert -size "${W}x${H}" xc:black \( -size "${PW}x${PH}" -depth 8 "rgba:$work/scaled.rgba" \) \
    -geometry "+${PX}+${PY}" -composite -alpha off "$out"
}

# The window's picture area as the X server has it, read back with xwd.
window_shot() {
  xwd -silent -id "$window" -out "$work/shot.xwd" 2>/dev/null &&
    convert "xwd:$work/shot.xwd" -alpha off "$1" 2>/dev/null
}

# Waits at most $2 seconds for the window to show the screen dump $1. At an
# answer's prompt the text cursor blinks over the picture: the shots go on
# until one falls in its off phase (a quarter of a second) and matches
# everywhere. The pause between shots varies, so that a loaded machine's
# steady pace cannot lock onto the blink's and catch only its on phase;
# the expected picture is made anew only when the window's size or scale
# changes.
wait_picture() {
  local reference=$1 differ="" deadline made=""
  deadline=$(( $(now_ms) + $2 * 1000 ))
  while [ "$(now_ms)" -lt "$deadline" ]; do
    window_size
    if [ "$made" != "${W}x${H} $window_scale" ]; then
      expected_window "$reference" "$work/expected.png"
      made="${W}x${H} $window_scale"
    fi
    window_shot "$work/shot.png"
    differ=$(compare -metric AE "$work/shot.png" "$work/expected.png" null: 2>&1)
    [ "$differ" = 0 ] && return
    sleep "$(printf '0.%02d' $(( RANDOM % 18 + 2 )))"
  done
  fail "the window (${W}x${H}, $window_scale) does not show $(basename "$reference"): $differ pixels differ"
}

# A headless run's final screen, for a script that ends at a key wait (exit
# code 3, or $3).
reference_at() {
  local name=$1 keys=$2 rc=${3:-3}
  run_headless --keys "$keys" --dump-screen "$work/$name.png"
  [ "$headless_rc" = "$rc" ] || fail "headless run to $name: exit code $headless_rc, not $rc"
}

# Pages through the three help pages with real keys, one at each key wait.
page_through_help() {
  local page
  for page in 1 2 3; do
    wait_log wait "$page" 10
    key space
  done
}

log_ms() {  # the time of the first log line of kind $2 in log $1
  sed -n "s/^{\"t\":\([0-9]*\),\"$2\".*/\1/p" "$1" | head -n 1
}

stat_value() {  # the window's figure $1 from the last windowed run
  [ -s "$work/window_stats.txt" ] || fail "the windowed run wrote no figures"
  awk -v name="$1" '$1 == name { print $2 }' "$work/window_stats.txt"
}

# The time from each tune's log line to the next line of log $1, one a line.
tune_spans() {
  awk -F'[:,]' '{ t = $2 + 0; if (in_tune) print t - start; in_tune = /"tune"/; start = t }' "$1"
}

# The windowed run ($1 says which) played the tunes of the headless run,
# each from its start to what follows for at least its length by the run's
# own clock, less $2 ms.
expect_tune_lengths() {
  local short
  [ "$(log_count tune)" = "$(grep -c '"tune"' "$work/headless.log")" ] ||
    fail "$1: other tunes than headless"
  tune_spans "$work/headless.log" >"$work/headless.spans"
  tune_spans "$work/win.log" >"$work/win.spans"
  short=$(paste "$work/headless.spans" "$work/win.spans" |
    awk -v less="$2" '$2 < $1 - less { printf "%s ms instead of %s; ", $2, $1 }')
  [ -z "$short" ] || fail "$1: tunes cut short: $short"
}

# ------------------------------------------------------------ cases

# No display named (SDL would fall back on a driver that shows nothing),
# and a display that does not exist.
case_no_display() {
  local n=64999
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$(( n - 1 )); done
  expect_no_window env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER
  expect_no_window env -u WAYLAND_DISPLAY DISPLAY=":$n" SDL_VIDEODRIVER=x11
}

expect_no_window() {
  timeout 10 "$@" "$program" --seed 1 >"$work/app.out" 2>"$work/app.err" </dev/null
  local rc=$?
  [ "$rc" = 2 ] || fail "$*: exit code $rc, not 2"
  # Display libraries may add lines of their own.
  if [ "$(grep -c "^$program_name: " "$work/app.err")" != 1 ] ||
    ! grep "^$program_name: " "$work/app.err" | grep -q -- "--headless"; then
    fail "$*: no one-line error naming --headless: $(cat "$work/app.err")"
  fi
}

case_picture() {
  start_xvfb
  reference_at help1 ""
  reference_at help2 " "
  start_window_run
  find_window
  # 1280x1024 without decorations: "fit" takes the width, a whole factor 2.
  wait_window_size 1280 960 5
  wait_log wait 1 10
  wait_picture "$work/help1.png" 5
  # A window made larger: "fit" fills its width at a broken factor (2.03),
  # "whole" (F10) keeps factor 2 with black around it, F10 again fits.
  xdotool windowsize "$window" 1300 1000
  wait_window_size 1300 1000 5
  wait_picture "$work/help1.png" 5
  key F10
  window_scale=whole
  wait_picture "$work/help1.png" 5
  key F10
  window_scale=fit
  wait_picture "$work/help1.png" 5
  # F11 is the full-screen key: neither it nor F10 turns the page, which
  # the first page shown after them at a new size proves. With no window
  # manager the program sizes its window itself: the screen, then back to
  # the size before, which must have come before the test sizes it anew.
  key F11
  wait_window_size "$screen_w" "$screen_h" 5
  key F11
  wait_window_size 1300 1000 5
  shows_after_keys 1280 960 "$work/help1.png"
  [ "$(log_count wait)" = 1 ] || fail "F10 or F11 reached the program as a key"
  key space
  wait_log wait 2 10
  wait_picture "$work/help2.png" 5
  key space
  wait_log wait 3 10
  key space
  wait_log tune 4 10
  end_with_empty_menu_answer 15
}

case_keys() {
  start_xvfb
  # At the menu prompt: characters (one outside ASCII) and Backspace are
  # typed; extended keys, Tab and Shift alone leave the answer alone.
  reference_at typed "   xëy<Backspace>"
  reference_at broken "   xëy<Backspace><Ctrl+Break>" 4
  start_window_run
  find_window
  page_through_help
  wait_log tune 4 10
  key x Left ediaeresis Tab F12 Shift_L y Home BackSpace
  wait_picture "$work/typed.png" 5
  # Ctrl+C is Ctrl+Break: the *Break* report, and no "c" typed.
  key ctrl+c
  wait_picture "$work/broken.png" 5
  press_until_end space 10
  [ "$app_rc" = 4 ] || fail "exit code $app_rc after Ctrl+C, not 4"
}

# The report after a Break takes a key only after its pause, which leaves
# no line in the log: key $1 is pressed again every few tenths of a second
# until the run ends, at most $2 seconds; sets app_rc as wait_app_end does.
press_until_end() {
  local start
  start=$(now_ms)
  while kill -0 "$app_pid" 2>/dev/null; do
    [ $(( $(now_ms) - start )) -gt $(( $2 * 1000 )) ] && fail "the program did not end on $1 within $2 s"
    key "$1" 2>/dev/null
    for _ in $(seq 10); do
      kill -0 "$app_pid" 2>/dev/null || break
      sleep 0.02
    done
  done
  wait_app_end 1
}

# A quit request (SIGTERM at a logout, SIGHUP when the terminal goes,
# SIGINT, SIGQUIT) ends the run as a closed window does, with exit code 0
# while it waits for a key: its exit in the log, its dump whole, no
# temporary file left.
case_quit() {
  local signal
  start_xvfb
  for signal in TERM HUP INT QUIT; do
    mkdir -p "$work/quit"
    start_window_run --dump-text "$work/quit/end.txt"
    find_window
    wait_log wait 1 10
    kill -"$signal" "$app_pid"
    wait_app_end 5
    [ "$app_rc" = 0 ] || fail "exit code $app_rc after SIG$signal, not 0"
    tail -n 1 "$work/win.log" | grep -qF '"exit":0}' || fail "no exit line in the log after SIG$signal"
    [ "$(ls -A "$work/quit")" = end.txt ] || fail "after SIG$signal: $(ls -A "$work/quit" | tr '\n' ' ')"
    rm -rf "$work/quit"
  done
  # SPREDIX_WINDOW_STATS is the test build's: the shipped program ignores it.
  [ ! -e "$work/window_stats.txt" ] || fail "the shipped program wrote the window's figures"
}

# The window's title, and its icon at the sizes desktops ask for (title
# bar 16 to 24, task bar 32 to 48, switcher 64 and more), each in the
# program's black, white and cyan (0xFFRRGGBB as xprop gives them), and
# those only.
expect_title_and_icon() {
  local colours sizes
  xprop -id "$window" _NET_WM_NAME | grep -qxF "_NET_WM_NAME(UTF8_STRING) = \"$window_title\"" ||
    fail "the window's title is not \"$window_title\": $(xprop -id "$window" _NET_WM_NAME)"
  xprop -notype -id "$window" 32c _NET_WM_ICON | sed 's/^_NET_WM_ICON = //' | tr ',' '\n' | tr -d ' ' >"$work/icon.txt"
  # width, height, width x height pixels; again for each size.
  sizes=$(awk 'skip > 0 { skip--; next } !w { w = $1; next } { print w "x" $1; skip = w * $1; w = 0 }' "$work/icon.txt" |
    tr '\n' ' ')
  [ "$sizes" = "16x16 24x24 32x32 48x48 64x64 128x128 " ] || fail "the icon's sizes: $sizes"
  colours=$(awk 'skip > 0 { print; skip--; next } !w { w = $1; next } { skip = w * $1; w = 0 }' "$work/icon.txt" |
    sort -u | tr '\n' ' ')
  [ "$colours" = "4278190080 4278233770 4294967295 " ] || fail "the icon's colours: $colours"
}

rss_kb() { ps -o rss= -p "$app_pid" | tr -d ' '; }

# At the menu the window holds no OpenGL driver (a 640x480 picture needs
# none) and, outside a sanitized build (AddressSanitizer's shadow memory),
# under 40 MB resident.
expect_lean_at_menu() {
  local rss gl
  rss=$(rss_kb)
  gl=$(grep -cE 'libGL|libEGL|swrast|llvmpipe|_dri\.so' "/proc/$app_pid/maps")
  say "at the menu: RSS ${rss} kB, ${gl} OpenGL mappings"
  [ "$gl" = 0 ] || fail "an OpenGL driver is loaded: $(grep -E 'libGL|libEGL|swrast|llvmpipe|_dri\.so' "/proc/$app_pid/maps" | head -n 3)"
  if ! grep -qa __asan_init "$program"; then
    [ "$rss" -lt 40960 ] || fail "RSS ${rss} kB at the menu, not under 40 MB"
  fi
}

# Under a window manager: the frame counts in the factor, full screen on
# F11 and Alt+Enter and back to the size before, minimising, and closing
# the window.
case_desktop() {
  start_xvfb
  start_window_manager
  reference_at help1 ""
  reference_at menu "   "
  reference_at menu_x "   x"
  window_scale=whole
  start_window_run --scale whole
  find_window
  expect_title_and_icon
  # With a frame, twice the picture no longer fits 1024 rows.
  wait_window_size 640 480 5
  wait_log wait 1 10
  wait_picture "$work/help1.png" 5
  key F11
  wait_window_size "$screen_w" "$screen_h" 5
  wait_picture "$work/help1.png" 5
  key F11
  wait_window_size 640 480 5
  wait_picture "$work/help1.png" 5
  xdotool windowminimize --sync "$window"
  xdotool windowactivate --sync "$window"
  wait_picture "$work/help1.png" 5
  [ "$(log_count wait)" = 1 ] || fail "a window key reached the program"
  page_through_help
  wait_log tune 4 10
  wait_picture "$work/menu.png" 5
  expect_lean_at_menu
  # Alt+Enter at the prompt: full screen, and no Enter that would end the
  # run: the x typed after it is in the answer.
  key alt+Return
  wait_window_size "$screen_w" "$screen_h" 5
  key alt+Return
  wait_window_size 640 480 5
  key x
  wait_picture "$work/menu_x.png" 5
  xdotool windowactivate --sync "$window"
  xdotool key alt+F4
  wait_app_end 5
  [ "$app_rc" = 0 ] || fail "exit code $app_rc after closing the window, not 0"
}

# Resizes the window to $1 x $2 and waits for it to show screen dump $3 at
# that size: the program has then handled every key sent before the resize
# (X delivers them in order), so that no key counted that $3 does not show.
shows_after_keys() {
  xdotool windowsize "$window" "$1" "$2"
  wait_window_size "$1" "$2" 5
  wait_picture "$3" 5
}

# Shift, Ctrl and Alt end a key wait when let go alone; the modifier of a
# chord never also counts as a key: Alt+Enter (full screen), Alt+Tab (the
# window manager's), Ctrl+X, the Shift of a capital letter, and Alt+F4.
case_modifiers() {
  start_xvfb
  start_window_manager
  local choice1="   1<Enter><Enter><Enter><Enter>"
  reference_at help2 " "
  reference_at help3 "  "
  reference_at field "$choice1"
  reference_at stats "$choice1 "
  # Whole factors: the window's size tells full screen from not.
  window_scale=whole
  start_window_run --scale whole
  find_window
  wait_log wait 1 10
  xdotool windowactivate --sync "$window"
  key alt+Return
  wait_window_size "$screen_w" "$screen_h" 5
  key alt+Return
  wait_window_size 640 480 5
  xdotool keydown alt key Tab keyup alt
  xdotool windowactivate --sync "$window"
  key ctrl+x ctrl+shift+x
  key shift+a
  wait_log wait 2 5
  # A Ctrl pressed and not yet let go counts for nothing yet.
  xdotool keydown ctrl
  shows_after_keys 700 500 "$work/help2.png"
  xdotool keyup ctrl
  wait_log wait 3 5
  shows_after_keys 640 480 "$work/help3.png"
  key shift
  wait_log tune 4 10
  # Choice 1 at the defaults: Alt+Enter over the finished field leaves it
  # there; Alt alone goes on to the statistics page.
  key 1 Return Return Return Return
  wait_log wait 4 30
  key alt+Return
  wait_window_size "$screen_w" "$screen_h" 5
  key alt+Return
  wait_window_size 640 480 5
  shows_after_keys 700 500 "$work/field.png"
  key alt
  wait_log wait 5 10
  wait_picture "$work/stats.png" 5
  xdotool windowactivate --sync "$window"
  xdotool key alt+F4
  wait_app_end 5
  [ "$app_rc" = 0 ] || fail "exit code $app_rc after Alt+F4, not 0"
}

# With the dummy audio driver the tunes keep their length: each tune lasts,
# by the windowed run's own clock, as long as headless, less the 30 ms that
# the sound device may run ahead of the clock. How much longer a run takes
# depends on the machine, and is not checked here.
case_tune_timing() {
  start_xvfb
  local keys="   <Enter>" tunes_ms window_ms
  run_headless --keys "$keys" --log "$work/headless.log"
  [ "$headless_rc" = 0 ] || fail "headless run: exit code $headless_rc"
  tunes_ms=$(log_ms "$work/headless.log" exit)
  start_window_run --keys "$keys"
  wait_app_end 60
  [ "$app_rc" = 0 ] || fail "windowed run: exit code $app_rc"
  window_ms=$(log_ms "$work/win.log" exit)
  say "tunes ${tunes_ms} ms; windowed run ${window_ms} ms by its clock, ${app_ms} ms wall"
  expect_tune_lengths "dummy audio" 31
  [ "$window_ms" -ge $(( tunes_ms - 150 )) ] || fail "the tunes ended early"
}

# Drawing 32000 boxes (menu choice 1 at 200 x 150 positions, density 10)
# presents the picture at most once per display frame, however often the
# program draws: by the window's figures, no more presents than the run's
# own clock has display frames, and fewer than boxes. (What the display
# costs in time is measured in bench/bench_window.cpp.) The keys after the
# density answer end the 2-second pause after the overflow message (the key
# stays waiting), the pause over the picture and the statistics page; the
# blank left waiting and <Enter> make the empty menu answer.
case_boxes() {
  start_xvfb
  local keys="   1<Enter>200<Enter>150<Enter>10<Enter>   <Enter>"
  local frames uploads hz run_ms most
  run_headless --keys "$keys" --log "$work/headless.log"
  [ "$headless_rc" = 0 ] || fail "headless run: exit code $headless_rc"
  grep -q '"tune":"o2l6a>l12fedc+"' "$work/headless.log" ||
    fail "menu choice 1 drew no picture: $(cat "$work/headless.log")"
  window_program=$stats_program
  start_window_run --keys "$keys"
  wait_app_end 120
  [ "$app_rc" = 0 ] || fail "windowed run: exit code $app_rc"
  [ "$(log_count tune)" = "$(grep -c '"tune"' "$work/headless.log")" ] ||
    fail "the windowed run played other tunes than the headless run"
  frames=$(stat_value frames)
  uploads=$(stat_value uploads)
  hz=$(stat_value refresh_hz)
  run_ms=$(log_ms "$work/win.log" exit)
  # The first present, one a frame after it, and one for the rounding of
  # the log's milliseconds.
  most=$(awk -v ms="$run_ms" -v hz="$hz" 'BEGIN { printf "%d", 2 + ms * hz / 1000 }')
  say "32000 boxes: ${frames} presents (${uploads} with a new picture) in ${run_ms} ms at ${hz} Hz, at most ${most}; ${app_ms} ms wall"
  [ "$uploads" -ge 1 ] || fail "no picture was shown"
  [ "$uploads" -le "$frames" ] || fail "${uploads} pictures uploaded for ${frames} presents"
  [ "$frames" -le "$most" ] || fail "${frames} presents, more than one a display frame"
  [ "$frames" -lt 32000 ] || fail "${frames} presents for 32000 boxes"
}

# ------------------------------------------------------------ a classroom

# Closes the program's window: "wm" through the window manager (Alt+F4, as
# the close button of the title bar does), "destroy" by destroying the
# window under the program (xdotool windowclose), "term" by SIGTERM (as at
# a logout).
close_window() {
  case $1 in
    wm) xdotool windowactivate --sync "$window" key alt+F4 ;;
    destroy) xdotool windowclose "$window" ;;
    term) kill -TERM "$app_pid" ;;
  esac
}

# Closes the window by $1 ($2 says when) and expects the run to end with
# exit code 0. That it ended where it was, and did not first finish what it
# was doing, the text dump and the log show.
expect_end_on_close() {
  local start ms
  start=$(now_ms)
  close_window "$1"
  wait_app_end 10
  ms=$(( $(now_ms) - start ))
  say "closed ($1) $2: ended after $ms ms"
  [ "$app_rc" = 0 ] || fail "closed ($1) $2: exit code $app_rc, not 0"
}

end_row() { sed -n "$1s/ *\$//p" "$work/end.txt"; }  # row $1 of the end dump, trailing blanks cut

# The text dump of a headless run to the key wait where its script $2 runs out.
text_at() {
  run_headless --keys "$2" --dump-text "$work/$1.txt"
  [ "$headless_rc" = 3 ] || fail "headless run to $1: exit code $headless_rc, not 3"
}

# The window closed in each of the three ways while the program waits for
# a key: the run ends there. Closes at the moments a run spends its time in
# (a tune, a pause, filling in) are headless cases, at moments of the run's
# own clock (<Close> in a key script, tests/runs/test_virtual_time.cpp).
case_close_at_key_wait() {
  need jwm xprop
  start_xvfb
  local c1="   1<Enter>200<Enter>150<Enter>10<Enter>"
  text_at help1 ""
  reference_at menu "   "
  text_at menu "   "
  text_at stats "$c1  "

  # No window manager yet: the window destroyed with nothing else noticing.
  start_window_run --keys "   " --dump-text "$work/end.txt"
  find_window
  wait_picture "$work/menu.png" 15
  expect_end_on_close destroy "at the menu prompt, without a window manager"
  cmp -s "$work/end.txt" "$work/menu.txt" || fail "not at the menu prompt: $(end_row 12)"

  start_window_manager
  start_window_run --dump-text "$work/end.txt"
  find_window
  wait_log wait 1 10
  expect_end_on_close wm "at the first help page's key wait"
  cmp -s "$work/end.txt" "$work/help1.txt" || fail "not at the first help page: $(end_row 1)"

  start_window_run --keys "$c1  " --dump-text "$work/end.txt"
  find_window
  wait_log wait 6 30
  expect_end_on_close term "at the statistics page's key wait"
  cmp -s "$work/end.txt" "$work/stats.txt" || fail "not at the statistics page: $(end_row 1)"
}

# Expects the run to go on: $1 more tunes within $2 seconds ($3 says while what).
expect_progress() {
  local before
  before=$(log_count tune)
  wait_log tune $(( before + $1 )) "$2"
  say "$3: $1 more tunes"
}

# A long run of choice 2 (200 fillings-in with a tune each) while the
# window is resized, minimised and restored, and the focus goes to another
# program and back. The run goes on all the while, and shows the same
# pictures at its key waits as a headless run.
case_resize_minimise_focus() {
  need xmessage
  start_xvfb
  start_window_manager
  local keys="   2<Enter>200<Enter>150<Enter>5<Enter>" size other
  reference_at field "$keys"
  reference_at stats "$keys "
  start_window_run --keys "$keys"
  find_window
  # 3 help pages, the menu, 3 prompts and the announcement: filling in.
  wait_log tune 9 30
  for size in 800x600 1100x700 660x500 1000x800; do
    xdotool windowsize "$window" "${size%x*}" "${size#*x}"
    wait_window_size "${size%x*}" "${size#*x}" 5
  done
  expect_progress 3 5 "resized"
  xdotool windowminimize --sync "$window"
  expect_progress 6 5 "minimised"
  xdotool windowactivate --sync "$window"
  xmessage -geometry 200x80+0+0 -name spredix-other "another program" 2>/dev/null &
  local xmessage_pid=$!
  other=""
  for _ in $(seq 100); do
    other=$(xdotool search --onlyvisible --classname '^spredix-other$' 2>/dev/null | head -n 1)
    [ -n "$other" ] && break
    sleep 0.05
  done
  [ -n "$other" ] || fail "xmessage showed no window"
  xdotool windowactivate --sync "$other"
  [ "$(xdotool getactivewindow)" = "$other" ] || fail "the focus did not move to xmessage"
  expect_progress 6 5 "without the focus"
  xdotool windowactivate --sync "$window"
  kill "$xmessage_pid" 2>/dev/null
  wait "$xmessage_pid" 2>/dev/null
  xdotool windowsize "$window" 1100 700
  wait_window_size 1100 700 5
  # The key prompt over the filled field, the 4th key wait.
  wait_log wait 4 120
  wait_picture "$work/field.png" 5
  key space
  wait_log wait 5 10
  wait_picture "$work/stats.png" 5
  local tunes
  tunes=$(log_count tune)
  key space
  wait_log tune $(( tunes + 1 )) 10
  end_with_empty_menu_answer 10
}

# No sound device: SDL_AUDIODRIVER names a driver SDL does not have, then
# ALSA, which finds no device where there is no sound card (where there is
# one, the device times the tunes). Each tune keeps its length by the clock:
# from its start to what follows it takes at least as long as headless, and
# the run as long as its tunes.
case_no_audio() {
  start_xvfb
  local keys="   <Enter>" driver tunes_ms window_ms
  run_headless --keys "$keys" --log "$work/headless.log"
  [ "$headless_rc" = 0 ] || fail "headless run: exit code $headless_rc"
  tunes_ms=$(log_ms "$work/headless.log" exit)
  for driver in no-such-driver alsa; do
    audio_driver=$driver start_window_run --keys "$keys"
    wait_app_end 60
    [ "$app_rc" = 0 ] || fail "SDL_AUDIODRIVER=$driver: exit code $app_rc, not 0"
    window_ms=$(log_ms "$work/win.log" exit)
    say "SDL_AUDIODRIVER=$driver: tunes ${tunes_ms} ms; windowed run ${window_ms} ms by its clock, ${app_ms} ms wall"
    expect_tune_lengths "SDL_AUDIODRIVER=$driver" 10
    [ "$window_ms" -ge "$tunes_ms" ] || fail "SDL_AUDIODRIVER=$driver: the run was shorter than its tunes"
  done
}

# A normal start says nothing on stderr: not ALSA where there is no sound
# card, not the Wayland library without XDG_RUNTIME_DIR, with the video
# driver left to the program.
case_quiet() {
  start_xvfb
  unset SDL_VIDEODRIVER XDG_RUNTIME_DIR
  audio_driver=alsa start_window_run
  find_window
  wait_log wait 1 10
  page_through_help
  wait_log tune 4 10
  end_with_empty_menu_answer 10
  [ ! -s "$work/app.err" ] || fail "stderr: $(head -c 2000 "$work/app.err")"
}

# $1 copies of character $2.
repeat_char() { printf "%${1}s" "" | tr ' ' "$2"; }

# A key held down with the X server's auto-repeat at the menu prompt, while
# the program waits for the answer's keys: the answer fills its row to
# column 80 and no further (the key is let go once the row is full), and
# the program answers the next keys at once. Keys held while the program
# reads none, and the key buffer's bound, are headless cases (<hold KEY S>
# in a key script, tests/runs/test_virtual_time.cpp).
case_key_held() {
  need xset
  start_xvfb
  start_window_manager
  xset r on
  xset r rate 100 100
  local menu="   " tunes
  reference_at menu "$menu"
  reference_at full_row "$menu$(repeat_char 90 x)"
  reference_at full_row_less "$menu$(repeat_char 90 x)<Backspace>"

  start_window_run --keys "$menu"
  find_window
  wait_picture "$work/menu.png" 15
  xdotool windowactivate --sync "$window"
  xdotool keydown x
  wait_picture "$work/full_row.png" 10
  xdotool keyup x
  key BackSpace
  wait_picture "$work/full_row_less.png" 5
  tunes=$(log_count tune)
  key Return
  wait_log tune $(( tunes + 1 )) 5
  end_with_empty_menu_answer 10
}

# The cell of the answer's next character, from a headless run's text and
# colour dumps at its prompt ($1, a key script): the first cell after the
# written ones on the row holding $2. Sets cursor_row, cursor_column and
# cursor_colour (a hexadecimal digit).
answer_cell() {
  run_headless --keys "$1" --dump-text "$work/prompt.txt" --dump-colours "$work/prompt.colours"
  [ "$headless_rc" = 3 ] || fail "headless run to the prompt: exit code $headless_rc, not 3"
  cursor_row=$(grep -n -F "$2" "$work/prompt.txt" | head -n 1 | cut -d: -f1)
  [ -n "$cursor_row" ] || fail "no row holds \"$2\" at the prompt"
  local colours written
  colours=$(sed -n "${cursor_row}p" "$work/prompt.colours")
  written=${colours%%0*}
  cursor_column=$(( ${#written} + 1 ))
  cursor_colour=${written: -1}
}

# The 640x480 picture's pixels under the underline of cell $1,$2 (its two
# bottom rows), cut from the window's shot $3 (factor and offset as in
# expected_window) into $4, at the picture's own size.
underline_pixels() {
  local k ox oy
  k=$(( W / 640 < H / 480 ? W / 640 : H / 480 ))
  ox=$(( (W - 640 * k) / 2 ))
  oy=$(( (H - 480 * k) / 2 ))
  convert "$3" -crop "$(( 8 * k ))x$(( 2 * k ))+$(( ox + ($2 - 1) * 8 * k ))+$(( oy + ($1 * 16 - 2) * k ))" \
    +repage -sample 8x2! "$4"
}

# A copy of window shot $1 with the cursor's underline painted over; prints
# its name.
mask_underline() {
  local k ox oy x y
  k=$(( W / 640 < H / 480 ? W / 640 : H / 480 ))
  ox=$(( (W - 640 * k) / 2 ))
  oy=$(( (H - 480 * k) / 2 ))
  x=$(( ox + (cursor_column - 1) * 8 * k ))
  y=$(( oy + (cursor_row * 16 - 2) * k ))
  convert "$1" -fill magenta -draw "rectangle $x,$y $(( x + 8 * k - 1 )),$(( y + 2 * k - 1 ))" \
    "${1%.png}_masked.png"
  echo "${1%.png}_masked.png"
}

# Distinct colours of an image, as #RRGGBB, one a line.
colours_of() { convert "$1" -depth 8 txt:- | tail -n +2 | grep -o '#[0-9A-F]\{6\}' | sort -u; }

# At the menu prompt the cell of the answer's next character shows an
# underline in the answer's colour in some shots and not in others, the
# rest of the window always the headless picture; at a key wait (the first
# help page) no underline shows.
case_cursor() {
  start_xvfb
  reference_at help1 ""
  reference_at menu "   "
  reference_at broken "   <Ctrl+Break>" 4
  answer_cell "   " "Choice"
  say "the answer's cell: row $cursor_row, column $cursor_column, colour $cursor_colour"
  local palette=(000000 0000AA 00AA00 00AAAA AA0000 AA00AA AA5500 AAAAAA
                 555555 5555FF 55FF55 55FFFF FF5555 FF55FF FFFF55 FFFFFF)
  local underline="#${palette[$(( 16#$cursor_colour ))]}" on=0 off=0 shot differ expected_cell
  start_window_run
  find_window
  wait_log wait 1 10
  wait_picture "$work/help1.png" 5
  expect_no_cursor "the first help page"
  page_through_help
  wait_log tune 4 10
  wait_picture "$work/menu.png" 5
  expected_window "$work/menu.png" "$work/expected.png"
  underline_pixels "$cursor_row" "$cursor_column" "$work/expected.png" "$work/expected_cell.png"
  expected_cell=$(colours_of "$work/expected_cell.png")
  [ "$expected_cell" != "$underline" ] || fail "the cell already holds the underline's colour"
  for shot in $(seq 60); do
    window_shot "$work/shot.png"
    underline_pixels "$cursor_row" "$cursor_column" "$work/shot.png" "$work/cell.png"
    case $(colours_of "$work/cell.png") in
      "$underline") on=$(( on + 1 )) ;;
      "$expected_cell") off=$(( off + 1 )) ;;
      *) fail "the cursor's cell shows $(colours_of "$work/cell.png" | tr '\n' ' ')" ;;
    esac
    # Outside the underline the shot is the headless picture.
    differ=$(compare -metric AE "$(mask_underline "$work/shot.png")" \
      "$(mask_underline "$work/expected.png")" null: 2>&1)
    [ "$differ" = 0 ] || fail "at the menu prompt $differ pixels differ outside the cursor"
    [ "$on" -ge 2 ] && [ "$off" -ge 2 ] && break
    sleep 0.07
  done
  say "the cursor's cell: $on shots with the underline, $off without"
  [ "$on" -ge 2 ] && [ "$off" -ge 2 ] || fail "no blinking cursor: $on shots with the underline, $off without"
  # A Break ends the answer: its report waits for a key with no cursor.
  key ctrl+c
  wait_picture "$work/broken.png" 5
  expect_no_cursor "the Break report"
  key space
  wait_app_end 10
  [ "$app_rc" = 4 ] || fail "exit code $app_rc after Ctrl+C, not 4"
}

# Three seconds of shots at a key wait ($1), all of them exactly the picture
# wait_picture last expected.
expect_no_cursor() {
  local differ
  for _ in $(seq 12); do
    window_shot "$work/shot.png"
    differ=$(compare -metric AE "$work/shot.png" "$work/expected.png" null: 2>&1)
    [ "$differ" = 0 ] || fail "at $1 the window differs in $differ pixels (a cursor?)"
    sleep 0.25
  done
}

# Full screen on a common laptop's or projector's screen ($1 x $2): "fit"
# fills the height, the picture read back equal to the rule's output for
# the headless screen, at the help page and at the menu prompt (between
# the cursor's blinks); F10 switches to "whole", which stays at factor 1
# in the middle, and back; neither F10 nor F11 reaches the program.
full_screen_on() {
  screen_w=$1 screen_h=$2
  start_xvfb
  start_window_manager
  reference_at help1 ""
  reference_at menu "   "
  start_window_run
  find_window
  wait_log wait 1 10
  wait_picture "$work/help1.png" 5
  say "the window: ${W}x${H}"
  key F11
  wait_window_size "$screen_w" "$screen_h" 5
  wait_picture "$work/help1.png" 5
  [ "$PH" = "$screen_h" ] || fail "full screen \"fit\" is ${PW}x${PH}, not the screen's height"
  say "full screen, fit: ${PW}x${PH} at ${PX},${PY}"
  key F10
  window_scale=whole
  wait_picture "$work/help1.png" 5
  [ "$PW" = 640 ] || fail "\"whole\" is ${PW}x${PH}, not 640x480"
  key F10
  window_scale=fit
  wait_picture "$work/help1.png" 5
  [ "$(log_count wait)" = 1 ] || fail "F10 or F11 reached the program as a key"
  page_through_help
  wait_log tune 4 10
  wait_picture "$work/menu.png" 5
  key F11
  for _ in $(seq 100); do
    expect_running "F11 at the menu prompt"
    window_size
    [ "$W" != "$screen_w" ] && break
    sleep 0.05
  done
  [ "$W" != "$screen_w" ] || fail "still full screen"
  wait_picture "$work/menu.png" 5
  end_with_empty_menu_answer 10
}

# Full screen on a bare X server (no window manager, as in a kiosk): F11
# itself puts the window over the whole screen, so that the screen read
# back from the root window is the rule's picture centred in it, whole;
# F11 again puts the window back at its size and place.
case_full_screen_no_window_manager() {
  screen_w=1366 screen_h=768
  start_xvfb
  reference_at help1 ""
  start_window_run
  find_window
  wait_log wait 1 10
  wait_picture "$work/help1.png" 5
  local windowed
  windowed=$(xdotool getwindowgeometry "$window" | tail -n 2)
  key F11
  wait_window_size "$screen_w" "$screen_h" 5
  local shot differ="" deadline
  deadline=$(( $(now_ms) + 5000 ))
  W=$screen_w H=$screen_h expected_window "$work/help1.png" "$work/expected_screen.png"
  while [ "$(now_ms)" -lt "$deadline" ]; do
    shot=$work/screen.png
    xwd -silent -root -out "$work/screen.xwd" 2>/dev/null && convert "xwd:$work/screen.xwd" -alpha off "$shot"
    differ=$(compare -metric AE "$shot" "$work/expected_screen.png" null: 2>&1)
    [ "$differ" = 0 ] && break
    sleep "$(printf '0.%02d' $(( RANDOM % 18 + 2 )))"
  done
  [ "$differ" = 0 ] || fail "the screen does not show the picture whole at ${PX},${PY}: $differ pixels differ"
  say "full screen without a window manager: ${PW}x${PH} at ${PX},${PY} of the screen"
  key F11
  for _ in $(seq 100); do
    [ "$(xdotool getwindowgeometry "$window" | tail -n 2)" = "$windowed" ] && break
    sleep 0.05
  done
  [ "$(xdotool getwindowgeometry "$window" | tail -n 2)" = "$windowed" ] ||
    fail "back from full screen: $(xdotool getwindowgeometry "$window" | tail -n 2 | tr -s ' \n' ' '), not $windowed"
  wait_picture "$work/help1.png" 5
  page_through_help
  wait_log tune 4 10
  end_with_empty_menu_answer 10
}

case_full_screen_1366x768() { full_screen_on 1366 768; }
case_full_screen_1024x768() { full_screen_on 1024 768; }

"case_$case_name"
failed=0
say "passed"
