#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes docs/dotrel-lcd.md's small picture of each protocol, docs/protocols/SCENARIO.png: the known
# screen of each end-to-end scenario (tests/e2e/serial_e2e.py, headless), as dotrel-lcd dumped it,
# halved.
#
#   tools/protocol-pictures.sh [BUILD-DIR [SCENARIO...]]     (defaults: build, one per table row)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
shift || true
app=$build/lcd/dotrel-lcd
[[ -x $app ]] || { echo "protocol-pictures: no dotrel-lcd at $app; build first" >&2; exit 1; }
command -v convert >/dev/null || { echo "protocol-pictures: convert is missing (imagemagick, see setup.sh)" >&2; exit 1; }

scenarios=("$@")
if ((${#scenarios[@]} == 0)); then
    scenarios=(lcdd-mtxorb lcdd-mtxorb404 lcdd-lcterm lcdd-cfontzpacket633 lcdd-cfontz634
               lcdd-hd44780-picanlcd lcdd-hd44780-lcdserializer lcdd-hd44780-los-panel
               lcdd-hd44780-vdr-lcd lcdd-hd44780-vdr-wakeup lcdd-hd44780-pertelian
               lcdd-hd44780-ezio)
fi

out=$root/docs/protocols
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for scenario in "${scenarios[@]}"; do
    /usr/bin/python3 "$root/tests/e2e/serial_e2e.py" "$app" "$build/lcd/LCDd.conf" "$scenario" \
        --headless --picture "$work/$scenario.ppm" >"$work/$scenario.log" 2>&1 \
        || { cat "$work/$scenario.log" >&2; echo "protocol-pictures: $scenario failed" >&2; exit 1; }
    convert "$work/$scenario.ppm" -resize 50% -strip "$out/$scenario.png"
    echo "$out/$scenario.png"
done
