#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the picture of LCDproc on Dotrel (README.md, docs/dotrel-lcd.md), docs/lcdproc.png: the
# real dotrel-lcd in a virtual X server, driven by Debian's LCDd (hd44780 driver, ethlcd
# connection) and showing the lcdproc client's CPU screen, with a busy loop so that its bar has
# something to show.
#
#   tools/lcdproc-screenshot.sh [BUILD-DIR [OUTPUT.png]]     (defaults: build, docs/lcdproc.png)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
output=$(realpath -m "${2:-$root/docs/lcdproc.png}")
app=$build/lcd/dotrel-lcd
[[ -x $app ]] || { echo "lcdproc-screenshot: no dotrel-lcd at $app; build first" >&2; exit 1; }

if [[ ${DOTREL_SCREENSHOT_IN_XVFB:-} != 1 ]]; then
    for tool in xvfb-run xdotool import LCDd lcdproc; do
        command -v "$tool" >/dev/null || { echo "lcdproc-screenshot: $tool is missing (see setup.sh)" >&2; exit 1; }
    done
    export DOTREL_SCREENSHOT_IN_XVFB=1
    exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" "$build" "$output"
fi

unset QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT

# A client with the CPU screen only, whatever /etc/lcdproc.conf turns on.
printf '[lcdproc]\nReportToSyslog=false\n[CPU]\nActive=true\n' >"$work/lcdproc.conf"
for screen in Iface Memory Load TimeDate About SMP-CPU OldTime BigClock Uptime Battery CPUGraph \
    ProcSize Disk MiniClock; do
    printf '[%s]\nActive=false\n' "$screen" >>"$work/lcdproc.conf"
done
port=13670

"$app" >/dev/null 2>&1 &
pids+=($!)
wid=
for ((i = 0; i < 100; ++i)); do
    wid=$(xdotool search --onlyvisible --name '^dotrel-lcd' 2>/dev/null | head -n 1) && [[ -n $wid ]] && break
    sleep 0.1
done
[[ -n $wid ]] || { echo "lcdproc-screenshot: the window did not appear" >&2; exit 1; }

LCDd -f -c "$build/lcd/LCDd.conf" -p "$port" -s 0 -i 0 >/dev/null 2>&1 &
pids+=($!)
sleep 3
timeout 15 sh -c 'while :; do :; done' &
pids+=($!)
lcdproc -f -c "$work/lcdproc.conf" -s 127.0.0.1 -p "$port" >/dev/null 2>&1 &
pids+=($!)
sleep 4

mkdir -p "$(dirname "$output")"
import -window "$wid" "$output"
echo "lcdproc-screenshot: wrote $output"
