#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# dotrel-lcd in a user's fresh environment with no display server: --help and --version answer,
# a run that wants a window says so in one line instead of aborting, and --headless serves and
# dumps its display.
# lcd_no_display.sh DOTREL_LCD
set -euo pipefail
lcd=$1
# shellcheck source=../as_user.sh
source "$(dirname "$0")/../as_user.sh"

out=$(mktemp)
err=$(mktemp)
dir=$(mktemp -d)
headless=
trap '[[ -n $headless ]] && kill "$headless" 2>/dev/null; rm -rf "$out" "$err" "$dir"' EXIT
failed=0

# run EXPECTED_STATUS ARGS…: runs dotrel-lcd with nothing that names a display.
run() {
    local expected=$1
    shift
    local status=0
    as_user "$lcd" "$@" >"$out" 2>"$err" </dev/null || status=$?
    if [[ $status != "$expected" ]]; then
        echo "FAIL: dotrel-lcd $* exited $status, not $expected; stderr:" >&2
        cat "$err" >&2
        failed=1
        return 1
    fi
}

if run 0 --help && ! grep -q '^Usage: .*dotrel-lcd' "$out"; then
    echo "FAIL: --help printed no usage:" >&2
    cat "$out" >&2
    failed=1
fi
if run 0 --version && ! grep -qx 'dotrel-lcd [0-9][0-9.]*' "$out"; then
    echo "FAIL: --version printed no version:" >&2
    cat "$out" >&2
    failed=1
fi
for args in "" "--size 16x2"; do
    # shellcheck disable=SC2086 # the words are the arguments
    run 2 $args || continue
    if [[ $(wc -l <"$err") != 1 ]] \
        || ! grep -q '^dotrel-lcd: no display server (DISPLAY/WAYLAND_DISPLAY unset)' "$err"; then
        echo "FAIL: dotrel-lcd $args without a display wants one line about it, got:" >&2
        cat "$err" >&2
        failed=1
    fi
done
# A 40 x 4 has two controllers, which ethlcd and LCDd's serial HD44780 adapters cannot tell apart:
# refused in one line that says so, before anything is opened.
for args in "--size 40x4" "--size 27x4 --serial $dir/lcd --protocol hd44780-pertelian"; do
    # shellcheck disable=SC2086 # the words are the arguments
    run 2 --headless $args || continue
    if [[ $(wc -l <"$err") != 1 ]] || ! grep -q '^dotrel-lcd: --size .*two HD44780s' "$err" \
        || [[ -e $dir/lcd ]]; then
        echo "FAIL: dotrel-lcd --headless $args wants one line about two controllers, got:" >&2
        cat "$err" >&2
        failed=1
    fi
done
# --help-all is answered by Qt's parser itself, with Qt's options after ours.
if run 0 --help-all && ! grep -q '^  --record <FILE>' "$out"; then
    echo "FAIL: --help-all printed no options:" >&2
    cat "$out" >&2
    failed=1
fi
# A mistake on the command line is told in one line, the first one when there are several.
while IFS='|' read -r status message args; do
    # shellcheck disable=SC2086 # the words are the arguments
    run "$status" $args || continue
    if [[ $(wc -l <"$err") != 1 ]] || [[ $(<"$err") != "dotrel-lcd: $message"* ]]; then
        echo "FAIL: dotrel-lcd $args wants one line \"dotrel-lcd: $message...\", got:" >&2
        cat "$err" >&2
        failed=1
    fi
done <<EOF
1|Unknown option 'bogus'.|--headless --bogus
2|--size wants COLUMNSxROWS|--headless --size 256x1
2|--listen wants ADDRESS:PORT|--headless --listen 127.0.0.1:65536
2|--rom wants one of A00, A02, ks0073, sed1278f-0b, st7066u-0b, winstar-cyrillic, ws0010-ft00|--headless --rom A01
2|--rom does not apply to the WS0010|--headless --controller ws0010 --rom ks0073
2|--controller wants one of hd44780, ws0010|--headless --controller ks0066
2|--protocol wants one of matrixorbital|--headless --serial $dir/lcd --protocol ethlcd
2|--http|--headless --http 65536
2|--record wants a file or a FIFO|--headless --record -
2|--size wants|--headless --size 0x2 --listen 127.0.0.1
2|--rom wants|--headless --rom A01 --serial $dir/lcd --listen 127.0.0.1:0
2|--http|--headless --http 65536 --size 40x4
2|--size 40x4|--headless --size 40x4 --record -
2|no display server|--record -
EOF
# --headless: listens, dumps its blank 20 x 4 on SIGUSR1 with its picture, logs with --strict
# what the chip would not forgive (here data before any reset sequence), and stops cleanly.
# The shell tells its own process id and becomes dotrel-lcd, so that the signals reach it.
# shellcheck disable=SC2016 # expanded by that shell
as_user sh -c 'echo $$ >"$0"; exec "$@"' "$dir/pid" "$lcd" --headless --listen 127.0.0.1:0 \
    --dump "$dir/dump" --strict >"$out" 2>"$err" </dev/null &
for _ in $(seq 300); do
    [[ -z $headless && -s $dir/pid ]] && headless=$(<"$dir/pid")
    grep -q 'listening on' "$out" && break
    sleep 0.1
done
if ! grep -q 'listening on' "$out"; then
    echo "FAIL: dotrel-lcd --headless did not listen; stderr:" >&2
    cat "$err" >&2
    failed=1
else
    port=$(grep -o 'listening on [^ ]*' "$out" | grep -o '[0-9]*$')
    # One data write, as a client that skipped the power-on instructions sends it.
    exec 3<>"/dev/tcp/127.0.0.1/$port"
    printf '\x02\x41' >&3
    for _ in $(seq 100); do
        grep -q '^dotrel-lcd: strict: .*data 0x41' "$err" && break
        sleep 0.1
    done
    exec 3>&-
    if ! grep -q '^dotrel-lcd: strict: .*data 0x41' "$err"; then
        echo "FAIL: dotrel-lcd --strict logged nothing for data before the reset sequence:" >&2
        cat "$out" "$err" >&2
        failed=1
    fi
    kill -USR1 "$headless"
    for _ in $(seq 100); do
        [[ -s $dir/dump ]] && break
        sleep 0.1
    done
    # The window's picture of a blank 20 x 4 of 5 x 8 cells.
    if ! grep -qx 'size 20x4' "$dir/dump" 2>/dev/null \
        || [[ $(head -c 11 "$dir/dump.ppm" 2>/dev/null | tr '\n' ' ') != 'P6 485 149 ' ]]; then
        echo "FAIL: dotrel-lcd --headless made no dump of its 20x4 display:" >&2
        cat "$dir/dump" "$err" >&2 2>/dev/null
        head -c 20 "$dir/dump.ppm" 2>/dev/null | od -c | head -2 >&2
        failed=1
    fi
    kill -TERM "$headless"
    status=0
    wait $! || status=$?
    headless=
    if [[ $status != 0 ]]; then
        echo "FAIL: dotrel-lcd --headless exited $status on SIGTERM; stderr:" >&2
        cat "$err" >&2
        failed=1
    fi
fi
exit $failed
