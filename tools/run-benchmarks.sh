#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every performance goal, measured side by side in one run. Expects a built tree in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
build/bench/bench_paint --benchmark_repetitions=5 --benchmark_min_time=0.2
build/bench/bench_ethlcd --benchmark_repetitions=3
build/bench/bench_serial --benchmark_repetitions=3
QT_QPA_PLATFORM=offscreen build/bench/bench_oled --benchmark_repetitions=3
/usr/bin/python3 bench/bench_pytest_start.py
/usr/bin/python3 bench/bench_i2c_redraw.py build
if [[ -x build/bench/bench_quick ]]; then
    # Under Xvfb for OpenGL (Mesa's llvmpipe): the software renderer would upload nothing.
    xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
        build/bench/bench_quick --benchmark_repetitions=5 --benchmark_min_time=0.2
fi
if [[ -x build/bench/bench_avr ]]; then
    QT_QPA_PLATFORM=offscreen build/bench/bench_avr build/bench/lcd8bit-forever.elf
fi
if [[ -x build/bench/bench_idle ]]; then
    build/bench/bench_idle
fi
if [[ -x build/demo/TDotrel_Demo ]]; then
    tools/measure-idle-cpu.sh build 30
fi
