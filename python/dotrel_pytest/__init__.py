# SPDX-License-Identifier: MIT
"""pytest fixtures for testing LCD software against Dotrel's HD44780 module: dotrel_lcd starts
dotrel-lcd --headless for LCDd, lcd4linux or any client of its protocols, dotrel_bus drives one
in-process through Dotrel.SMBus or Dotrel.GPIO, and assert_screen compares what either shows
with the snapshots beside the test."""

from ._lcd import KEYS, LcdModule, ModuleGone
from ._snapshot import compare_screen
from .plugin import assert_screen

__all__ = ['KEYS', 'LcdModule', 'ModuleGone', 'assert_screen', 'compare_screen']
