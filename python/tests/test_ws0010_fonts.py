# SPDX-License-Identifier: MIT
"""The WS0010 in character mode draws every code from the font table FT1:FT0 of its function set
chooses, in the 5 x 8 font and in the 5 x 10 one, dot for dot as the font tables Debian's
luma.oled embeds for the chip: read from luma's own module by luma.core's loader as the test
runs, drawn by Pillow as luma draws its text, and never copied here. luma itself writes the
chip's instructions and codes, over Dotrel.GPIO."""

import unittest

from PIL import Image, ImageDraw
from PyQt6.QtWidgets import QApplication

import Dotrel

import luma.oled.device
from luma.core.bitmap_font import bitmap_font, embedded_fonts
from luma.core.interface.parallel import bitbang_6800
from luma.oled.const import ws0010 as ws0010_const

from test_luma import VirtualTime

app = QApplication.instance() or QApplication([])

PINS = dict({'D%d' % i: 5 + i for i in range(8)}, RS=22, E=17)
COLUMNS = 16
CODES = range(0x20, 0x100)


def luma_rows(font, code):
    """The rows luma draws for the chip's `code`, top to bottom, the leftmost dot in bit 4."""
    image = Image.new('1', (5, 10))
    # luma maps the font table's own codes at PUA_SPACE + code, beside the text they stand for.
    ImageDraw.Draw(image).text((0, 0), chr(bitmap_font.PUA_SPACE + code), font=font, fill=1)
    return [sum(0x10 >> x for x in range(5) if image.getpixel((x, y))) for y in range(10)]


def shown_rows(display, x):
    """The rows the display lights in cell (x, 0), as many as its cells have."""
    image = display.FontImage(display.CharAt(x, 0))
    return [sum(0x10 >> c for c in range(5) if (image[c] >> y) & 1) for y in range(display.DotRows())]


class TestWs0010FontTables(unittest.TestCase):
    def chip_showing(self, table, tall, codes):
        """A WS0010 that luma told to use font table `table` (0-3), 5 x 10 or 5 x 8, in
        character mode, with `codes` written from the first cell on."""
        clock = VirtualTime(luma.oled.device)
        gpio = Dotrel.GPIO(pins=PINS, clock=clock.clock, columns=COLUMNS, rows=1 if tall else 2,
                           controller='ws0010')
        data_pins = [PINS['D%d' % i] for i in range(8)]
        with clock.patched():
            bus = bitbang_6800(gpio=gpio, RS=22, E=17, PINS=data_pins)
            # 8 bits; one line of 5 x 10 cells or two of 5 x 8; then display off, character mode
            # with the power on, entry mode, display on, home.
            bus.command(0x30 | (0x04 if tall else 0x08) | table, 0x08, 0x17, 0x06, 0x0C, 0x80)
            bus.data(list(codes))
        return gpio

    def test_each_table_draws_as_luma(self):
        fonts = embedded_fonts(ws0010_const.FONTDATA)
        for table, name in enumerate(('FT00', 'FT01', 'FT10', 'FT11')):
            for tall in (False, True):
                font = fonts.load(name + ('_5x10' if tall else ''))
                with self.subTest(table=name, font='5x10' if tall else '5x8'):
                    wrong = []
                    for first in range(CODES.start, CODES.stop, COLUMNS):
                        codes = range(first, min(first + COLUMNS, CODES.stop))
                        gpio = self.chip_showing(table, tall, codes)
                        self.assertFalse(gpio.chip.GraphicMode())
                        self.assertEqual(gpio.display.DotRows(), 11 if tall else 8)
                        for x, code in enumerate(codes):
                            drawn = luma_rows(font, code)
                            # The 5 x 8 cell is luma's 5 x 8 glyph and the dark cursor line;
                            # the 5 x 10 one, its ten rows and the cursor line under them.
                            expected = drawn[:10] + [0] if tall else drawn[:8]
                            if shown_rows(gpio.display, x) != expected:
                                wrong.append('0x%02X' % code)
                    self.assertEqual(wrong, [], 'codes drawn otherwise than luma draws them')

    def test_a_table_chosen_later_redraws_the_text(self):
        fonts = embedded_fonts(ws0010_const.FONTDATA)
        gpio = self.chip_showing(0, False, range(0xC0, 0xC0 + COLUMNS))
        before = [shown_rows(gpio.display, x) for x in range(COLUMNS)]
        gpio.chip.WriteInstruction(0x3A)  # FT10, the same lines and font
        self.assertEqual(gpio.chip.ShownRom(), Dotrel.THD44780Rom.romWs0010Ft10)
        after = [shown_rows(gpio.display, x) for x in range(COLUMNS)]
        self.assertNotEqual(after, before)
        self.assertEqual(after, [luma_rows(fonts.load('FT10'), code)[:8]
                                 for code in range(0xC0, 0xC0 + COLUMNS)])


if __name__ == '__main__':
    unittest.main()
