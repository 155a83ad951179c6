# SPDX-License-Identifier: MIT
"""The widget under the name of its C++ header.

A form made in Qt Designer names the header uDotrel.h for TDotrel and for uDotrel, the scope of
the enumeration values it writes (uDotrel::lcdcWhiteOnBlue). pyuic6 turns that into
``from uDotrel import TDotrel, uDotrel`` and ``uDotrel.lcdcWhiteOnBlue``, which this module
answers: uDotrel is the module itself, as the namespace is in C++.
"""

import sys

from Dotrel import *  # noqa: F401,F403
from Dotrel import __all__  # noqa: F401

uDotrel = sys.modules[__name__]
