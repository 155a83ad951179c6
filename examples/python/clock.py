#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A clock on a 16 x 2 character LCD. With --print it writes what the display holds and exits."""

import sys

from PyQt6.QtCore import QTime, QTimer
from PyQt6.QtWidgets import QApplication

from Dotrel import TDotrel, TLCDColor


def main():
    app = QApplication(sys.argv)

    display = TDotrel()
    display.setWindowTitle('Dotrel clock')
    display.SetLCDColor(TLCDColor.lcdcWhiteOnBlue)
    display.LPrint(0, 0, 'Hello, Dotrel!')  # a str goes through the display's character map

    def show_time():
        display.ClearLine(1)
        display.LPrint(4, 1, QTime.currentTime().toString('HH:mm:ss'))

    show_time()

    if '--print' in sys.argv:
        for y in range(display.LCDRows()):
            row = bytes(display.CharAt(x, y) or 0x20 for x in range(display.LCDColumns()))
            print(f'|{row.decode("latin-1")}|')
        return 0

    clock = QTimer()
    clock.timeout.connect(show_time)
    clock.start(1000)
    display.show()
    return app.exec()


if __name__ == '__main__':
    sys.exit(main())
