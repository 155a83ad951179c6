# SPDX-License-Identifier: MIT
"""Debian's unmodified luma.oled drives a WS0010 through Dotrel.GPIO (bitbang_6800): its ws0010
and winstar_weh devices put the chip in graphic mode, and every dot the display holds is the
pixel of the picture luma was asked to show, text in each of its fonts and drawings alike."""

import unittest

from PyQt6.QtWidgets import QApplication

import Dotrel
from Dotrel import THD44780

import luma.oled.device
from luma.core.interface.parallel import bitbang_6800
from luma.core.render import canvas
from luma.oled.device import winstar_weh, ws0010

from test_luma import VirtualTime

app = QApplication.instance() or QApplication([])

FOUR_PINS = {'RS': 22, 'E': 17, 'D4': 25, 'D5': 24, 'D6': 23, 'D7': 18}
EIGHT_PINS = dict({'D%d' % i: 5 + i for i in range(8)}, RS=22, E=17)


def lit(display, x, y):
    """Whether the display lights the pixel (x, y) of the glass: five dot columns a cell, eight
    dot rows a line."""
    column = display.FontImage(display.CharAt(x // 5, y // 8))[x % 5]
    return bool((column >> (y % 8)) & 1)


class TestLumaOled(unittest.TestCase):
    def device(self, kind, pins, **kwargs):
        """luma's device on a WS0010 of its size, and the pictures it is asked to show."""
        clock = VirtualTime(luma.oled.device)
        columns, rows = (20, 2) if kind is ws0010 else (kwargs['width'], kwargs['height'])
        gpio = Dotrel.GPIO(pins=pins, clock=clock.clock, columns=columns, rows=rows,
                           controller='ws0010')
        shown = []
        with clock.patched():
            data = [pins[line] for line in sorted(pins) if line.startswith('D')]
            device = kind(bitbang_6800(gpio=gpio, RS=22, E=17, PINS=data), **kwargs)
        device.persist = True  # the test is over before luma's exit clears it
        original = device.display

        def display(image):
            shown.append(image.copy())
            with clock.patched():
                original(image)
        device.display = display
        return device, gpio, shown

    def assertShows(self, gpio, image):
        display = gpio.display
        width, height = image.size
        wrong = [(x, y) for y in range(height) for x in range(width)
                 if lit(display, x, y) != bool(image.getpixel((x, y)))]
        self.assertEqual(wrong, [], 'pixels the display shows otherwise than luma drew')
        self.assertTrue(any(image.getdata()), 'luma drew nothing')

    def test_text_in_each_font(self):
        for font in ('FT00', 'FT01', 'FT10', 'FT11', 'FT01_5x10'):
            for kind, pins, size in ((ws0010, FOUR_PINS, {}),
                                     (winstar_weh, EIGHT_PINS, {'width': 16, 'height': 2})):
                with self.subTest(font=font, device=kind.__name__):
                    device, gpio, shown = self.device(kind, pins, selected_font=font, **size)
                    device.text = 'Dotrel \xe9\xe8\xfc\nWS0010 %s' % font
                    self.assertTrue(gpio.chip.GraphicMode())
                    self.assertTrue(gpio.chip.PowerOn())
                    self.assertShows(gpio, shown[-1])

    def test_lines_and_a_filled_shape(self):
        for kind, pins, size in ((ws0010, EIGHT_PINS, {}),
                                 (winstar_weh, FOUR_PINS, {'width': 16, 'height': 2})):
            with self.subTest(device=kind.__name__):
                device, gpio, shown = self.device(kind, pins, **size)
                with canvas(device) as draw:
                    draw.line((0, 0, device.width - 1, device.height - 1), fill='white')
                    draw.line((0, device.height - 1, device.width - 1, 0), fill='white')
                    draw.ellipse((30, 2, 44, 13), fill='white')
                    draw.rectangle((60, 4, 70, 11), outline='white')
                self.assertShows(gpio, shown[-1])
                # Drawn again smaller: what luma changes in place, the display changes too.
                with canvas(device) as draw:
                    draw.rectangle((2, 2, 12, 12), fill='white')
                self.assertShows(gpio, shown[-1])

    def test_power_off_darkens_the_glass(self):
        device, gpio, shown = self.device(ws0010, EIGHT_PINS)
        device.text = 'lit'
        self.assertTrue(any(lit(gpio.display, x, y) for x in range(100) for y in range(16)))
        device.command(0x13)  # luma has no call for the chip's power bit; its command() sends it
        self.assertFalse(gpio.chip.PowerOn())
        self.assertFalse(any(lit(gpio.display, x, y) for x in range(100) for y in range(16)))
        device.command(0x1F)
        self.assertShows(gpio, shown[-1])


if __name__ == '__main__':
    unittest.main()
