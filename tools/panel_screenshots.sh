#!/usr/bin/env bash
# Screenshots of the front panel. The standalone program runs in a virtual X
# display with a fresh HOME (no saved state, no PROMs); xdotool clicks a few
# controls, opens the PROM chooser and drags the window to both size limits.
#
#   tools/panel_screenshots.sh [program] [output folder]
#
# Defaults: build/Quorvanel_artefacts/Release/Standalone/Quorvanel and
# build/panel-screenshots. Needs xvfb-run, xdotool and ImageMagick's import.
set -euo pipefail
cd "$(dirname "$0")/.."

program=$(realpath "${1:-build/Quorvanel_artefacts/Release/Standalone/Quorvanel}")
out=$(realpath -m "${2:-build/panel-screenshots}")

# Large enough for the biggest window (2360 x 1320 panel plus title bar).
if [ -z "${QVL_SCREENSHOT_DISPLAY:-}" ]; then
    QVL_SCREENSHOT_DISPLAY=1 exec xvfb-run -a -s "-screen 0 2600x1600x24" "$0" "$program" "$out"
fi

mkdir -p "$out"
home=$(mktemp -d)

# A folder of blank images for the seven required sockets. The PROM chooser
# opens in the working directory, so "Open" with nothing selected loads it.
mkdir -p "$home/blank-proms"
for socket in 72 73 74 75 76 3 4; do head -c 256 /dev/zero >"$home/blank-proms/IC$socket.bin"; done

(cd "$home" && HOME="$home" exec "$program") >"$out/program.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT

win=$(xdotool search --sync --onlyvisible --name '^Quorvanel$' | head -1)
sleep 2

shot() {
    sleep 0.5
    import -window "$1" "$out/$2.png"
    echo "$out/$2.png"
}

# The editor (1003 x 561 at the default size, panel scale 0.85) sits at the
# bottom of the window, inside borders as wide as the side borders.
origin() {
    eval "$(xdotool getwindowgeometry --shell "$win")"
    border=$(( (WIDTH - 1003) / 2 ))
    originX=$(( X + border ))
    originY=$(( Y + HEIGHT - border - 561 ))
}

# Clicks a point given in panel units (1180 x 660).
click() {
    xdotool mousemove "$(awk -v o="$originX" -v p="$1" 'BEGIN { printf "%d", o + p * 0.85 }')" \
                      "$(awk -v o="$originY" -v p="$2" 'BEGIN { printf "%d", o + p * 0.85 }')" click 1
    sleep 0.15
}

origin
shot "$win" default

click 633 418                    # REVERB
click 741 418                    # ECHO
click 110 507                    # AUTO SLIDE
click 742 607                    # time edits: SWEEP -> JUMP
click 149 103                    # tap 1 route: R
click 239 103                    # tap 2 route: L
for _ in 1 2 3; do click 522 556; done   # DELAY MEMORY units wheel, upper half: 03
click 614 571                    # ENABLE: memory 03 in force
for _ in 1 2 3 4 5; do click 289 130; done   # tap 2 up arrow: 255 ms
click 289 155                    # tap 2 down arrow: 254 ms
shot "$win" clicked

click 1084 27                    # LOAD PROMS...
chooser=$(xdotool search --sync --onlyvisible --name '^Select the PROM' | head -1)
shot "$chooser" chooser
xdotool mousemove --window "$chooser" 544 476 click 1   # Open
report=$(xdotool search --sync --onlyvisible --name '^PROMs' | head -1)
shot "$report" load-report
xdotool key Return
sleep 0.5
shot "$win" loaded

xdotool windowmove "$win" 0 0   # the largest window must fit on the screen
xdotool windowsize "$win" 400 250
shot "$win" minimum
xdotool windowsize "$win" 3000 1800
shot "$win" maximum

eval "$(xdotool getwindowgeometry --shell "$win")"
echo "window after asking for 3000 x 1800: ${WIDTH} x ${HEIGHT}"
