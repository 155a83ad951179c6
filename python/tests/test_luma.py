# SPDX-License-Identifier: MIT
"""Debian's unmodified luma.lcd drives Dotrel through Dotrel.SMBus (an I2C backpack) and
Dotrel.GPIO (bit-banged pins): the display holds what luma wrote, pixel for pixel what the same
codes written straight into the chip show, and the strict checks pass luma's defaults but not a
program with no time for the chip."""

import contextlib
import errno
import re
import time
import unittest
import warnings

from PyQt6.QtWidgets import QApplication

import Dotrel
from Dotrel import TDotrel, THD44780

import luma.core.device
import luma.core.interface.parallel
from luma.core.interface.parallel import bitbang_6800
from luma.core.interface.serial import pcf8574
from luma.core.render import canvas
import luma.lcd.device
from luma.lcd.device import hd44780

app = QApplication.instance() or QApplication([])


def quiet_at_exit(device):
    """luma clears the display at exit, with the timing under test; the test is over by then."""
    device.persist = True
    return device

# A glyph in no character ROM: a checkerboard, as luma finds it in an image.
CHECKER = [0x15, 0x0A] * 4


def rows(display):
    return [bytes(display.CharAt(x, y) for x in range(display.LCDColumns())).decode('latin-1')
            for y in range(display.LCDRows())]


def written_directly(codes, pattern=None):
    """A display whose chip got \\a codes (one bytes object a row) through its registers."""
    display = TDotrel()
    chip = THD44780(display)
    for instruction in (0x38, 0x0C, 0x06, 0x01):
        chip.WriteInstruction(instruction)
    if pattern:
        chip.WriteInstruction(0x40)
        for row in pattern:
            chip.WriteData(row)
    for line, row in zip((0x80, 0xC0), codes):
        chip.WriteInstruction(line)
        for code in row:
            chip.WriteData(code)
    return display


@contextlib.contextmanager
def no_strict_reports():
    with warnings.catch_warnings():
        warnings.simplefilter('error', Dotrel.StrictWarning)
        yield


class VirtualTime:
    """luma's sleeps as the only time that passes, as on an infinitely fast machine: the
    worst case for a program's own delays. `device_module` is the luma module of the device
    (luma.lcd.device, luma.oled.device), whose sleeps are taken over with luma.core's."""

    def __init__(self, device_module):
        self.now = time.monotonic_ns()
        self.modules = (luma.core.interface.parallel, luma.core.device, device_module)

    def clock(self):
        return self.now

    def sleep(self, seconds):
        self.now += int(seconds * 1e9)

    @contextlib.contextmanager
    def patched(self):
        saved = [module.sleep for module in self.modules]
        for module in self.modules:
            module.sleep = self.sleep
        try:
            yield
        finally:
            for module, sleep in zip(self.modules, saved):
                module.sleep = sleep


class TestLumaOverI2C(unittest.TestCase):
    def test_text_custom_character_and_backlight(self):
        display = TDotrel()
        bus = Dotrel.SMBus(display, strict='error')
        with no_strict_reports():
            device = quiet_at_exit(hd44780(pcf8574(bus=bus, address=0x27), width=16, height=2))
            device.text = 'Hello, luma.lcd\nover I2C'
            self.assertEqual(rows(display), ['Hello, luma.lcd ', 'over I2C        '])
            with canvas(device) as draw:
                draw.text((0, 0), 'Hi', font=device.font, fill='white')
                for row, bits in enumerate(CHECKER):
                    for column in range(5):
                        if bits & (0x10 >> column):
                            draw.point((15 + column, row), fill='white')
            self.assertEqual(rows(display)[0][:4], 'Hi \x00')
            self.assertEqual(bus.chip().CGRAM()[:8], bytes(CHECKER))
            expected = written_directly([b'Hi \x00' + b' ' * 12, b' ' * 16], CHECKER)
            self.assertEqual(display.Bitmap(), expected.Bitmap())

            device.backlight(False)
            device.text = 'dark'
            self.assertFalse(bus.expander().Backlight())
            device.backlight(True)
            device.text = 'lit'
            self.assertTrue(bus.expander().Backlight())
        self.assertEqual(bus.violations(), [])

    def test_two_backpacks_and_an_empty_address(self):
        first, second = TDotrel(), TDotrel()
        bus = Dotrel.SMBus(first, address=0x27)
        bus.attach(second, address=0x3F, expander='PCF8574A')
        hd44780(pcf8574(bus=bus, address=0x27)).text = 'first'
        hd44780(pcf8574(bus=bus, address=0x3F)).text = 'second'
        self.assertEqual(rows(first)[0].rstrip(), 'first')
        self.assertEqual(rows(second)[0].rstrip(), 'second')
        with self.assertRaises(OSError) as raised:
            bus.write_byte(0x20, 0)
        self.assertEqual(raised.exception.errno, errno.ENXIO)

    def test_a_chip_on_the_bus(self):
        display = TDotrel()
        chip = THD44780(display)
        hd44780(pcf8574(bus=Dotrel.SMBus(chip), address=0x27)).text = 'through a chip'
        self.assertEqual(rows(display)[0].rstrip(), 'through a chip')


LUMA_PINS = {'RS': 22, 'E': 17, 'D4': 25, 'D5': 24, 'D6': 23, 'D7': 18, 'BACKLIGHT': 4}
EIGHT_PINS = dict({'D%d' % i: 5 + i for i in range(8)}, RS=22, E=17, BACKLIGHT=4)


class TestLumaOverGPIO(unittest.TestCase):
    def run_luma(self, pins, text, strict='error', **timing):
        display = TDotrel()
        gpio = Dotrel.GPIO(display, pins=pins, strict=strict)
        data = [pins['D%d' % i] for i in range(8) if 'D%d' % i in pins]
        interface = bitbang_6800(gpio=gpio, RS=pins['RS'], E=pins['E'], PINS=data,
                                 **{k: v for k, v in timing.items() if k == 'pulse_time'})
        device = quiet_at_exit(hd44780(interface, gpio=gpio, gpio_LIGHT=pins['BACKLIGHT'],
                                       **{k: v for k, v in timing.items() if k == 'exec_time'}))
        device.text = text
        return display, gpio, device

    def test_four_and_eight_bit_wiring(self):
        for name, pins in (('4-bit', LUMA_PINS), ('8-bit', EIGHT_PINS)):
            with self.subTest(name), no_strict_reports():
                display, gpio, device = self.run_luma(pins, 'Bit-banged\n%s bus' % name)
                self.assertEqual(rows(display), ['Bit-banged      ', '%-16s' % (name + ' bus')])
                expected = written_directly([b'Bit-banged' + b' ' * 6,
                                             ('%-16s' % (name + ' bus')).encode()])
                self.assertEqual(display.Bitmap(), expected.Bitmap())
                device.backlight(False)
                self.assertFalse(gpio.backlight)
                self.assertEqual(gpio.violations, [])

    def test_no_time_for_the_chip_is_reported(self):
        virtual = VirtualTime(luma.lcd.device)
        with virtual.patched(), warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter('always')
            display = TDotrel()
            gpio = Dotrel.GPIO(display, pins=LUMA_PINS, strict=True, clock=virtual.clock)
            interface = bitbang_6800(gpio=gpio, RS=22, E=17, PINS=[25, 24, 23, 18], pulse_time=0)
            quiet_at_exit(hd44780(interface, gpio=gpio, gpio_LIGHT=4, exec_time=1e-9)).text = 'too fast'
        reports = [str(w.message) for w in caught if issubclass(w.category, Dotrel.StrictWarning)]
        self.assertTrue(any('enable pulse of 0 ns' in r for r in reports), reports)
        self.assertTrue(any('busy' in r for r in reports), reports)
        self.assertEqual(gpio.violations, reports)

    def test_defaults_pass_on_the_fastest_machine_too(self):
        virtual = VirtualTime(luma.lcd.device)
        with virtual.patched(), no_strict_reports():
            display = TDotrel()
            gpio = Dotrel.GPIO(display, pins=LUMA_PINS, strict='error', clock=virtual.clock)
            interface = bitbang_6800(gpio=gpio, RS=22, E=17, PINS=[25, 24, 23, 18])
            quiet_at_exit(hd44780(interface, gpio=gpio, gpio_LIGHT=4)).text = 'in time'
        self.assertEqual(rows(display)[0].rstrip(), 'in time')

    def test_error_mode_raises(self):
        display = TDotrel()
        gpio = Dotrel.GPIO(display, pins=LUMA_PINS, strict='error')
        gpio.setup([22, 17, 25, 24, 23, 18], gpio.OUT)
        with self.assertRaisesRegex(Dotrel.StrictError, 'reset sequence'):
            for level in (1, 0):  # function set 0x28 at once, no reset sequence
                gpio.output([25, 18], [0, 1])
                gpio.output(17, level)


FOUR_ROWS = ['Row one of four', 'Row two', 'Row three', 'Row four, the last']


class TestModuleSize(unittest.TestCase):
    """The module is as big as its display: columns and rows size it, 16 x 2 when not given."""

    @staticmethod
    def luma_over(bus, width, height):
        """luma.lcd's hd44780 on the bus, as a program for a module of that size makes it."""
        if isinstance(bus, Dotrel.GPIO):
            interface = bitbang_6800(gpio=bus, RS=22, E=17, PINS=[25, 24, 23, 18])
            return quiet_at_exit(hd44780(interface, gpio=bus, width=width, height=height))
        return quiet_at_exit(hd44780(pcf8574(bus=bus, address=0x27), width=width, height=height))

    def test_a_20x4_program_shows_all_four_rows(self):
        def chip_with_display():
            display = TDotrel()
            return Dotrel.SMBus(THD44780(display), columns=20, rows=4)

        cases = {
            'a bus that makes its display': lambda: Dotrel.SMBus(columns=20, rows=4),
            'a bus that resizes the display given': lambda: Dotrel.SMBus(TDotrel(), columns=20,
                                                                        rows=4),
            'a bus given a chip with its display': chip_with_display,
            'a display of that size': lambda: Dotrel.SMBus(TDotrel(LCDColumns=20, LCDRows=4)),
            'pins that make their display': lambda: Dotrel.GPIO(columns=20, rows=4),
            'pins that resize the display given': lambda: Dotrel.GPIO(TDotrel(), columns=20,
                                                                     rows=4),
        }
        for name, make in cases.items():
            with self.subTest(name), no_strict_reports():
                bus = make()
                self.luma_over(bus, 20, 4).text = '\n'.join(FOUR_ROWS)
                display = bus.display if isinstance(bus, Dotrel.GPIO) else bus.display()
                self.assertEqual(rows(display), ['%-20s' % row for row in FOUR_ROWS])

    def test_the_default_is_16x2(self):
        def attached():
            bus = Dotrel.SMBus()
            bus.attach(address=0x27)
            return bus

        cases = {  # the bus, and the columns it has
            'a bus given a plain display': (lambda: Dotrel.SMBus(TDotrel()), 16),
            'a backpack attached without a display': (attached, 16),
            'pins without a display': (lambda: Dotrel.GPIO(), 16),
            'columns alone keep two rows': (lambda: Dotrel.GPIO(TDotrel(), columns=20), 20),
        }
        for name, (make, width) in cases.items():
            with self.subTest(name):
                bus = make()
                self.luma_over(bus, 16, 2).text = 'Sixteen columns\nand two rows'
                display = bus.display if isinstance(bus, Dotrel.GPIO) else bus.display()
                self.assertEqual(rows(display), ['%-*s' % (width, 'Sixteen columns'),
                                                 '%-*s' % (width, 'and two rows')])
        with self.assertRaises(OSError):  # no display and no size: an empty bus, for attach
            Dotrel.SMBus().write_byte(0x27, 0)

    def test_bad_sizes_are_refused_and_change_nothing(self):
        cases = {
            'no columns': ({'columns': 0}, 'columns must be a whole number from 1 to 80, not 0'),
            'negative rows': ({'rows': -1}, 'rows must be a whole number from 1 to 80, not -1'),
            'a fraction': ({'columns': 20.5}, 'not 20.5'),
            'text': ({'rows': '4'}, "not '4'"),
            'a bool': ({'rows': True}, 'not True'),
            'more than 80 columns': ({'columns': 81, 'rows': 1}, 'not 81'),
            'two controllers': ({'columns': 40, 'rows': 4},
                                'a 40 x 4 module has more characters than the 80 of one HD44780'),
            'with the display\'s rows': ({'columns': 41},
                                         'a 41 x 2 module has more characters'),
        }
        for make in (Dotrel.SMBus, Dotrel.GPIO):
            for name, (size, message) in cases.items():
                with self.subTest(make.__name__ + ': ' + name):
                    display = TDotrel()
                    with self.assertRaisesRegex(ValueError, re.escape(message)):
                        make(display, **size)
                    self.assertEqual((display.LCDColumns(), display.LCDRows()), (16, 2))
                    with self.assertRaisesRegex(ValueError, re.escape(message)):
                        make(**size)
            with self.subTest(make.__name__ + ': a chip without a display'):
                with self.assertRaisesRegex(ValueError, 'this THD44780 has none'):
                    make(THD44780(), columns=20, rows=4)


if __name__ == '__main__':
    unittest.main()
