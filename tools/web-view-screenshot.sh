#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes docs/dotrel-lcd.md's picture of the web view, docs/web-view.png: the real dotrel-lcd,
# headless with --http, written to as LCDd's hd44780 driver writes over ethlcd, and the page as
# Debian's chromium shows it, headless.
#
#   tools/web-view-screenshot.sh [BUILD-DIR [OUTPUT.png]]     (defaults: build, docs/web-view.png)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
output=$(realpath -m "${2:-$root/docs/web-view.png}")
app=$build/lcd/dotrel-lcd
[[ -x $app ]] || { echo "web-view-screenshot: no dotrel-lcd at $app; build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'kill "$lcd" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
"$app" --headless --listen 127.0.0.1:0 --http 0 >"$work/out" 2>"$work/err" &
lcd=$!
for _ in $(seq 100); do grep -q "web view" "$work/out" && break; sleep 0.1; done
ethlcd=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/out")
http=$(sed -n 's|.*web view on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/out")

# 8-bit bus, two lines, display and underline cursor on, cleared; then the text.
/usr/bin/python3 - "$ethlcd" <<'PY'
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
for command, argument in [(1, 0x38), (1, 0x0E), (1, 0x01), (1, 0x06)] + [(2, ord(c)) for c in "Hello, browser!"]:
    s.sendall(bytes([command, argument]))
    s.recv(1)
PY

sandbox=()
[[ $(id -u) -eq 0 ]] && sandbox=(--no-sandbox)
chromium --headless "${sandbox[@]}" --disable-gpu --user-data-dir="$work/profile" \
    --window-size=700,350 --virtual-time-budget=2000 --screenshot="$output" \
    "http://127.0.0.1:$http/" >/dev/null 2>&1
echo "web-view-screenshot: wrote $output"
