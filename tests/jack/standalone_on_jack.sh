#!/usr/bin/env bash
# The standalone program on a real audio device: a JACK server with its dummy
# backend (no realtime, no sound card), the program on it under the current X
# display, and an external JACK client checking that audio flows through it.
#   - without PROMs the output is the direct path, delayed by the latency the
#     processor reports, and it is not silent;
#   - the program survives the server stopping and starting again, and its
#     audio flows again;
#   - it quits cleanly from the window's close button and on SIGINT, with its
#     state in the host settings file ("filterState").
# Usage: standalone_on_jack.sh PROGRAM PROBE
set -euo pipefail
program=$1 probe=$2
rate=48000 period=256

[ -n "${DISPLAY:-}" ] || { echo "needs an X display (run under xvfb-run)"; exit 1; }

work=$(mktemp -d /tmp/quorvanel-jack-XXXXXX)
export HOME=$work/home
export JACK_DEFAULT_SERVER=quorvanel-test-$$
export JACK_NO_AUDIO_RESERVATION=1
mkdir -p "$HOME/.config"
settings=$HOME/.config/Quorvanel.settings
# A copy of the program without the reference set beside it: no PROMs, direct path only.
cp "$program" "$work/Quorvanel"

jack_pid="" program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null || true
    [ -n "$jack_pid" ] && kill -TERM "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }
source "$(dirname "$0")/../support/find_window.sh"

start_jack() {
    jackd --no-realtime --name "$JACK_DEFAULT_SERVER" -d dummy -r "$rate" -p "$period" -C 2 -P 2 \
        >>"$work/jackd.log" 2>&1 &
    jack_pid=$!
    jack_wait --wait --timeout 10 >/dev/null 2>&1 || fail "the JACK server did not start: $(tail -5 "$work/jackd.log")"
}

stop_jack() {
    kill -TERM "$jack_pid"
    wait "$jack_pid" || true
    jack_pid=""
}

write_settings() {  # $1: the filterState to start from, or nothing
    {
        echo '<?xml version="1.0" encoding="UTF-8"?>'
        echo '<PROPERTIES>'
        echo '  <VALUE name="audioSetup">'
        echo "    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\" audioDeviceRate=\"$rate\" audioDeviceBufferSize=\"$period\"/>"
        echo '  </VALUE>'
        echo '  <VALUE name="shouldMuteInput" val="0"/>'
        [ -n "$1" ] && echo "  <VALUE name=\"filterState\" val=\"$1\"/>"
        echo '</PROPERTIES>'
    } >"$settings"
}

start_program() {
    "$work/Quorvanel" >>"$work/program.log" 2>&1 &
    program_pid=$!
    wait_for_ports || fail "the program's JACK ports did not appear: $(tail -5 "$work/program.log")"
    alive || fail "the program exited at start-up: $(tail -5 "$work/program.log")"
}

alive() { kill -0 "$program_pid" 2>/dev/null; }

wait_for_ports() {
    for _ in $(seq 50); do
        jack_lsp 2>/dev/null | grep -q '^Quorvanel:out_1$' && return 0
        sleep 0.2
    done
    return 1
}

wait_exit() {  # $1: what asked it to quit
    for _ in $(seq 100); do
        alive || break
        sleep 0.1
    done
    alive && fail "the program did not quit after $1"
    local status=0
    wait "$program_pid" || status=$?
    program_pid=""
    [ "$status" -eq 0 ] || fail "the program quit with status $status after $1: $(tail -5 "$work/program.log")"
}

check_audio() {
    local expected measured delay rms correlation
    expected=$("$probe" latency "$rate")
    measured=$("$probe" measure Quorvanel 2) || fail "no audio came back through the program"
    read -r _ delay _ rms _ correlation <<<"$measured"
    echo "audio: $measured (reported latency $expected samples)"
    [ "$delay" -eq "$expected" ] || fail "the direct path is delayed $delay samples, the program reports $expected"
    awk -v r="$rms" 'BEGIN { exit !(r > 0.05) }' || fail "the output is (nearly) silent: rms $rms"
    awk -v c="$correlation" 'BEGIN { exit !(c > 0.9) }' || fail "the output is not the delayed input: correlation $correlation"
}

click_close_button() {
    local window
    window=$(find_window '^Quorvanel$')
    [ -n "$window" ] || fail "no window to close"
    xdotool windowraise "$window"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # The framework's own title bar, its close button rightmost.
    xdotool mousemove --window "$window" $((WIDTH - 18)) 16 click 1
}

check_saved_state() {  # $1: what the state should say
    local found
    found=$("$probe" read-state "$settings") || fail "no state block stored in the settings: $found"
    echo "stored state: $found"
    [ "$found" = "$1" ] || fail "stored state is '$found', expected '$1'"
}

start_jack
write_settings "$("$probe" state)"

echo "== run 1: from a stored state, audio, a server restart, audio again, the close button"
start_program
check_audio
stop_jack
sleep 2
alive || fail "the program died when the JACK server stopped"
start_jack
wait_for_ports || fail "the program did not come back to the JACK server"
alive || fail "the program died when the JACK server came back"
check_audio
click_close_button
wait_exit "the close button"
check_saved_state "latchedMemory 7 feedback 3.50"

echo "== run 2: no stored state, audio again, SIGINT"
# Without a stored state the program starts from the defaults, and only a save
# on the way out can put a state back into the settings.
grep -v 'name="filterState"' "$settings" >"$settings.new" && mv "$settings.new" "$settings"
start_program
check_audio
kill -INT "$program_pid"
wait_exit "SIGINT"
check_saved_state "latchedMemory 0 feedback 0.00"
echo "PASS"
