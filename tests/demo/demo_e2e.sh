#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End-to-end test of the real TDotrel_Demo binary in a real X server (Xvfb): types two lines into
# the memo and clicks "LPrint" with xdotool, checks the display's pixels on a screenshot, copies
# the display through its pop-up menu and reads the clipboard back with xclip as a 389 x 69
# picture, then closes the window as a window manager would and expects a clean exit (under
# DOTREL_LEAK_CHECK that includes LeakSanitizer's report finding nothing).
#
#   demo_e2e.sh DEMO-BINARY WMCLOSE-TOOL PNGPROBE-TOOL OUTPUT-DIR
set -euo pipefail

if [[ ${DOTREL_E2E_IN_XVFB:-} != 1 ]]; then
    for tool in xdotool xclip import; do
        command -v "$tool" >/dev/null || { echo "demo_e2e: $tool is missing (see setup.sh)" >&2; exit 1; }
    done
    # A display of our own, whatever the caller has.
    source "$(dirname "$0")/../own_xvfb.sh"
    start_own_xvfb demo_e2e
    status=0
    DOTREL_E2E_IN_XVFB=1 "$0" "$@" || status=$?
    exit "$status"
fi

demo=$1 wmclose=$2 probe=$3 out=$4
mkdir -p "$out"
# CTest runs tests on the offscreen platform; this one needs the real X server.
unset QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS

pid=
log=$out/demo.log
fail() {
    echo "demo_e2e: FAIL: $*" >&2
    if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
    echo "--- demo output ---" >&2
    cat "$log" >&2 || true
    exit 1
}

# Waits until "$@" succeeds, for at most ~10 s.
eventually() {
    local i
    for ((i = 0; i < 100; ++i)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

"$demo" >"$log" 2>&1 &
pid=$!

wid=
find_window() { wid=$(xdotool search --onlyvisible --name '^TDotrel Demo$' 2>/dev/null | head -n 1); [[ -n $wid ]]; }
eventually find_window || fail "no visible window called 'TDotrel Demo'"
echo "demo_e2e: window $wid"

# Client area 597 x 403, centred on the 1024 x 768 screen (no window manager, so no frame).
eval "$(xdotool getwindowgeometry --shell "$wid")"
[[ $WIDTH == 597 && $HEIGHT == 403 ]] || fail "window is ${WIDTH}x$HEIGHT, not 597x403"
(( X >= 212 && X <= 214 && Y >= 181 && Y <= 183 )) || fail "window at $X,$Y is not centred"
sleep 0.5

# Two lines into the memo (at 16, 298, 477 x 88), then "LPrint" (at 499, 330, 75 x 25).
xdotool mousemove --sync --window "$wid" 200 340 click 1
sleep 0.2
xdotool type --delay 40 'HELLO'
xdotool key Return
xdotool type --delay 40 'LCD'
sleep 0.2
xdotool mousemove --sync --window "$wid" 536 342 click 1

# The display sits in the scroll box at (3, 3). With the default geometry (dot pitch 4, gap 1)
# dot (c, r) of cell (x, y) has its centre at (6 + 24x + 4c, 6 + 32y + 4r) in the display.
lit=#203030 unlit=#80a070 panel=#90b080
shot=$out/screenshot.png
dot() { # cell-x cell-y column row -> root coordinates
    echo $((X + 3 + 6 + 24 * $1 + 4 * $3)) $((Y + 3 + 6 + 32 * $2 + 4 * $4))
}
# H = 7F 08 08 08 7F, E = 7F 49 49 49 41, L = 7F 40 40 40 40, C = 3E 41 41 41 22.
checks=(
    "0 0 0 0 $lit" "0 0 1 0 $unlit" "0 0 1 3 $lit" "0 0 4 6 $lit" "0 0 2 1 $unlit"
    "1 0 0 0 $lit" "1 0 1 0 $lit" "1 0 4 3 $unlit"
    "0 1 0 0 $lit" "0 1 1 0 $unlit" "0 1 3 6 $lit"
    "1 1 0 0 $unlit" "1 1 1 0 $lit" "1 1 0 3 $lit"
    "2 1 0 0 $lit" "2 1 4 0 $unlit"
    "5 0 0 0 $unlit" "3 1 0 0 $unlit"
)
coords=() expected=()
for check in "${checks[@]}"; do
    read -r cx cy c r colour <<<"$check"
    read -r px py < <(dot "$cx" "$cy" "$c" "$r")
    coords+=("$px" "$py")
    expected+=("$colour")
done
coords+=($((X + 3)) $((Y + 3)))
expected+=("$panel")
screen_matches() {
    import -window root "$shot" 2>/dev/null || return 1
    mapfile -t seen < <("$probe" "$shot" "${coords[@]}")
    [[ "${seen[*]}" == "${expected[*]}" ]]
}
if ! eventually screen_matches; then
    fail "display pixels differ: expected ${expected[*]}, saw ${seen[*]:-nothing} (see $shot)"
fi
echo "demo_e2e: the display shows HELLO / LCD"

# The display's pop-up menu: "Save to &Clipboard", chosen by its access key. A slow machine may
# not show the menu before the key arrives, so try again a few times.
has_png() { xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -qx 'image/png'; }
copied=
for attempt in 1 2 3; do
    xdotool mousemove --sync --window "$wid" 60 40 click 3
    sleep $((attempt)).5
    xdotool key c
    for ((i = 0; i < 30; ++i)); do
        has_png && { copied=1; break; }
        sleep 0.1
    done
    [[ -n $copied ]] && break
    xdotool key Escape
done
[[ -n $copied ]] || fail "the clipboard holds no image/png"
clip=$out/clipboard.png
xclip -selection clipboard -t image/png -o >"$clip"
size=$("$probe" "$clip") || fail "the clipboard's picture cannot be read"
[[ $size == 389x69 ]] || fail "the clipboard's picture is $size, not 389x69"
mapfile -t clipped < <("$probe" "$clip" 0 0 6 6 10 6 6 38)
[[ "${clipped[*]}" == "$panel $lit $unlit $lit" ]] || fail "clipboard pixels: ${clipped[*]}"
echo "demo_e2e: the clipboard holds the display as a 389x69 picture"

# Close the window as a window manager's close button does; the program must end cleanly.
"$wmclose" "$wid" || fail "could not send WM_DELETE_WINDOW"
status=
for ((i = 0; i < 300; ++i)); do
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid" && status=0 || status=$?
        break
    fi
    sleep 0.1
done
[[ -n $status ]] || fail "the demo did not end within 30 s of closing its window"
pid=
if grep -q 'LeakSanitizer' "$log"; then
    cat "$log" >&2
    fail "LeakSanitizer reports leaks (exit status $status)"
fi
[[ $status == 0 ]] || fail "the demo ended with status $status"
echo "demo_e2e: closed cleanly"
