# SPDX-License-Identifier: MIT
"""The luma.lcd program on an I2C bus of Dotrel's, in the test's own process."""
from greenhouse import show_temperature


def test_temperature(dotrel_bus, assert_screen):
    board = dotrel_bus(size='16x2')
    device = show_temperature(board.smbus(0x27), 21.5)
    device.persist = True  # luma would clear the display when the device goes
    assert board.screen_rows == ['Greenhouse', ' 21.5 C']
    assert_screen(board, 'greenhouse')
