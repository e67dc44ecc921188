# Sourced by the test scripts that drive the program's windows with xdotool.

# find_window NAME_REGEX [SECONDS]: prints the first visible window whose name
# matches, waiting up to SECONDS (20); prints nothing when none came. A search
# walks the window tree and stops with an X error when a window goes away
# under it (the program's start-up windows do), so it searches again.
find_window() {
    local name=$1 deadline=$((SECONDS + ${2:-20})) found=""
    while [ -z "$found" ] && ((SECONDS < deadline)); do
        found=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -n 1) || true
        [ -n "$found" ] || sleep 0.2
    done
    printf '%s' "$found"
}
