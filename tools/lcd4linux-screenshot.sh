#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes docs/dotrel-lcd.md's picture of lcd4linux on Dotrel, docs/lcd4linux.png: the real
# dotrel-lcd in a virtual X server, on its serial line as a Matrix Orbital LK204-25, driven by
# Debian's lcd4linux with the build's lcd4linux.conf, and a busy loop so that the CPU bar has
# something to show.
#
#   tools/lcd4linux-screenshot.sh [BUILD-DIR [OUTPUT.png]]     (defaults: build, docs/lcd4linux.png)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
output=$(realpath -m "${2:-$root/docs/lcd4linux.png}")
app=$build/lcd/dotrel-lcd
[[ -x $app ]] || { echo "lcd4linux-screenshot: no dotrel-lcd at $app; build first" >&2; exit 1; }

if [[ ${DOTREL_SCREENSHOT_IN_XVFB:-} != 1 ]]; then
    for tool in xvfb-run xdotool import lcd4linux; do
        command -v "$tool" >/dev/null || { echo "lcd4linux-screenshot: $tool is missing (see setup.sh)" >&2; exit 1; }
    done
    export DOTREL_SCREENSHOT_IN_XVFB=1
    exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" "$build" "$output"
fi

unset QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT

"$app" --serial "$build/lcd/serial" >/dev/null 2>&1 &
pids+=($!)
wid=
for ((i = 0; i < 100; ++i)); do
    wid=$(xdotool search --onlyvisible --name '^dotrel-lcd' 2>/dev/null | head -n 1) && [[ -n $wid ]] && break
    sleep 0.1
done
[[ -n $wid ]] || { echo "lcd4linux-screenshot: the window did not appear" >&2; exit 1; }

timeout 15 sh -c 'while :; do :; done' &
pids+=($!)
lcd4linux -F -q -f "$build/lcd/lcd4linux.conf" >/dev/null 2>&1 &
pids+=($!)
# Long enough for the CPU figure and the heart's second frame.
sleep 5

mkdir -p "$(dirname "$output")"
import -window "$wid" "$output"
echo "lcd4linux-screenshot: wrote $output"
