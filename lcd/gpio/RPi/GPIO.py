# SPDX-License-Identifier: MIT
"""RPi.GPIO for a program run under ``dotrel-lcd --gpio ... -- COMMAND``, which puts this package
first on the program's PYTHONPATH. The pins the program sets reach the module's lines through
the device node that dotrel-lcd gives the program alone (DOTREL_GPIO): each write carries pairs of
pin (BCM number) and level, and a read gives every pin's level, one byte each, as the module
drives the data lines while they are read.
"""

import os

BCM = 11
BOARD = 10
OUT = 0
IN = 1
HIGH = 1
LOW = 0
PUD_OFF = 20
PUD_DOWN = 21
PUD_UP = 22
RISING = 31
FALLING = 32
BOTH = 33

# The 40-pin header's pins by their place on the board, as BCM numbers them.
_BOARD_TO_BCM = {
    3: 2, 5: 3, 7: 4, 8: 14, 10: 15, 11: 17, 12: 18, 13: 27, 15: 22, 16: 23, 18: 24, 19: 10,
    21: 9, 22: 25, 23: 11, 24: 8, 26: 7, 27: 0, 28: 1, 29: 5, 31: 6, 32: 12, 33: 13, 35: 19,
    36: 16, 37: 26, 38: 20, 40: 21,
}

_mode = None
_node = None


def _fd():
    global _node
    if _node is None:
        path = os.environ.get('DOTREL_GPIO')
        if not path:
            raise RuntimeError('RPi.GPIO of dotrel-lcd: run the program as '
                               'dotrel-lcd --gpio WIRING -- COMMAND')
        _node = os.open(path, os.O_RDWR | os.O_CLOEXEC)
    return _node


def _pin(channel):
    if _mode is None:
        raise RuntimeError('Please set pin numbering mode using GPIO.setmode(GPIO.BOARD) or '
                           'GPIO.setmode(GPIO.BCM)')
    if _mode == BOARD:
        if channel not in _BOARD_TO_BCM:
            raise ValueError('The channel sent is invalid on a Raspberry Pi')
        return _BOARD_TO_BCM[channel]
    if type(channel) is not int or not 0 <= channel <= 27:
        raise ValueError('The channel sent is invalid on a Raspberry Pi')
    return channel


def _many(value):
    return list(value) if isinstance(value, (list, tuple)) else [value]


def _send(levels):
    os.write(_fd(), bytes(b for pin, level in levels for b in (pin, 1 if level else 0)))


def setmode(mode):
    global _mode
    if mode not in (BCM, BOARD):
        raise ValueError('An invalid mode was passed to setmode()')
    if _mode is not None and mode != _mode:
        raise ValueError('A different mode has already been set!')
    _mode = mode


def getmode():
    return _mode


def setwarnings(flag):
    pass


def setup(channel, direction, pull_up_down=PUD_OFF, initial=None):
    pins = [_pin(c) for c in _many(channel)]
    if direction not in (IN, OUT):
        raise ValueError('An invalid direction was passed to setup()')
    if direction == OUT and initial is not None:
        _send((pin, initial) for pin in pins)


def output(channel, value):
    pins = [_pin(c) for c in _many(channel)]
    values = _many(value) if isinstance(value, (list, tuple)) else [value] * len(pins)
    if len(values) != len(pins):
        raise RuntimeError('Number of channels != number of values')
    _send(zip(pins, values))


def input(channel):
    pin = _pin(channel)
    return os.read(_fd(), 64)[pin]


def cleanup(channel=None):
    global _mode
    # The module's lines keep their levels, as a real header's pins do once released.
    if channel is None:
        _mode = None
