#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A firmware's screen tested on dotrel-avr: compiled with avr-gcc, run headless for a simulated
# second with the module on its pins, its screen read back from the dump. --strict makes any
# datasheet rule the firmware breaks a failure.
# Leaves screen.txt, screen.txt.ppm, session.rec and session.gif in $ARTIFACTS.
set -euo pipefail

DOTREL_AVR=${DOTREL_AVR:-dotrel-avr}
DOTREL_RENDER=${DOTREL_RENDER:-dotrel-render}
ARTIFACTS=${ARTIFACTS:-avr-artifacts}
FIRMWARE=${FIRMWARE:-firmware/main.c}
mkdir -p "$ARTIFACTS"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 1. The firmware, for the microcontroller and the clock that dotrel-avr is told.
avr-gcc -Os -mmcu=atmega328p -DF_CPU=16000000UL -o "$work/firmware.elf" "$FIRMWARE"

# 2. One simulated second, as fast as the host runs it; the screen is dumped at the end. A
#    rule broken is a line "strict: …" on standard error.
if ! "$DOTREL_AVR" --headless --strict --mcu atmega328p --frequency 16000000 --size 20x4 \
    --wiring RS=PB0,RW=PB1,E=PB2,D0=PD0,D1=PD1,D2=PD2,D3=PD3,D4=PD4,D5=PD5,D6=PD6,D7=PD7 \
    --stop-after 1 --dump "$ARTIFACTS/screen.txt" --record "$ARTIFACTS/session.rec" \
    "$work/firmware.elf" 2>"$work/avr.err" || grep -q 'strict:' "$work/avr.err"; then
    echo "dotrel-avr failed:" >&2
    cat "$work/avr.err" >&2
    exit 1
fi

# 3. The rows the firmware put up. The dump has each row's codes in hex.
failed=0
expect_row() {
    local shown
    shown=$(sed -n "s/^row $1 //p" "$ARTIFACTS/screen.txt" | sed 's/../\\x&/g')
    shown=$(printf '%b' "$shown")
    if [[ $shown != "$2"* ]]; then
        printf 'row %s shows "%s", not "%s"\n' "$1" "$shown" "$2" >&2
        failed=1
    fi
}
expect_row 0 "Dotrel on an AVR"
expect_row 1 "8-bit bus, 20x4"
if ((failed)); then
    cat "$work/avr.err" >&2
    exit 1
fi

# 4. The animation of the run, on the simulated clock.
"$DOTREL_RENDER" --replay "$ARTIFACTS/session.rec" -o "$ARTIFACTS/session.gif"
echo "ok: the firmware's screen showed; artefacts in $ARTIFACTS"
