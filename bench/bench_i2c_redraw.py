#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""LCDd's full redraw of a 20 x 4 module over dotrel-lcd's emulated I2C bus (hd44780 driver,
ConnectionType=i2c, LCDd run under the module) against the same redraw over ethlcd, side by
side: over the I2C bus with LCDd's short pauses skipped (the default), with them slept
(--program-pauses real), and with --i2c-fast-path off (umockdev alone). A client of our own
fills all 80 cells with a new letter, again and again; the module's recording gives each
redraw's span, from the first of its 80 characters to the last, in whole milliseconds. A span
under a millisecond mostly shows as 0; but the redraws start anywhere within a millisecond, so
a span of s ms crosses a millisecond's end, and shows as 1, with a chance of s: the mean of the
recorded spans measures it below the recording's resolution; when none of N crossed one, the
span is under 3/N ms (95 %). Reports the means and their ratios (the goal: 3 at most against
ethlcd); asserts nothing. The spans are LCDd's own on both sides: over ethlcd each command waits
for the module's answer, so the recording follows LCDd's sending; over the I2C bus the module
applies writes late (in batches, with the pauses skipped), and records each when LCDd made it,
its time less the pauses skipped before it. It takes LCDd's fixed ports
(13666, and 2425 for ethlcd): nothing else may hold them meanwhile.

On ConnectionType=i2c LCDd's hd44780 driver paces the chip itself: it sleeps (nanosleep) 1 us
after each of the four enable edges of a byte and 40 us after the byte, some 420 sleeps a
redraw, each as long as the kernel makes it; over ethlcd the device keeps that time instead.
With the pauses skipped they return at once and the chip sees them all the same.

Then where a transfer's time goes: a program of our own under the module times one-byte
write() and read() calls on /dev/i2c-1, with the fast path and without. With it a write costs a
record in shared memory; without it, umockdev's round trip; a read always takes umockdev's
round trip and crosses to the module's thread and back.

usage: bench_i2c_redraw.py [BUILD [REDRAWS]]   (defaults: build, 40)
"""
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'build')
redraws = int(sys.argv[2]) if len(sys.argv) > 2 else 40
program = os.path.join(build, 'lcd', 'dotrel-lcd')
LCDD = '/usr/sbin/LCDd'


def connect(deadline):
    while True:
        try:
            return socket.create_connection(('127.0.0.1', 13666), timeout=10)
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)


def drive():
    with connect(time.monotonic() + 30) as client:
        lines = ['hello', 'screen_add s', 'screen_set s -priority foreground -heartbeat off']
        lines += [f'widget_add s r{row} string' for row in range(1, 5)]
        client.sendall(''.join(line + '\n' for line in lines).encode())
        time.sleep(1)
        for k in range(redraws):
            letter = chr(ord('A') + k % 26)
            client.sendall(''.join(f'widget_set s r{row} 1 {row} {{{letter * 20}}}\n'
                                   for row in range(1, 5)).encode())
            # LCDd draws at most eight frames a second; each redraw gets its own.
            time.sleep(0.3)


def spans(recording):
    """Each redraw's span in milliseconds: the run of data writes of one letter, 80 of them."""
    runs = []
    for line in open(recording):
        parts = line.split()
        if len(parts) == 4 and parts[1] == 'd' and 0x41 <= int(parts[3], 16) <= 0x5A:
            time_ms, letter = int(parts[0]), parts[3]
            if runs and runs[-1][0] == letter:
                runs[-1][2] = time_ms
                runs[-1][3] += 1
            else:
                runs.append([letter, time_ms, time_ms, 1])
    return [last - first for _, first, last, count in runs if count == 80]


OPTIONS = {'i2c': ['--i2c-fast-path', 'on'],
           'real': ['--i2c-fast-path', 'on', '--program-pauses', 'real'],
           'umockdev': ['--i2c-fast-path', 'off']}


def measure(connection):
    tmp = tempfile.mkdtemp(prefix='bench-i2c-')
    recording = os.path.join(tmp, 'recording')
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if connection in OPTIONS:
        module = subprocess.Popen([program, '--headless', '--record', recording, '--i2c-bus', '1',
                                   *OPTIONS[connection], '--backpack', 'pcf8574@0x27,pins=lcdd',
                                   '--', LCDD, '-f', '-c',
                                   os.path.join(build, 'lcd', 'LCDd-i2c.conf')], **quiet)
        lcdd = None
    else:
        module = subprocess.Popen([program, '--headless', '--record', recording], **quiet)
        time.sleep(1)
        lcdd = subprocess.Popen([LCDD, '-f', '-c', os.path.join(build, 'lcd', 'LCDd.conf')],
                                **quiet)
    try:
        drive()
    finally:
        for proc in (lcdd, module):
            if proc:
                proc.terminate()
                proc.wait(timeout=30)
    return spans(recording)


# Run under the module: one-byte calls to the backpack, each timed; E stays low, so the chip
# sees nothing.
ROUND_TRIPS = """
import fcntl, os, statistics, sys, time
fd = os.open('/dev/i2c-1', os.O_RDWR)
fcntl.ioctl(fd, 0x0703, 0x27)  # I2C_SLAVE
for name, call in (('write', lambda: os.write(fd, b'\\x80')), ('read', lambda: os.read(fd, 1))):
    spent = []
    for _ in range(int(sys.argv[1])):
        start = time.perf_counter_ns()
        call()
        spent.append(time.perf_counter_ns() - start)
    print(name, statistics.median(spent) / 1000)
"""


def round_trips(fast_path, calls=2000):
    result = subprocess.run([program, '--headless', '--i2c-bus', '1', '--i2c-fast-path',
                             fast_path, '--backpack', 'pcf8574@0x27,pins=lcdd', '--',
                             '/usr/bin/python3', '-c', ROUND_TRIPS, str(calls)],
                            capture_output=True, text=True, timeout=120)
    return {name: float(value) for name, value in
            (line.split() for line in result.stdout.splitlines())}


def main():
    means = {}
    names = {'ethlcd': 'ethlcd', 'i2c': 'I2C, pauses skipped', 'real': 'I2C, pauses slept',
             'umockdev': 'I2C, --i2c-fast-path off'}
    for connection in ('ethlcd', 'i2c', 'real', 'umockdev'):
        found = measure(connection)
        if not found:
            print(f'{names[connection]}: no whole redraw recorded')
            return 1
        # None crossed a millisecond: a bound instead, the chance of that under 5 %.
        bound = statistics.mean(found) == 0
        means[connection] = 3 / len(found) if bound else statistics.mean(found)
        print(f'{names[connection]:25} full redraw of 20x4: mean {"under " if bound else ""}'
              f'{means[connection]:.2f} ms, median {statistics.median(found):.0f} ms '
              f'({len(found)} redraws, {min(found)}-{max(found)} ms)')
        if bound:
            names[connection] += ' (bound)'
    for connection in ('i2c', 'real', 'umockdev'):
        print(f'{names[connection]} / {names["ethlcd"]}: '
              f'{means[connection] / means["ethlcd"]:.1f}x (goal: at most 3x)')
    print(f'pauses skipped: the redraw {means["real"] / means["i2c"]:.0f}x as fast as with them '
          'slept')
    for fast_path, what in (('on', 'a record in the fast path\'s ring'),
                            ('off', 'umockdev\'s round trip')):
        calls = round_trips(fast_path)
        print(f'--i2c-fast-path {fast_path}: one write() on /dev/i2c-1: median '
              f'{calls["write"]:.1f} us ({what}); one read(): median {calls["read"]:.0f} us '
              '(umockdev\'s round trip and the module\'s thread)')
    return 0


if __name__ == '__main__':
    sys.exit(main())
