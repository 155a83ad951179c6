#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The other program under test: a luma.lcd status display on an HD44780 with a PCF8574 I2C
backpack. On the device it runs with smbus2's bus; its test hands it Dotrel's instead."""
from luma.core.interface.serial import pcf8574
from luma.core.render import canvas
from luma.lcd.device import hd44780


def show_temperature(bus, celsius):
    """Shows the reading on a 16x2 module at address 0x27 of ``bus``; returns the device."""
    device = hd44780(pcf8574(bus=bus, address=0x27), width=16, height=2)
    with canvas(device) as draw:
        draw.text((0, 0), 'Greenhouse', font=device.font, fill='white')
        draw.text((0, 8), '%5.1f C' % celsius, font=device.font, fill='white')
    return device


if __name__ == '__main__':
    import sys
    from smbus2 import SMBus
    show_temperature(SMBus(1), float(sys.argv[1]))
