# SPDX-License-Identifier: MIT
"""RPi for a program run under dotrel-lcd --gpio: its GPIO module drives the module's lines."""
