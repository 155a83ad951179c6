#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A luma.lcd program for an HD44780 with a PCF8574 I2C backpack, run on a Dotrel display.

Only the bus differs from the program on a Raspberry Pi, where it would be smbus2.SMBus(1).
With --save FILE it writes the display's picture and exits (no window, so no X needed under
QT_QPA_PLATFORM=offscreen); otherwise the display shows in a window.
"""

import sys

from PyQt6.QtWidgets import QApplication

import Dotrel
from luma.core.interface.serial import pcf8574
from luma.core.render import canvas
from luma.lcd.device import hd44780

HEART = [0x00, 0x0A, 0x1F, 0x1F, 0x0E, 0x04, 0x00, 0x00]


def main():
    app = QApplication(sys.argv)
    display = Dotrel.TDotrel()
    display.SetLCDColor(Dotrel.lcdcWhiteOnBlue)
    display.setWindowTitle('luma.lcd on Dotrel')

    bus = Dotrel.SMBus(display, strict=True)  # on the Pi: bus = smbus2.SMBus(1)

    # From here on the program is as it runs on the Pi.
    device = hd44780(pcf8574(bus=bus, address=0x27), width=16, height=2)
    with canvas(device) as draw:
        draw.text((0, 0), 'No Pi needed', font=device.font, fill='white')
        draw.text((0, 8), 'I2C backpack', font=device.font, fill='white')
        for row, bits in enumerate(HEART):  # not in the ROM: luma makes it a custom character
            for column in range(5):
                if bits & (0x10 >> column):
                    draw.point((75 + column, 8 + row), fill='white')

    if '--save' in sys.argv:
        display.Bitmap().save(sys.argv[sys.argv.index('--save') + 1])
        for y in range(display.LCDRows()):
            codes = (display.CharAt(x, y) for x in range(display.LCDColumns()))
            print('|' + ''.join(chr(c) if c >= 0x20 else '*' for c in codes) + '|')
        device.persist = True
        return 0
    display.show()
    return app.exec()


if __name__ == '__main__':
    sys.exit(main())
