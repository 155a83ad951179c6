# SPDX-License-Identifier: MIT
"""LCDd's menu on the module's keys: Escape opens it, Down and Enter go into an entry."""
import re

import pytest


@pytest.mark.parametrize('connection', ['ethlcd', 'serial:matrixorbital'])
def test_menu(dotrel_lcd, lcdd, assert_screen, connection):
    lcd = dotrel_lcd(size='20x4', connection=connection)
    lcdd(lcd)
    lcd.press('escape')
    lcd.wait_for_text('LCDproc Menu')
    assert_screen(lcd, 'menu-' + connection.replace(':', '-'))
    # LCDd marks the chosen entry with '>' in front: Down moves it to the next.
    chosen = re.compile(r'^>(.*)$', re.M)
    first = chosen.search(lcd.text)
    assert first, lcd.text
    lcd.press('down')
    lcd.wait_for_text(re.compile(r'^>(?!%s$)' % re.escape(first.group(1)), re.M))
    lcd.press('escape')
    lcd.wait_for_text('LCDproc Server')
