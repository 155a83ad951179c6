# SPDX-License-Identifier: MIT
"""LCD clients served by Debian's LCDd, on dotrel-lcd over ethlcd and a serial line."""
import os
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
SCREENS = ('CPU', 'Iface', 'Memory', 'Load', 'TimeDate', 'About', 'SMP-CPU', 'OldTime',
           'BigClock', 'Uptime', 'Battery', 'CPUGraph', 'ProcSize', 'Disk', 'MiniClock')


@pytest.mark.parametrize('connection', ['ethlcd', 'serial:matrixorbital'])
def test_status_screen(dotrel_lcd, lcdd, client, assert_screen, connection):
    lcd = dotrel_lcd(size='20x4', connection=connection)
    lcdd(lcd)
    client(sys.executable, os.path.join(HERE, 'status_client.py'), lcd.lcdd_host,
           str(lcd.lcdd_port), 'Last run: OK')
    lcd.wait_for_text('Last run: OK')
    assert 'Backup' in lcd.screen_rows[0]
    # The drivers draw the title bar differently: a snapshot for each.
    assert_screen(lcd, 'status-' + connection.replace(':', '-'))


def test_lcdproc_about(dotrel_lcd, lcdd, client, tmp_path):
    lcd = dotrel_lcd(size='20x4')
    lcdd(lcd)
    config = tmp_path / 'lcdproc.conf'
    config.write_text('[lcdproc]\nReportToSyslog=false\n' + ''.join(
        '[%s]\nActive=%s\n' % (screen, screen == 'About') for screen in SCREENS))
    client('lcdproc', '-f', '-c', str(config), '-s', lcd.lcdd_host, '-p', str(lcd.lcdd_port))
    lcd.wait_for_text('LCDPROC')
