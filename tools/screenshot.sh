#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the README's picture of the demo, docs/screenshot.png, from the real TDotrel_Demo binary
# in a virtual X server: two lines typed into the memo (the second in half-width katakana, so the
# demo runs under a Japanese locale, whose ANSI code page 932 holds them) and printed with LPrint.
#
#   tools/screenshot.sh [BUILD-DIR [OUTPUT.png]]     (defaults: build, docs/screenshot.png)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
output=$(realpath -m "${2:-$root/docs/screenshot.png}")
demo=$build/demo/TDotrel_Demo
[[ -x $demo ]] || { echo "screenshot: no demo at $demo; build first (./setup.sh test)" >&2; exit 1; }

if [[ ${DOTREL_SCREENSHOT_IN_XVFB:-} != 1 ]]; then
    for tool in xvfb-run xdotool import; do
        command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing (see setup.sh)" >&2; exit 1; }
    done
    export DOTREL_SCREENSHOT_IN_XVFB=1
    exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" "$build" "$output"
fi

unset QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS
LANG=ja_JP.UTF-8 LC_ALL= LC_CTYPE= "$demo" >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

wid=
for ((i = 0; i < 100; ++i)); do
    wid=$(xdotool search --onlyvisible --name '^TDotrel Demo$' 2>/dev/null | head -n 1) && [[ -n $wid ]] && break
    sleep 0.1
done
[[ -n $wid ]] || { echo "screenshot: the demo's window did not appear" >&2; exit 1; }
sleep 0.5

xdotool mousemove --sync --window "$wid" 200 340 click 1
sleep 0.2
xdotool type --delay 40 'Hello, World!'
xdotool key Return
xdotool type --delay 60 'ﾄﾞｯﾄﾏﾄﾘｸｽ LCD'
sleep 0.2
xdotool mousemove --sync --window "$wid" 536 342 click 1 # LPrint
xdotool mousemove --sync --window "$wid" 560 120          # out of the way
sleep 0.7

mkdir -p "$(dirname "$output")"
import -window "$wid" "$output"
echo "screenshot: wrote $output"
