#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A luma.lcd program as written for a Raspberry Pi, run as dotrel-lcd's COMMAND: an hd44780
through the PCF8574 backpack interface (smbus2 on /dev/i2c-1) or through bitbang_6800 on the pins
of RPi.GPIO, nothing of Dotrel imported. It shows text and a mark that no ROM glyph has (a custom
character), then asks its parent, dotrel-lcd, for a dump and waits for it before it exits, as
luma clears the display on the way out.

usage: luma_lcd.py i2c|gpio DUMP
"""
import os
import signal
import sys
import time

from luma.core.render import canvas
from luma.lcd.device import hd44780

kind, dump = sys.argv[1], sys.argv[2]
if kind == "i2c":
    from luma.core.interface.serial import pcf8574
    interface = pcf8574(port=1, address=0x27)
else:
    from luma.core.interface.parallel import bitbang_6800
    interface = bitbang_6800(RS=7, E=8, PINS=[25, 24, 23, 18])
device = hd44780(interface, width=20, height=4)

with canvas(device) as draw:
    draw.text((0, 0), "luma.lcd " + kind, fill="white", font=device.font)
    # A diagonal across the first cell of the last row.
    for i in range(5):
        draw.point((i, 24 + i), fill="white")

if os.path.exists(dump):
    os.remove(dump)
os.kill(os.getppid(), signal.SIGUSR1)
deadline = time.monotonic() + 10
while not os.path.exists(dump) and time.monotonic() < deadline:
    time.sleep(0.05)
