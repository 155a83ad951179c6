# SPDX-License-Identifier: MIT
"""An HD44780 in the test's own process, for code that drives one through a bus object:
Dotrel.SMBus for I2C backpack drivers, Dotrel.GPIO for those that toggle the pins."""

import os

_application = None


def application():
    """The process's QApplication, offscreen unless the environment chose a platform: a display
    is a widget even when no window shows."""
    global _application
    from PyQt6.QtWidgets import QApplication
    _application = QApplication.instance()
    if _application is None:
        os.environ.setdefault('QT_QPA_PLATFORM', 'offscreen')
        _application = QApplication(['pytest'])
    return _application


class Board:
    """A display of ``size`` with its controller; ``smbus()`` and ``gpio()`` are the buses a
    program takes in place of smbus2.SMBus(1) and RPi.GPIO."""

    def __init__(self, size='16x2', rom='a00', name='board'):
        application()
        import Dotrel
        self.name = name
        self.columns, rows = (int(n) for n in size.lower().split('x'))
        self.display = Dotrel.TDotrel(LCDColumns=self.columns, LCDRows=rows)
        self.chip = Dotrel.THD44780(self.display)
        # The catalogue's name, "sed1278f-0b", spelled as the enumerator romSed1278f0b.
        key = 'rom' + ''.join(word.capitalize() for word in rom.lower().split('-'))
        self.chip.SetRom(getattr(Dotrel.THD44780Rom, key))
        self._buses = []

    def __repr__(self):
        return '<Dotrel board %s %dx%d>' % (self.name, self.columns, self.display.LCDRows())

    def smbus(self, address=0x27, **options):
        """A Dotrel.SMBus with the module's backpack at ``address`` (expander, pins, strict and
        clock as Dotrel.SMBus takes them)."""
        import Dotrel
        bus = Dotrel.SMBus(self.chip, address, **options)
        self._buses.append(bus)
        return bus

    def gpio(self, **options):
        """A Dotrel.GPIO wired to the module (pins, strict as Dotrel.GPIO takes them)."""
        import Dotrel
        gpio = Dotrel.GPIO(self.chip, **options)
        self._buses.append(gpio)
        return gpio

    @property
    def screen_rows(self):
        charmap = self.display.CharacterMap()
        rows = []
        for y in range(self.display.LCDRows()):
            # The client's own characters have none to read, as in dotrel-lcd's /screen.txt.
            codes = (self.display.CharAt(x, y) for x in range(self.columns))
            rows.append(''.join(charmap.Decode(bytes([code])) if code >= 16 else '\ufffd'
                                for code in codes).rstrip(' '))
        return rows

    @property
    def text(self):
        """The rows as text, as dotrel-lcd's /screen.txt has them."""
        return ''.join(row + '\n' for row in self.screen_rows)

    def png(self):
        from PyQt6.QtCore import QBuffer, QIODevice
        buffer = QBuffer()
        buffer.open(QIODevice.OpenModeFlag.WriteOnly)
        self.display.Bitmap().save(buffer, 'PNG')
        return bytes(buffer.data())

    def picture(self):
        import io
        from PIL import Image
        image = Image.open(io.BytesIO(self.png()))
        image.load()
        return image

    def snapshot(self):
        return self.text, self.png()

    def close(self):
        for bus in self._buses:
            close = getattr(bus, 'close', None)
            if close:
                close()
        self._buses = []
