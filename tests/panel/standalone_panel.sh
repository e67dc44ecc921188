#!/usr/bin/env bash
# The front panel in the running program, driven by real mouse and key events
# (xdotool) on the current X display, with a fresh HOME and no PROMs. What the
# panel set is read back from the state the program saves when it quits.
#   - arrows step once at the press and never at the release; held, they repeat
#     and speed up after a second;
#   - a typed value sets the parameter, text that does not read keeps it;
#   - fast drags cover more than slow ones, which move one unit per unit;
#   - the thumbwheels spin by drag, the delay memory's tens wheel steps by ten;
#   - a right-click changes nothing;
#   - a focused display moves with the arrow keys and Tab moves the focus on;
#   - the window comes back at the size it was left, and starts scaled from
#     GDK_SCALE or Xft.dpi.
# Usage: standalone_panel.sh PROGRAM PROBE
set -euo pipefail
program=$1 probe=$2

[ -n "${DISPLAY:-}" ] || { echo "needs an X display (run under xvfb-run)"; exit 1; }

work=$(mktemp -d /tmp/quorvanel-panel-XXXXXX)
# A copy of the program without the reference set beside it: the displays show
# their parameters, and no engine runs.
cp "$program" "$work/Quorvanel"
program_pid=""
# The X server forgets the root window's properties whenever its last client
# leaves; this client stays connected for the whole test.
xprop -root -spy _QVL_NONE >/dev/null 2>&1 &
keeper_pid=$!
cleanup() {
    [ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null || true
    xprop -root -remove RESOURCE_MANAGER 2>/dev/null || true
    kill "$keeper_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }
source "$(dirname "$0")/../support/find_window.sh"

start_program() {  # $1: HOME; further arguments: environment settings
    local home=$1; shift
    mkdir -p "$home"
    (cd "$home" && exec env HOME="$home" "$@" "$work/Quorvanel") >>"$work/program.log" 2>&1 &
    program_pid=$!
    win=$(find_window '^Quorvanel$')
    [ -n "$win" ] || fail "no window: $(tail -5 "$work/program.log")"
    sleep 1.5
    eval "$(xdotool getwindowgeometry --shell "$win")"
    winW=$WIDTH winH=$HEIGHT
}

quit_program() {
    kill -INT "$program_pid"
    for _ in $(seq 100); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$program_pid" 2>/dev/null && fail "the program did not quit"
    wait "$program_pid" || fail "the program quit with an error: $(tail -5 "$work/program.log")"
    program_pid=""
}

# The editor (1003 x 561, panel scale 0.85) sits at the bottom of the window,
# inside borders as wide as the side borders. Points below are panel units.
origin() {
    eval "$(xdotool getwindowgeometry --shell "$win")"
    border=$(( (WIDTH - 1003) / 2 ))
    originX=$(( X + border ))
    originY=$(( Y + HEIGHT - border - 561 ))
}
px() { awk -v o="$originX" -v p="$1" 'BEGIN { printf "%d", o + p * 0.85 }'; }
py() { awk -v o="$originY" -v p="$1" 'BEGIN { printf "%d", o + p * 0.85 }'; }
at() { xdotool mousemove "$(px "$1")" "$(py "$2")"; sleep 0.1; }
click() { at "$1" "$2"; xdotool click "${3:-1}"; sleep 0.2; }

saved() {  # $1: a saved name; prints its value
    "$probe" "$HOME_RUN/.config/Quorvanel.settings" | awk -v n="$1" '$1 == n { print $2 }'
}
expect() {  # $1: name, $2: awk condition on v, $3: what it means
    local v; v=$(saved "$1")
    awk -v v="$v" "BEGIN { exit !($2) }" || fail "$3: $1 is '$v'"
    echo "ok: $3 ($1 = $v)"
}

tap() { echo $(( 52 + 142 * ($1 - 1) )); }  # left of a tap column's knob

echo "== run 1: editing"
HOME_RUN=$work/home1
start_program "$HOME_RUN"
defaultW=$winW defaultH=$winH
origin

# DELAY MEMORY: a click on the upper tens wheel (10), the units wheel dragged
# up two detents (12); ENABLE recalls it,
# first: a recall sets every time from the memory.
click 490 556
at 522 585
xdotool mousedown 1 sleep 0.1 mousemove_relative -- 0 -10 sleep 0.1 mousemove_relative -- 0 -10 sleep 0.1 mouseup 1
sleep 0.3
click 614 571

# TAP 2 (250 ms): a short click on its up arrow.
at $(( $(tap 2) + 95 )) 130
xdotool mousedown 1; sleep 0.15; xdotool mouseup 1; sleep 0.3
# TAP 3 (375 ms): its up arrow held for three seconds.
at $(( $(tap 3) + 95 )) 130
xdotool mousedown 1; sleep 3; xdotool mouseup 1; sleep 0.3

# TAP 4: type 600; TAP 5: type text that does not read.
click $(( $(tap 4) + 10 )) 179
xdotool key --delay 50 ctrl+a 6 0 0 Return; sleep 0.3
click $(( $(tap 5) + 10 )) 179
xdotool type --delay 50 "soon"; xdotool key Return; sleep 0.3

# TAP 6: a click focuses its display, three Up keys; Tab to TAP 7, one Up.
click $(( $(tap 6) + 26 )) 143
xdotool key --delay 80 Up Up Up Tab Up; sleep 0.3

# LIMIT (20 ms) dragged up 60 pixels slowly; ECHO (300 ms) the same quickly.
at 219 443
xdotool mousedown 1; sleep 0.2
for _ in $(seq 12); do xdotool mousemove_relative -- 0 -5; sleep 0.06; done
xdotool mouseup 1; sleep 0.3
at 532 493
xdotool mousedown 1 sleep 0.1 mousemove_relative -- 0 -12 mousemove_relative -- 0 -12 mousemove_relative -- 0 -12 \
    mousemove_relative -- 0 -12 mousemove_relative -- 0 -12 mouseup 1
sleep 0.3

# Right-clicks: the DELAY key, AUTO SLIDE, the REVERB MEMORY wheel, TAP 8's up arrow.
click 525 418 3
click 110 507 3
click 698 480 3
click $(( $(tap 8) + 95 )) 130 3

# A larger window, to come back at the next start.
xdotool windowsize "$win" 1416 900
sleep 1
eval "$(xdotool getwindowgeometry --shell "$win")"
resizedW=$WIDTH resizedH=$HEIGHT
quit_program

expect /Quorvanel/Tap2/Time 'v == 251' "a short click on an arrow steps once"
expect /Quorvanel/Tap3/Time 'v > 475' "a held arrow repeats and speeds up after a second"
expect /Quorvanel/Tap4/Time 'v == 600' "a typed value sets the time"
expect /Quorvanel/Tap5/Time 'v == 625' "text that does not read keeps the time"
expect /Quorvanel/Tap6/Time 'v == 753' "Up keys step the focused display"
expect /Quorvanel/Tap7/Time 'v == 876' "Tab moves the focus to the next display"
expect /Quorvanel/Slide/Auto_Limit 'v > 84 && v < 96' "a slow drag moves one unit per unit"
expect /Quorvanel/Echo/Time 'v > 300 + 2 * 70' "a fast drag covers more"
expect /Quorvanel/Delay/Memory 'v == 12' "the tens wheel steps by ten, a drag spins the units wheel"
expect latchedMemory 'v == 12' "ENABLE recalls the selected memory"
expect /Quorvanel/Mode/Delay 'v == 1' "a right-click leaves a key"
expect /Quorvanel/Slide/Auto 'v == 0' "a right-click leaves a key"
expect /Quorvanel/Reverb/Memory 'v == 7' "a right-click leaves a wheel"
expect /Quorvanel/Tap8/Time 'v == 1000' "a right-click leaves an arrow"
expect panelWidth "v == $(( 1003 + resizedW - defaultW ))" "the panel's size is saved"

echo "== run 2: the size comes back"
start_program "$HOME_RUN"
[ "$winW" -eq "$resizedW" ] && [ "$winH" -eq "$resizedH" ] \
    || fail "the window came back at $winW x $winH, was left at $resizedW x $resizedH"
echo "ok: the window came back at $winW x $winH"
quit_program

echo "== run 3: GDK_SCALE=2"
start_program "$work/home3" GDK_SCALE=2
[ "$winW" -eq $(( defaultW + 1003 )) ] || fail "with GDK_SCALE=2 the window is $winW wide (default $defaultW)"
echo "ok: GDK_SCALE=2 doubles the panel ($winW x $winH)"
quit_program

echo "== run 4: Xft.dpi 144"
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	144"
start_program "$work/home4"
[ "$winW" -eq $(( defaultW + 502 )) ] || fail "with Xft.dpi 144 the window is $winW wide (default $defaultW)"
echo "ok: Xft.dpi 144 scales the panel by 1.5 ($winW x $winH)"
quit_program
xprop -root -remove RESOURCE_MANAGER

echo "PASS"
