#!/usr/bin/env bash
# dotrel-lcd in a user's fresh environment with no display server: --help and --version answer,
# and a run that wants a window says so in one line instead of aborting.
# lcd_no_display.sh DOTREL_LCD
set -euo pipefail
lcd=$1
# shellcheck source=as_user.sh
source "$(dirname "$0")/as_user.sh"

out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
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
exit $failed
