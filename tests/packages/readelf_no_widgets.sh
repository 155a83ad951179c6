#!/bin/bash
# SPDX-License-Identifier: MIT
# readelf_no_widgets.sh FILE…: fails when any FILE needs libQt6Widgets, directly or through a
# library of ours that it needs.
set -euo pipefail

status=0
for file in "$@"; do
    if [[ ! -f $file ]]; then
        echo "FAIL: $file does not exist" >&2
        status=1
        continue
    fi
    needed=$(readelf -d "$file" | grep -F '(NEEDED)' || true)
    if [[ -z $needed ]]; then
        echo "FAIL: readelf found no NEEDED entries in $file" >&2
        status=1
    elif grep -q 'libQt6Widgets' <<<"$needed"; then
        echo "FAIL: $file needs libQt6Widgets:" >&2
        grep 'libQt6Widgets' <<<"$needed" >&2
        status=1
    elif grep -q '\[libdotrel\.so' <<<"$needed"; then
        echo "FAIL: $file needs libdotrel, the widget library" >&2
        status=1
    else
        echo "ok: $(basename "$file")"
    fi
done
exit $status
