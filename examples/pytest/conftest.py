# SPDX-License-Identifier: MIT
"""This project's own fixtures: Debian's LCDd in front of a dotrel_lcd module. The plugin itself
needs no conftest."""
import subprocess

import pytest


@pytest.fixture
def lcdd(tmp_path):
    """Starts LCDd on a module: ``lcdd(lcd)`` returns once LCDd's screen is on it."""
    started = []

    def start(lcd):
        config = tmp_path / ('LCDd-%s.conf' % lcd.name)
        config.write_text(lcd.lcdd_config())
        with open(tmp_path / ('LCDd-%s.log' % lcd.name), 'wb') as log:
            started.append(subprocess.Popen(['/usr/sbin/LCDd', '-f', '-c', str(config)],
                                            stdout=log, stderr=subprocess.STDOUT))
        lcd.wait_for_text('LCDproc Server')
        return started[-1]

    yield start
    for process in started:
        process.terminate()
        process.wait(10)


@pytest.fixture
def client():
    """Runs programs that LCDd serves, ended after the test."""
    started = []

    def run(*args):
        started.append(subprocess.Popen(args, stdout=subprocess.DEVNULL))
        return started[-1]

    yield run
    for process in started:
        process.terminate()
        process.wait(10)
