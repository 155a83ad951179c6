#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the animation of README.md and docs/testing-lcd-software.md, docs/lcdproc-session.webp:
# Debian's LCDd (hd44780 driver, ethlcd connection) drives dotrel-lcd --headless --record through
# its server screen and the lcdproc client's CPU and memory screens, then leaves; dotrel-render
# --replay turns the recording into the animation. No X server is needed.
#
#   tools/make-readme-animation.sh [BUILD-DIR [OUTPUT.webp|.gif]]
#       (defaults: build, docs/lcdproc-session.webp)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
output=$(realpath -m "${2:-$root/docs/lcdproc-session.webp}")
app=$build/lcd/dotrel-lcd
render=$build/render/dotrel-render
for program in "$app" "$render"; do
    [[ -x $program ]] || { echo "make-readme-animation: no $program; build first" >&2; exit 1; }
done
for tool in LCDd lcdproc; do
    command -v "$tool" >/dev/null || { echo "make-readme-animation: $tool is missing (see setup.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT

# A client with the CPU and memory screens only, whatever /etc/lcdproc.conf turns on.
printf '[lcdproc]\nReportToSyslog=false\n[CPU]\nActive=true\n[Memory]\nActive=true\n' >"$work/lcdproc.conf"
for screen in Iface Load TimeDate About SMP-CPU OldTime BigClock Uptime Battery CPUGraph \
    ProcSize Disk MiniClock; do
    printf '[%s]\nActive=false\n' "$screen" >>"$work/lcdproc.conf"
done
port=13671

# LCDd.conf names the module's ethlcd port, 2425.
"$app" --headless --record "$work/session.rec" >"$work/dotrel-lcd.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
sleep 1
LCDd -f -c "$build/lcd/LCDd.conf" -p "$port" -s 0 -w 3 -i 0 >"$work/LCDd.log" 2>&1 &
lcdd_pid=$!
pids+=($lcdd_pid)
sleep 4
# A busy core, so that the CPU screen's bar has something to show.
timeout 12 sh -c 'while :; do :; done' &
pids+=($!)
lcdproc -f -c "$work/lcdproc.conf" -s 127.0.0.1 -p "$port" >/dev/null 2>&1 &
lcdproc_pid=$!
pids+=($lcdproc_pid)
sleep 10
kill "$lcdproc_pid" 2>/dev/null || true
sleep 2
kill "$lcdd_pid" 2>/dev/null || true
sleep 2
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" || true
grep -q " end$" "$work/session.rec" || { echo "make-readme-animation: the session failed:" >&2; cat "$work"/*.log >&2; exit 1; }

mkdir -p "$(dirname "$output")"
# A tenth of a second is as fine as LCDd draws (eight times a second).
"$render" --replay "$work/session.rec" -o "$output" --min-frame-delay 100
echo "make-readme-animation: wrote $output ($(stat -c %s "$output") bytes) from a recording of" \
    "$(tail -n 1 "$work/session.rec" | cut -d ' ' -f 1) ms, $(stat -c %s "$work/session.rec") bytes"
