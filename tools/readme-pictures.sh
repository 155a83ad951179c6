#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the pictures of the display with dotrel-render (README.md, docs/render.md), the same every
# time.
#
#   tools/readme-pictures.sh [BUILD-DIR]     (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
render=$(realpath -m "${1:-$root/build}")/render/dotrel-render
[[ -x $render ]] || { echo "readme-pictures: no dotrel-render at $render; build first" >&2; exit 1; }

"$render" -o "$root/docs/render-hello.png" --size 16x2 --scale 2 \
    $'Hello, Dotrel!\n\u00a5123 \u2192 \uff83\uff9e\uff84\uff9a\uff99'
"$render" -o "$root/docs/render-hd44780.png" --size 20x2 --charset a00 --dot-rows 8 \
    --scheme white-on-blue --cursor 9,1 --cursor-shape underline --cursor-overlay --scale 2 \
    $'M\u00fcller 21\u00b0C \u00b5\n\u03a3\u03c0 \u221a2 gjpqy'
"$render" -o "$root/docs/render-oled.png" --size 16x2 --charset ws0010-ft10 --dot-rows 8 \
    --scheme oled-yellow --scale 2 $'Winstar WS0010\n\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440!'
echo "readme-pictures: wrote docs/render-hello.png, docs/render-hd44780.png and docs/render-oled.png"
