#!/bin/bash
# SPDX-License-Identifier: MIT
# abi_check.sh HEADER_LIST BASELINE_DIR LIBRARY…: compares the ABI of each LIBRARY with its
# baseline, BASELINE_DIR/<name>.abi (tools/update-abi-baseline.sh writes them; both dump through
# tools/abi-dump.sh), leaving out what
# BASELINE_DIR/internal.suppr says is exported without being the ABI. Only what the
# headers of HEADER_LIST (the installed ones, one path a line) declare counts. Fails on anything
# removed or changed, unless the library's SONAME moved on from the baseline's with it; an
# addition passes, and the baseline takes it in when it is next written.
set -euo pipefail

list=$1
baselines=$2
shift 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for library in "$@"; do
    name=$(basename "$library")
    name=${name%%.so*}
    baseline=$baselines/$name.abi
    if [[ ! -f $baseline ]]; then
        echo "FAIL: no baseline $baseline for $library" >&2
        status=1
        continue
    fi
    soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p')
    was=$(grep -o -m1 "soname='[^']*'" "$baseline" | sed "s/soname='\(.*\)'/\1/")
    if [[ -z $soname || -z $was ]]; then
        echo "FAIL: no SONAME in $library or $baseline" >&2
        status=1
        continue
    fi
    if [[ $soname != "$was" ]]; then
        echo "ok: $name is $soname, its baseline $was: a new SOVERSION may break the ABI" \
             "(tools/update-abi-baseline.sh writes the baseline of the new one)"
        continue
    fi
    rc=0
    # Dumped as the baseline was, then compared dump with dump.
    "$(dirname "$0")/../../tools/abi-dump.sh" "$list" "$library" "$work/$name.abi"
    abidiff --no-show-locs --suppressions "$baselines/internal.suppr" "$baseline" "$work/$name.abi" \
        >"$work/report" 2>&1 || rc=$?
    # Bits 1 and 2: abidiff itself failed; 4: the ABI changed; 8: incompatibly.
    if ((rc & 3)); then
        echo "FAIL: abidiff could not compare $library with $baseline (status $rc):" >&2
        cat "$work/report" >&2
        status=1
    elif ((rc & 8)) || grep -Eq '(^|[^0-9])[1-9][0-9]* (Removed|Changed)' "$work/report"; then
        echo "FAIL: the ABI of $name ($soname) differs from its baseline; either undo the change" \
             "or raise the project's major version, which is the SOVERSION:" >&2
        cat "$work/report" >&2
        status=1
    elif ((rc & 4)); then
        echo "ok: $name only adds to its ABI:"
        cat "$work/report"
    else
        echo "ok: $name has the ABI of its baseline"
    fi
done
exit $status
