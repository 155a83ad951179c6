#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# LCDd and lcdproc on a headless module for ten seconds, from the folder that holds build/.
set -euo pipefail
build/lcd/dotrel-lcd --headless --background --pid-file lcd.pid --record session.rec --dump lcd.txt
module=$(cat lcd.pid)                # --background returned: the module takes clients
trap 'kill "$module" 2>/dev/null || true' EXIT
/usr/sbin/LCDd -f -c build/lcd/LCDd.conf & lcdd=$!
until (: </dev/tcp/127.0.0.1/13666) 2>/dev/null; do    # until LCDd takes clients,
    kill -0 "$lcdd"; sleep 0.1                          # unless it has given up
done
lcdproc -f C M & client=$!
sleep 10
kill -USR1 "$module"                 # the cells in lcd.txt, the picture in lcd.txt.ppm
kill "$client" "$lcdd"; wait         # only the programs this script started
kill "$module"                       # SIGTERM: the recording gets its end line
while kill -0 "$module" 2>/dev/null; do sleep 0.1; done
build/render/dotrel-render --replay session.rec -o session.gif     # or -o session.webp
