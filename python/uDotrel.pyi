# SPDX-License-Identifier: MIT
# Type hints of the module uDotrel: the package Dotrel's names, and the module itself as
# uDotrel, the scope forms compiled by pyuic6 name the enumerators through.
from Dotrel import *
from Dotrel import __all__ as __all__

import uDotrel as uDotrel
