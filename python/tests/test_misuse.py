# SPDX-License-Identifier: MIT
"""What a new user gets wrong, told as an exception instead of a crash or silence: a display made
before its QApplication, the bus and pin stand-ins driving a display or chip that is gone, and a
display deleted from another thread. Each case runs in a Python of its own, since the mistake
used to end the process."""

import os
import subprocess
import unittest

PYTHON = '/usr/bin/python3'

# Each: the program, its exit status, and what its standard error or output must contain.
CASES = {
    'a TDotrel before any application': (
        'import Dotrel\n'
        'Dotrel.TDotrel()\n',
        1, 'RuntimeError: TDotrel is a widget and needs a QApplication: '
           'create a QApplication first'),
    'a TDotrel with a QCoreApplication only': (
        'from PyQt6.QtCore import QCoreApplication\n'
        'import Dotrel\n'
        'app = QCoreApplication([])\n'
        'Dotrel.TDotrel()\n',
        1, 'RuntimeError: TDotrel is a widget and needs a QApplication, not a QCoreApplication '
           'or QGuiApplication: create a QApplication first'),
    'a subclass of TDotrel with a QGuiApplication only': (
        'from PyQt6.QtGui import QGuiApplication\n'
        'import Dotrel\n'
        'class Mine(Dotrel.TDotrel):\n'
        '    pass\n'
        'app = QGuiApplication([])\n'
        'Mine()\n',
        1, 'create a QApplication first'),
    # The chip alone is registers: it needs no application, and works without one.
    'a THD44780 without an application': (
        'import Dotrel\n'
        'chip = Dotrel.THD44780()\n'
        'chip.WriteInstruction(0x38)\n'
        'chip.WriteData(0x41)\n'
        'print("address", chip.ReadBusyFlagAndAddress())\n',
        0, 'address 1'),
    'an SMBus write after its display is deleted': (
        'from PyQt6 import sip\n'
        'from PyQt6.QtWidgets import QApplication\n'
        'import Dotrel\n'
        'app = QApplication([])\n'
        'display = Dotrel.TDotrel()\n'
        'bus = Dotrel.SMBus(display)\n'
        'bus.write_byte(0x27, 0x08)\n'
        'sip.delete(display)\n'
        'bus.write_byte(0x27, 0x08)\n',
        1, 'RuntimeError: the TDotrel this SMBus drives has been deleted'),
    'an SMBus read after its chip is deleted': (
        'from PyQt6 import sip\n'
        'import Dotrel\n'
        'chip = Dotrel.THD44780()\n'
        'bus = Dotrel.SMBus(chip)\n'
        'bus.read_byte(0x27)\n'
        'sip.delete(chip)\n'
        'bus.read_byte(0x27)\n',
        1, 'RuntimeError: the THD44780 this SMBus drives has been deleted'),
    'a GPIO output after its display is deleted': (
        'from PyQt6 import sip\n'
        'from PyQt6.QtWidgets import QApplication\n'
        'import Dotrel\n'
        'app = QApplication([])\n'
        'display = Dotrel.TDotrel()\n'
        'gpio = Dotrel.GPIO(display)\n'
        'gpio.setup(22, gpio.OUT)\n'
        'sip.delete(display)\n'
        'gpio.output(22, gpio.HIGH)\n',
        1, 'RuntimeError: the TDotrel this GPIO drives has been deleted'),
    'a GPIO input after its chip is deleted': (
        'from PyQt6 import sip\n'
        'import Dotrel\n'
        'chip = Dotrel.THD44780()\n'
        'gpio = Dotrel.GPIO(chip)\n'
        'sip.delete(chip)\n'
        'gpio.input(22)\n',
        1, 'RuntimeError: the THD44780 this GPIO drives has been deleted'),
    # sip.delete() cannot be refused: the GUI thread deletes the display when its events run.
    'sip.delete of a display from another thread': (
        'import threading\n'
        'from PyQt6 import sip\n'
        'from PyQt6.QtCore import QCoreApplication, QEvent\n'
        'from PyQt6.QtWidgets import QApplication\n'
        'import Dotrel\n'
        'app = QApplication([])\n'
        'display = Dotrel.TDotrel()\n'
        'display.show()\n'
        'app.processEvents()\n'
        'destroyed = []\n'
        'display.destroyed.connect(lambda: destroyed.append(True))\n'
        'worker = threading.Thread(target=lambda: sip.delete(display))\n'
        'worker.start()\n'
        'worker.join()\n'
        'print("in the worker:", sip.isdeleted(display), destroyed)\n'
        'QCoreApplication.sendPostedEvents(None, QEvent.Type.DeferredDelete)\n'
        'print("on the GUI thread:", destroyed)\n',
        0, 'in the worker: True []\non the GUI thread: [True]'),
}


class MisuseTest(unittest.TestCase):
    def test_each_mistake_is_told(self):
        for name, (program, status, text) in CASES.items():
            with self.subTest(name):
                run = subprocess.run([PYTHON, '-c', program], capture_output=True, text=True,
                                     timeout=60, env=dict(os.environ, QT_QPA_PLATFORM='offscreen'))
                self.assertEqual(run.returncode, status, run.stderr)
                self.assertIn(text, run.stdout if status == 0 else run.stderr)


if __name__ == '__main__':
    unittest.main()
