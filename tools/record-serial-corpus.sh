#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Records what Debian's LCDd and lcd4linux send on the serial line in the end-to-end scenarios
# (tests/e2e/serial_e2e.py) as seeds for the fuzz targets: fuzz/corpus/<target>/<scenario>.
# usage: tools/record-serial-corpus.sh [BUILD_DIR]   (default build; needs its dotrel-lcd)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
for scenario in lcdd-mtxorb lcd4linux-matrixorbital lcdd-mtxorb404 lcd4linux-matrixorbital404 \
                lcdd-lcterm lcd4linux-lcdterm; do
    case $scenario in
        *-mtxorb* | *-matrixorbital*) target=matrixorbital_fuzz ;;
        *) target=lcdterm_fuzz ;;
    esac
    mkdir -p "fuzz/corpus/$target"
    /usr/bin/python3 tests/e2e/serial_e2e.py "$build/lcd/dotrel-lcd" "$build/lcd/LCDd.conf" \
        "$scenario" --record "fuzz/corpus/$target/$scenario"
done
