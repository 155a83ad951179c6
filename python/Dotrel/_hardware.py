# SPDX-License-Identifier: MIT
"""Stand-ins for the bus and pin modules that Raspberry Pi LCD programs drive a module through.

``SMBus`` answers the smbus2 calls of I2C backpack drivers at the backpack's address; ``GPIO``
answers the RPi.GPIO calls of drivers that toggle the module's pins themselves. Both take a
TDotrel (they put an HD44780 on it) or a THD44780, or make a display of ``columns`` x ``rows``.
"""

import errno
import time
import warnings

from PyQt6 import sip

from ._Dotrel import uDotrel as _ns

_EXPANDERS = {
    'PCF8574': _ns.TPortExpander.TKind.pxPCF8574,
    'PCF8574A': _ns.TPortExpander.TKind.pxPCF8574A,
    'MCP23008': _ns.TPortExpander.TKind.pxMCP23008,
}

_PIN_MAPS = {
    'standard': _ns.TBackpackPins.Standard,
    'low-data-nibble': _ns.TBackpackPins.LowDataNibble,
    'adafruit': _ns.TBackpackPins.Adafruit,
}


class StrictWarning(UserWarning):
    """What a real HD44780 would not have taken: reported with its time and instruction."""


class StrictError(RuntimeError):
    """A StrictWarning raised as an error, under ``strict='error'``."""


def _chip_of(display_or_chip):
    if isinstance(display_or_chip, _ns.THD44780):
        return display_or_chip
    if isinstance(display_or_chip, _ns.TDotrel):
        return _ns.THD44780(display_or_chip)
    raise TypeError('expected a TDotrel or a THD44780, not %s' % type(display_or_chip).__name__)


# One HD44780 holds 80 characters; a bigger module has a second controller, which a backpack or
# the pins here do not reach.
_CELLS = 80


# The catalogue's controller names are the chip enumeration's keys in lower case.
_CONTROLLERS = {variant.name.lower(): variant for variant in _ns.THD44780.TVariant}


def _module(display_or_chip, columns, rows, controller=None):
    """The chip to wire and the display it shows on: the display is made when none is given,
    and sized to ``columns`` x ``rows`` where they are given; ``controller`` names the chip it
    becomes, just powered on."""
    if controller is not None and controller not in _CONTROLLERS:
        raise ValueError('controller must be one of %s, not %r'
                         % (', '.join(_CONTROLLERS), controller))
    for name, value in (('columns', columns), ('rows', rows)):
        if value is not None and (type(value) is not int or not 1 <= value <= _CELLS):
            raise ValueError('%s must be a whole number from 1 to %d, not %r'
                             % (name, _CELLS, value))
    if display_or_chip is None:
        display = _ns.TDotrel()
        chip = _ns.THD44780(display)
    else:
        chip = _chip_of(display_or_chip)
        display = chip.Display()
    if controller is not None:
        chip.SetVariant(_CONTROLLERS[controller])
        # An OLED lights every dot row of its cells, the graphic mode's eighth among them.
        if _CONTROLLERS[controller] == _ns.THD44780.TVariant.Ws0010:
            chip.SetFullCells(True)
    if columns is None and rows is None:
        return chip, display
    if display is None:
        raise ValueError('columns and rows size the display, and this THD44780 has none: '
                         'give it its display first')
    columns = display.LCDColumns() if columns is None else columns
    rows = display.LCDRows() if rows is None else rows
    rows_of_chip = rows if chip.Part() == _ns.THD44780.TPart.WholeModule else (rows + 1) // 2
    if columns * rows_of_chip > _CELLS:
        raise ValueError('a %d x %d module has more characters than the %d of one HD44780'
                         % (columns, rows, _CELLS))
    display.SetLCDColumns(columns)
    display.SetLCDRows(rows)
    return chip, display


class _Wiring:
    """A chip and, if it had one when wired, its display: a call after either is gone raises,
    rather than drive nothing."""

    def __init__(self, chip, owner):
        self.chip = chip
        self.owner = owner
        self.had_display = chip.Display() is not None

    def check(self, port=None):
        if sip.isdeleted(self.chip) or (port is not None and port.Chip() is None):
            raise RuntimeError('the THD44780 this %s drives has been deleted' % self.owner)
        if self.had_display and self.chip.Display() is None:
            raise RuntimeError('the TDotrel this %s drives has been deleted' % self.owner)


class _StrictReport:
    """Collects the chip's reports while a call runs; warns or raises once it has returned (a
    Qt slot must not raise)."""

    def __init__(self, chip, strict):
        if strict not in (False, None, True, 'warn', 'error'):
            raise ValueError("strict must be False, True, 'warn' or 'error'")
        self.mode = 'error' if strict == 'error' else 'warn' if strict else None
        self.pending = []
        self.violations = []
        if self.mode:
            chip.SetStrict(True)
        chip.StrictViolation.connect(self._collect)

    def _collect(self, when, instruction, message):
        self.pending.append('%.3f ms: %s: %s' % (when / 1e6, instruction, message))

    def flush(self):
        if not self.pending:
            return
        reports, self.pending = self.pending, []
        self.violations.extend(reports)
        if self.mode == 'error':
            raise StrictError('; '.join(reports))
        for report in reports:
            warnings.warn(report, StrictWarning, stacklevel=3)


def _pins(pins):
    if pins is None:
        return _ns.TBackpackPins.Standard()
    if isinstance(pins, str):
        return _PIN_MAPS[pins]()
    if isinstance(pins, _ns.TBackpackPins):
        return pins
    result = _ns.TBackpackPins.Standard()
    for name, value in dict(pins).items():
        if not hasattr(result, name):
            raise ValueError('unknown backpack line %r' % name)
        setattr(result, name, value)
    return result


class SMBus:
    """An I2C bus with LCD backpacks on it, for drivers written against smbus2.

    ``SMBus(display_or_chip, address=0x27, expander='PCF8574', pins='standard', strict=False,
    clock=100000, columns=None, rows=None)`` attaches one backpack; ``attach`` adds more at other
    addresses. ``pins`` is a preset ('standard', 'low-data-nibble', 'adafruit') or a dict of
    TBackpackPins fields (RS, RW, E, D4-D7, Backlight, BacklightActiveHigh). Each byte reaches
    the chip when its bits would have crossed the bus at ``clock`` Hz.

    The module is as big as its display. ``columns`` and ``rows`` resize the display given, or
    size the one the bus makes when none is given (16 x 2 by default, as TDotrel()); without a
    display and without a size the bus starts empty, for ``attach``.
    """

    def __init__(self, display_or_chip=None, address=0x27, expander='PCF8574', pins=None,
                 strict=False, clock=100000, columns=None, rows=None):
        self._devices = {}
        self._clock = clock
        if display_or_chip is not None or columns is not None or rows is not None:
            self.attach(display_or_chip, address, expander, pins, strict, columns, rows)

    def attach(self, display_or_chip=None, address=0x27, expander='PCF8574', pins=None,
               strict=False, columns=None, rows=None):
        """Puts a backpack at ``address`` on the bus and returns its TPortExpander."""
        if not 0x03 <= address <= 0x77:
            raise ValueError('I2C address 0x%02x is out of range' % address)
        chip, display = _module(display_or_chip, columns, rows)
        port = _ns.TPortExpander(chip, _EXPANDERS[expander.upper()], _pins(pins))
        port.SetBusClock(self._clock)
        # The display is kept here too: one the bus made has no other owner.
        self._devices[address] = (port, chip, _StrictReport(chip, strict),
                                  _Wiring(chip, 'SMBus'), display)
        return port

    def expander(self, address=0x27):
        return self._device(address)[0]

    def chip(self, address=0x27):
        return self._device(address)[1]

    def display(self, address=0x27):
        """The TDotrel the module at ``address`` shows on, or None for a chip without one."""
        return self._device(address)[4]

    def violations(self, address=0x27):
        """The strict reports so far, as text."""
        return list(self._device(address)[2].violations)

    def _device(self, address):
        try:
            return self._devices[address]
        except KeyError:
            # What Linux answers when no device acknowledges the address.
            raise OSError(errno.ENXIO, 'No such device or address: 0x%02x' % address) from None

    def _write(self, address, data):
        port, _, report, wiring, _ = self._device(address)
        wiring.check(port)
        port.Write(bytes(data))
        report.flush()

    def _read(self, address, count, register=None):
        port, _, report, wiring, _ = self._device(address)
        wiring.check(port)
        if register is not None:
            port.Write(bytes([register]))
        data = bytes(port.Read(count))
        report.flush()
        return data

    def write_byte(self, i2c_addr, value, force=None):
        self._write(i2c_addr, [value])

    def read_byte(self, i2c_addr, force=None):
        return self._read(i2c_addr, 1)[0]

    def write_byte_data(self, i2c_addr, register, value, force=None):
        self._write(i2c_addr, [register, value])

    def read_byte_data(self, i2c_addr, register, force=None):
        return self._read(i2c_addr, 1, register)[0]

    def write_i2c_block_data(self, i2c_addr, register, data, force=None):
        if len(data) > 32:
            raise ValueError('Data length cannot exceed 32 bytes')
        self._write(i2c_addr, [register] + list(data))

    def read_i2c_block_data(self, i2c_addr, register, length, force=None):
        if length > 32:
            raise ValueError('Desired block length over 32 bytes')
        return list(self._read(i2c_addr, length, register))

    def i2c_rdwr(self, *i2c_msgs):
        """Runs smbus2 i2c_msg transfers: a message with a ``buf`` to write, or a read message
        whose buffer is filled (smbus2's i2c_msg.read)."""
        for msg in i2c_msgs:
            address, length = msg.addr, msg.len
            if getattr(msg, 'flags', 0) & 0x0001:  # I2C_M_RD
                data = self._read(address, length)
                for index, value in enumerate(data):
                    msg.buf[index] = value
            else:
                self._write(address, bytes(msg)[:length] if hasattr(msg, '__bytes__')
                            else [msg.buf[i] for i in range(length)])

    def close(self):
        self._devices.clear()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class GPIO:
    """The RPi.GPIO calls of bit-banging LCD drivers, wired to an HD44780.

    ``pins`` maps the program's pin numbers onto the module's lines: a dict of line name to pin,
    with RS, RW, E, D0-D7 and BACKLIGHT, for example luma.lcd's defaults
    ``{'RS': 22, 'E': 17, 'D4': 25, 'D5': 24, 'D6': 23, 'D7': 18}``. A 4-bit wiring names D4-D7
    only; RW left out is tied low. Each call reaches the chip at the caller's ``clock()``, in
    nanoseconds of CLOCK_MONOTONIC (default time.monotonic_ns).

    The module is as big as its display: ``columns`` and ``rows`` resize the display given, or
    size the one made when none is given (16 x 2 by default, as TDotrel()). ``controller``
    ('hd44780' or 'ws0010') makes the chip that one, as luma.oled's ws0010 and winstar_weh
    want it; by default the chip stays what it is.
    """

    BCM = 11
    BOARD = 10
    OUT = 0
    IN = 1
    HIGH = 1
    LOW = 0
    PUD_OFF = 20
    PUD_DOWN = 21
    PUD_UP = 22

    _LINES = ('RS', 'RW', 'E', 'D0', 'D1', 'D2', 'D3', 'D4', 'D5', 'D6', 'D7', 'BACKLIGHT')

    def __init__(self, display_or_chip=None, pins=None, strict=False, backlight_active_low=True,
                 clock=time.monotonic_ns, columns=None, rows=None, controller=None):
        if pins is None:
            pins = {'RS': 22, 'E': 17, 'D4': 25, 'D5': 24, 'D6': 23, 'D7': 18}
        unknown = set(pins) - set(self._LINES)
        if unknown:
            raise ValueError('unknown module lines: %s' % ', '.join(sorted(unknown)))
        self._chip, self._display = _module(display_or_chip, columns, rows, controller)
        self._wiring = _Wiring(self._chip, 'GPIO')
        self._report = _StrictReport(self._chip, strict)
        self._line_of = {pin: line for line, pin in pins.items()}
        self._levels = {}
        self._mode = None
        self._active_low = backlight_active_low
        self._bus = 0  # what the module drives on D7-D0 while it does
        self._clock = clock

    @property
    def chip(self):
        return self._chip

    @property
    def display(self):
        """The TDotrel the module shows on, or None for a chip without one."""
        return self._display

    @property
    def violations(self):
        return list(self._report.violations)

    @property
    def backlight(self):
        """Whether the backlight line lights the backlight (on when no pin is wired to it)."""
        if 'BACKLIGHT' not in self._line_of.values():
            return True
        return bool(self._level('BACKLIGHT')) != self._active_low

    def setmode(self, mode):
        if mode not in (self.BCM, self.BOARD):
            raise ValueError('An invalid mode was passed to setmode()')
        self._mode = mode

    def getmode(self):
        return self._mode

    def setwarnings(self, flag):
        pass

    def setup(self, channel, direction, pull_up_down=None, initial=None):
        for pin in channel if isinstance(channel, (list, tuple)) else [channel]:
            if direction == self.OUT:
                self._levels[pin] = bool(initial) if initial is not None else self._levels.get(pin, False)
        self._apply()

    def output(self, channel, value):
        pins = channel if isinstance(channel, (list, tuple)) else [channel]
        values = value if isinstance(value, (list, tuple)) else [value] * len(pins)
        for pin, level in zip(pins, values):
            self._levels[pin] = bool(level)
        self._apply()

    def input(self, channel):
        self._wiring.check()
        line = self._line_of.get(channel)
        if line and line.startswith('D') and self._level('RW') and self._level('E'):
            return (self._bus >> int(line[1])) & 1
        return int(self._levels.get(channel, False))

    def cleanup(self, channel=None):
        for pin in channel if isinstance(channel, (list, tuple)) else [channel] if channel is not None else list(self._levels):
            self._levels.pop(pin, None)

    def _level(self, line):
        for pin, name in self._line_of.items():
            if name == line:
                return self._levels.get(pin, False)
        return False

    def _apply(self):
        self._wiring.check()
        data = 0
        for pin, line in self._line_of.items():
            if line[0] == 'D' and self._levels.get(pin, False):
                data |= 1 << int(line[1])
        self._bus = self._chip.SetPinsAt(self._clock(), self._level('RS'), self._level('RW'),
                                         self._level('E'), data)
        self._report.flush()
