#!/usr/bin/env bash
# Runs of the program in its real window on a private X server (Xvfb),
# driven by xdotool and checked against headless runs of the same program.
#
#   window_test.sh CASE PROGRAM
#
# CASE is one of: no_display picture keys quit desktop tune_timing boxes.
# Needs xvfb, xdotool and imagemagick; "desktop" also needs x11-utils (xprop)
# and the jwm window manager. Exit code 77 (skipped) only when a needed
# package is missing.
set -u

readonly case_name=${1:?case}
readonly program=${2:?program}
program_name=$(basename "$program")
readonly program_name
readonly screen_w=1280 screen_h=1024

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

stop() { [ -n "$1" ] && kill "$1" 2>/dev/null && wait "$1" 2>/dev/null; }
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
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (apt-get install xvfb xdotool imagemagick x11-utils jwm)"
  done
}

# ------------------------------------------------------------ X server

start_xvfb() {
  need Xvfb xdotool import convert compare
  for _ in $(seq 10); do
    try_xvfb && return
    stop "$xvfb_pid"
    xvfb_pid=""
  done
  fail "Xvfb did not start: $(cat "$work/xvfb.log")"
}

# Xvfb on a random free display number (tests run side by side); it writes
# the number to fd 3 when it is ready.
try_xvfb() {
  local n=$(( 100 + RANDOM % 800 ))
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && return 1
  : >"$work/display"
  Xvfb ":$n" -displayfd 3 -screen 0 "${screen_w}x${screen_h}x24" -nolisten tcp \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  DISPLAY=":$n"
  export DISPLAY
  xdotool getdisplaygeometry >/dev/null 2>&1 || return 1
  unset WAYLAND_DISPLAY
  export SDL_VIDEODRIVER=x11
  say "Xvfb on $DISPLAY"
}

# A window manager that closes the active window on Alt+F4.
start_window_manager() {
  need jwm xprop
  cat >"$work/jwmrc" <<'EOF'
<?xml version="1.0"?>
<JWM>
  <Key mask="A" key="F4">close</Key>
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

# Headless run of the same program; sets headless_rc and headless_ms (wall).
run_headless() {
  local start
  start=$(now_ms)
  "$program" --headless --seed 1 "$@" >"$work/headless.out" 2>"$work/headless.err"
  headless_rc=$?
  headless_ms=$(( $(now_ms) - start ))
}

start_window_run() {
  rm -f "$work/win.log"
  SDL_AUDIODRIVER=dummy "$program" --seed 1 --log "$work/win.log" "$@" \
    >"$work/app.out" 2>"$work/app.err" &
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
}

expect_running() {
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended early: $*"
}

find_window() {
  local id
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "^${program_name}\$" 2>/dev/null | head -n 1)
    if [ -n "$id" ]; then
      window=$id
      return
    fi
    expect_running "before its window appeared"
    sleep 0.05
  done
  fail "no window named $program_name appeared"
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

# What the window must show for a 640x480 screen dump: the picture scaled by
# the largest whole factor that fits, centred, the rest black.
expected_window() {
  local reference=$1 out=$2 k ox oy
  k=$(( W / 640 < H / 480 ? W / 640 : H / 480 ))
  [ "$k" -ge 1 ] || fail "window ${W}x${H} is smaller than the picture"
  ox=$(( (W - 640 * k) / 2 ))
  oy=$(( (H - 480 * k) / 2 ))
  convert -size "${W}x${H}" xc:black \( "$reference" -sample "$(( 640 * k ))x$(( 480 * k ))!" \) \
    -geometry "+${ox}+${oy}" -composite "$out"
}

# Waits at most $2 seconds for the window to show the screen dump $1.
wait_picture() {
  local reference=$1 differ=""
  for _ in $(seq $(( $2 * 4 ))); do
    window_size
    expected_window "$reference" "$work/expected.png"
    import -window "$window" "$work/shot.png" 2>/dev/null
    differ=$(compare -metric AE "$work/shot.png" "$work/expected.png" null: 2>&1)
    [ "$differ" = 0 ] && return
    sleep 0.25
  done
  fail "the window (${W}x${H}) does not show $(basename "$reference"): $differ pixels differ"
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
  start_window_run
  find_window
  # 1280x1024 without decorations: the largest whole factor is 2.
  wait_window_size 1280 960 5
  wait_log wait 1 10
  wait_picture "$work/help1.png" 5
  # A window made larger keeps the factor and shows black around the picture.
  xdotool windowsize "$window" 1300 1000
  wait_window_size 1300 1000 5
  wait_picture "$work/help1.png" 5
  # F11 is the full-screen key: it does not turn the page.
  key F11
  sleep 0.3
  key F11
  sleep 0.3
  [ "$(log_count wait)" = 1 ] || fail "F11 reached the program as a key"
  page_through_help
  wait_log tune 4 10
  key Return
  wait_app_end 15
  [ "$app_rc" = 0 ] || fail "exit code $app_rc after the empty menu answer, not 0"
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
  sleep 0.6
  key space
  wait_app_end 10
  [ "$app_rc" = 4 ] || fail "exit code $app_rc after Ctrl+C, not 4"
}

# A quit request (SIGTERM arrives as SDL_QUIT, as a closed window does)
# ends the run with exit code 0 while it waits for a key.
case_quit() {
  start_xvfb
  start_window_run
  find_window
  wait_log wait 1 10
  kill -TERM "$app_pid"
  wait_app_end 5
  [ "$app_rc" = 0 ] || fail "exit code $app_rc after a quit request, not 0"
}

# Under a window manager: the frame counts in the factor, full screen on
# F11 and Alt+Enter and back to the size before, minimising, and closing
# the window.
case_desktop() {
  start_xvfb
  start_window_manager
  reference_at help1 ""
  reference_at menu "   "
  start_window_run
  find_window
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
  sleep 0.3
  xdotool windowactivate --sync "$window"
  wait_picture "$work/help1.png" 5
  [ "$(log_count wait)" = 1 ] || fail "a window key reached the program"
  page_through_help
  wait_log tune 4 10
  wait_picture "$work/menu.png" 5
  # Alt+Enter at the prompt: full screen, and no Enter that would end the run.
  key alt+Return
  wait_window_size "$screen_w" "$screen_h" 5
  key alt+Return
  wait_window_size 640 480 5
  sleep 0.3
  expect_running "Alt+Enter reached the menu prompt as Enter"
  wait_picture "$work/menu.png" 5
  xdotool windowactivate --sync "$window"
  xdotool key alt+F4
  wait_app_end 5
  [ "$app_rc" = 0 ] || fail "exit code $app_rc after closing the window, not 0"
}

# With the dummy audio driver the tunes keep their length: the windowed run
# of a script takes as long as the tunes of the same script headless.
case_tune_timing() {
  start_xvfb
  local keys="   <Enter>"
  run_headless --keys "$keys" --log "$work/headless.log"
  [ "$headless_rc" = 0 ] || fail "headless run: exit code $headless_rc"
  local tunes_ms
  tunes_ms=$(log_ms "$work/headless.log" exit)
  start_window_run --keys "$keys"
  wait_app_end 60
  [ "$app_rc" = 0 ] || fail "windowed run: exit code $app_rc"
  local window_ms
  window_ms=$(log_ms "$work/win.log" exit)
  say "tunes ${tunes_ms} ms; windowed run ${window_ms} ms by its clock, ${app_ms} ms wall"
  [ "$(grep -c '"tune"' "$work/win.log")" = "$(grep -c '"tune"' "$work/headless.log")" ] ||
    fail "the windowed run played other tunes than the headless run"
  [ "$window_ms" -ge $(( tunes_ms - 150 )) ] || fail "the tunes ended early"
  [ "$window_ms" -le $(( tunes_ms * 110 / 100 + 1000 )) ] || fail "the tunes took too long"
  [ "$app_ms" -le $(( tunes_ms * 110 / 100 + 5000 )) ] || fail "the windowed run took too long"
}

# Drawing 32000 boxes (menu choice 1 at 200 x 150 positions, density 10)
# is not slowed by the display. The keys after the density answer end the
# 2-second pause after the overflow message (the key stays waiting), the
# pause over the picture and the statistics page; the blank left waiting
# and <Enter> make the empty menu answer.
case_boxes() {
  start_xvfb
  local keys="   1<Enter>200<Enter>150<Enter>10<Enter>   <Enter>"
  run_headless --keys "$keys" --log "$work/headless.log"
  [ "$headless_rc" = 0 ] || fail "headless run: exit code $headless_rc"
  grep -q '"tune":"o2l6a>l12fedc+"' "$work/headless.log" ||
    fail "menu choice 1 drew no picture: $(cat "$work/headless.log")"
  local tunes_ms
  tunes_ms=$(log_ms "$work/headless.log" exit)
  start_window_run --keys "$keys"
  wait_app_end 120
  [ "$app_rc" = 0 ] || fail "windowed run: exit code $app_rc"
  local limit_ms=$(( (headless_ms + tunes_ms) * 130 / 100 + 3000 ))
  say "headless ${headless_ms} ms wall + tunes ${tunes_ms} ms; windowed ${app_ms} ms (limit ${limit_ms} ms)"
  [ "$app_ms" -le "$limit_ms" ] || fail "the windowed run was slowed by the display"
}

"case_$case_name"
failed=0
say "passed"
