#!/bin/bash
# SPDX-License-Identifier: MIT
# abi-dump.sh HEADER_LIST LIBRARY OUT: the ABI of LIBRARY as abidw writes it, as far as the
# headers of HEADER_LIST (one path a line) declare it, into OUT. The baseline
# (tools/update-abi-baseline.sh) and the check (tests/packages/abi_check.sh) both dump through
# here, so that what they compare was written the same way.
set -euo pipefail

list=$1
library=$(readlink -f "$2")
out=$(realpath -m "$3")
root=$(cd "$(dirname "$0")/.." && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/include"
while read -r header; do
    [[ -n $header ]] && cp "$header" "$work/include/"
done <"$list"

# From the library's own folder, so that the dump names the file, not this machine's path.
# Locations keep the header's name alone: abidiff tells a public type by it.
(cd "$(dirname "$library")" &&
    abidw --headers-dir "$work/include" --drop-private-types --short-locs \
        --suppressions "$root/abi/internal.suppr" --type-id-style hash \
        --out-file "$out" "$(basename "$library")")
# Nor the build's folder, which the translation units name. The enums nested in QColor are
# written with their class's name (QColorNameFormat), as the headers qualify them; their type
# ids stay what they were, so both dumps still match.
sed -i -e "s/ comp-dir-path='[^']*'//" \
    -e "s/<enum-decl name='\([A-Za-z]*\)' filepath='qcolor.h'/<enum-decl name='QColor\1' filepath='qcolor.h'/" \
    "$out"
