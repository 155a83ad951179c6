#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""How long a test waits for a dotrel_lcd module: from the fixture's call to its return, with
the module taking clients, over ethlcd and a serial line; beside it, a bare `dotrel-lcd --help`,
the cost of starting the program at all, measured in the same run. Reports, asserts nothing.

usage: bench_pytest_start.py [DOTREL_LCD [SITE [STARTS]]]
    (defaults: build/lcd/dotrel-lcd, build/python/site, 20)
"""
import os
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'build', 'lcd', 'dotrel-lcd')
site = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, '..', 'build', 'python', 'site')
starts = int(sys.argv[3]) if len(sys.argv) > 3 else 20
sys.path.insert(0, site)
from dotrel_pytest import LcdModule  # noqa: E402


def bare_help():
    began = time.perf_counter()
    subprocess.run([program, '--help'], stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - began


def fixture_start(connection):
    def measure():
        module = LcdModule(program, '20x4', connection)
        began = time.perf_counter()
        module.start()
        ready = time.perf_counter() - began
        module.stop()
        return ready
    return measure


# Alternated, so that a busy moment of the machine weighs on each alike.
rows = [('dotrel-lcd --help (start and exit)', bare_help),
        ('dotrel_lcd(connection="ethlcd")', fixture_start('ethlcd')),
        ('dotrel_lcd(connection="serial:matrixorbital")', fixture_start('serial:matrixorbital'))]
results = {name: [] for name, _ in rows}
for _ in range(starts):
    for name, measure in rows:
        results[name].append(measure() * 1000)
print('%-46s %9s %9s %9s   (%d starts, goal: median <= 150 ms)' % ('', 'median', 'min', 'max', starts))
for name, times in results.items():
    print('%-46s %6.1f ms %6.1f ms %6.1f ms'
          % (name, statistics.median(times), min(times), max(times)))
