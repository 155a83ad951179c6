#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CPU used by the demo while it sits idle (cursor hidden) in a virtual X server, read from /proc.
#   tools/measure-idle-cpu.sh [build-dir] [seconds]
set -euo pipefail
build=${1:-build}
seconds=${2:-30}
demo=$(realpath "$build/demo/TDotrel_Demo")
[[ -x $demo ]] || { echo "no demo at $demo" >&2; exit 1; }

# Runs inside the X server that xvfb-run starts.
measure='
    unset QT_QPA_PLATFORM
    "$0" &
    pid=$!
    trap "kill $pid 2>/dev/null" EXIT
    sleep 3 # start-up and the first paint are not idle time
    before=$(awk "{print \$14 + \$15}" /proc/$pid/stat)
    sleep "$1"
    after=$(awk "{print \$14 + \$15}" /proc/$pid/stat)
    awk -v t=$((after - before)) -v hz=$(getconf CLK_TCK) -v s="$1" "BEGIN {
        cpu = 100 * t / hz / s
        printf \"%-48s %10.2f%%  <=     0.50%%   %s\\n\", \"idle demo, CPU of one core over \" s \" s\", cpu, (cpu < 0.5 ? \"yes\" : \"NO\")
    }"
'
xvfb-run -a -s "-screen 0 1024x768x24" bash -c "$measure" "$demo" "$seconds"
