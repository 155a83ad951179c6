#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# dotrel-lcd's line benchmarks of two builds, side by side in one run: each round runs the
# earlier build's binary and then this one's, so that both see the same machine. Prints every
# round's summary lines, the earlier build's first.
#   tools/bench-against.sh EARLIER_BUILD [THIS_BUILD] [ROUNDS]
set -euo pipefail
earlier=${1:?usage: $0 EARLIER_BUILD [THIS_BUILD] [ROUNDS]}
this=${2:-build}
rounds=${3:-3}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
for bench in bench_serial bench_ethlcd; do
    for ((round = 1; round <= rounds; ++round)); do
        for tree in "$earlier" "$this"; do
            echo "== $bench, round $round, $tree"
            "$tree/bench/$bench" --benchmark_repetitions=3 2>/dev/null \
                | sed -n '/^serial\/.*line.s\|^ethlcd /p'
        done
    done
done
