# SPDX-License-Identifier: MIT
"""Dotrel: a character dot-matrix LCD module as a PyQt6 widget.

The classes and enumerations of the C++ namespace uDotrel, under the same names::

    from Dotrel import TDotrel
"""

# PyQt6's modules register the Qt types the extension refers to; they must be loaded first.
from PyQt6 import QtCore, QtGui, QtWidgets  # noqa: F401

from ._Dotrel import uDotrel as _ns

TDotrel = _ns.TDotrel
TLCDCursorPos = _ns.TLCDCursorPos
TPadding = _ns.TPadding
TCharacterMap = _ns.TCharacterMap
THD44780 = _ns.THD44780
TLCDColor = _ns.TLCDColor
TLCDCursorType = _ns.TLCDCursorType
TAlign = _ns.TAlign
THD44780Rom = _ns.THD44780Rom
HD44780RomIsTall = _ns.HD44780RomIsTall
TPortExpander = _ns.TPortExpander
TBackpackPins = _ns.TBackpackPins
Keypad = _ns.Keypad

from ._hardware import GPIO, SMBus, StrictError, StrictWarning  # noqa: E402

# Code that pyuic6 writes for a Designer form sets each property as uic's does, through
# set<Property>; the C++ class has those beside its Set<Property>, and so does the Python one.
def _add_form_setters(cls):
    meta = cls.staticMetaObject
    for index in range(meta.propertyOffset(), meta.propertyCount()):
        name = meta.property(index).name()
        setter = getattr(cls, 'Set' + name, None)
        if meta.property(index).isDesignable() and setter and not hasattr(cls, 'set' + name):
            # A function, so that it binds to the instance as a method does.
            setattr(cls, 'set' + name, lambda self, value, setter=setter: setter(self, value))


_add_form_setters(TDotrel)
del _add_form_setters

# C++ code names the enumerators without their type (lcdcStandard); so may Python.
for _enum in (TLCDColor, TLCDCursorType, TAlign, THD44780Rom):
    globals().update(_enum.__members__)
del _enum

__all__ = [name for name in globals() if not name.startswith('_')
           and name not in ('QtCore', 'QtGui', 'QtWidgets')]
