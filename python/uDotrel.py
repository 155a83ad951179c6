"""The widget under the name of its C++ header.

A form made in Qt Designer names the header uDotrel.h for TDotrel; pyuic6 turns that into
``from uDotrel import TDotrel``, which this module answers.
"""

from Dotrel import *  # noqa: F401,F403
from Dotrel import __all__  # noqa: F401
