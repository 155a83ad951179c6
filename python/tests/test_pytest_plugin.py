# SPDX-License-Identifier: MIT
"""The pytest plugin, run by pytest itself (pytester) in a fresh pytest per case, found through
its entry point alone: modules started and gone, snapshots compared and written, the evidence
of a failed test, parallel workers, and a module that dies under its test."""

import os
import re
import xml.etree.ElementTree as ElementTree

import pytest
from PIL import Image


# Clients that put text on a module without LCDd, for the tests that the runs below hold.
CLIENTS = r'''
import os, re, signal, socket, time
from pathlib import Path

def show(lcd, text, row=0):
    """Writes text at the start of a row: ethlcd requests, Matrix Orbital's or LCDTerm's."""
    if lcd.serial_path:
        go = (b'\xfeG\x01' + bytes([row + 1]) if lcd.protocol == 'matrixorbital'
              else b'\x1e' + b'\r\n' * row)
        with open(lcd.serial_path, 'wb', buffering=0) as line:
            line.write(go + text.encode('latin-1'))
        return
    with socket.create_connection((lcd.host, lcd.port)) as client:
        requests = [(1, 0x38), (1, 0x0C), (1, 0x06), (1, 0x80 | (0x40 * (row % 2) + 20 * (row // 2)))]
        requests += [(2, code) for code in text.encode('latin-1')]
        for command, argument in requests:
            client.sendall(bytes([command, argument]))
            client.recv(1)

def remember(lcd):
    """What the outer test checks is gone after the run."""
    with open(os.environ['LEFTOVERS'], 'a') as out:
        out.write('%s %s %s %s\n' % (lcd.pid, lcd.workdir, lcd.serial_path or '-', lcd.lcdd_host))
'''

@pytest.fixture
def run(pytester, tmp_path):
    """Runs the pytest of the files made in pytester, each in a process of its own."""
    leftovers = tmp_path / 'leftovers'
    pytester.makepyfile(clients=CLIENTS)

    def run(*args):
        os.environ['LEFTOVERS'] = str(leftovers)
        return pytester.runpytest_subprocess('-p', 'no:cacheprovider', *args)

    run.leftovers = leftovers
    yield run
    os.environ.pop('LEFTOVERS', None)

def assert_all_gone(leftovers):
    """No module process, working folder or serial link is left of the run."""
    records = leftovers.read_text().split('\n')[:-1]
    assert records
    for record in records:
        pid, workdir, link, _ = record.split(' ')
        with pytest.raises(ProcessLookupError):
            os.kill(int(pid), 0)
        assert not os.path.lexists(workdir)
        assert link == '-' or not os.path.lexists(link)

@pytest.mark.parametrize('connection,keys', [('ethlcd', True), ('serial:matrixorbital', True),
                                             ('serial:lcdterm', False)])
def test_module_is_ready_and_leaves_nothing(run, pytester, connection, keys):
    pytester.makepyfile(test_module=f'''
from clients import *

def test_module(dotrel_lcd):
    lcd = dotrel_lcd(size='16x2', connection={connection!r}, rom='a02')
    remember(lcd)
    show(lcd, 'Hello, pytest', row=1)
    assert lcd.wait_for_text(re.compile('^Hello, p.test$', re.M)) == '\\nHello, pytest\\n'
    assert lcd.screen_rows == ['', 'Hello, pytest']
    state = lcd.state
    assert (state['columns'], state['rows'], state['rom']) == (16, 2, 'A02')
    assert state['keys'] is {keys}
    if {connection!r} == 'ethlcd':
        assert lcd.port == 2425 and lcd.host.startswith('127.') and lcd.host != '127.0.0.1'
        assert lcd.serial_path is None
        assert 'Device=%s' % lcd.host in lcd.lcdd_config()
    else:
        assert os.path.realpath(lcd.serial_path).startswith('/dev/pts/')
        assert 'Device=%s' % lcd.serial_path in lcd.lcdd_config()
''')
    result = run()
    result.assert_outcomes(passed=1)
    assert_all_gone(run.leftovers)

def test_text_never_shown_says_what_was(run, pytester):
    pytester.makepyfile(test_wait='''
from clients import *

def test_wait(dotrel_lcd):
    lcd = dotrel_lcd(size='16x2')
    show(lcd, 'Something else')
    lcd.wait_for_text('Hello', timeout=0.3)
''')
    result = run()
    result.assert_outcomes(failed=1)
    result.stdout.fnmatch_lines(["*the module never showed 'Hello' in 0.3 s; it shows:",
                                 '*|Something else  |'])

SNAPSHOT_TEST = '''
from clients import *

def test_screen(dotrel_lcd, assert_screen):
    lcd = dotrel_lcd(size='16x2', connection='serial:matrixorbital')
    show(lcd, os.environ['SHOWN'])
    lcd.wait_for_text(os.environ['SHOWN'])
    assert_screen(lcd, 'greeting')
'''

def test_snapshots_written_then_matched_then_told_apart(run, pytester, monkeypatch):
    pytester.makepyfile(test_screen=SNAPSHOT_TEST)
    snapshots = pytester.path / '__snapshots__'
    monkeypatch.setenv('SHOWN', 'Hello')
    run().assert_outcomes(failed=1)
    assert not snapshots.exists()

    run('--dotrel-update').assert_outcomes(passed=1)
    assert (snapshots / 'greeting.txt').read_text() == 'Hello\n\n'
    written = Image.open(snapshots / 'greeting.png')
    run().assert_outcomes(passed=1)

    monkeypatch.setenv('SHOWN', 'Hallo')
    result = run()
    result.assert_outcomes(failed=1)
    result.stdout.fnmatch_lines(['*the text differs:', '*-Hello', '*+Hallo',
                                 '*the picture differs from *greeting.png: * pixels differ',
                                 '*shown: *greeting.actual.png', '*diff:  *greeting.diff.png'])
    shown = Image.open(re.search(r'shown: (\S+)', result.stdout.str()).group(1))
    diff = Image.open(re.search(r'diff:  (\S+)', result.stdout.str()).group(1))
    assert shown.size == diff.size == written.size
    # Red marks the changed dots only: 'e' and 'a' share most of theirs.
    red = sum(1 for pixel in diff.convert('RGB').getdata() if pixel == (255, 0, 0))
    changed = int(re.search(r'(\d+) of \d+ pixels differ', result.stdout.str()).group(1))
    assert 0 < red == changed < written.width * written.height // 50
    # The snapshot stays as it was until it is updated.
    assert (snapshots / 'greeting.txt').read_text() == 'Hello\n\n'
    run('--dotrel-update').assert_outcomes(passed=1)
    assert (snapshots / 'greeting.txt').read_text() == 'Hallo\n\n'

def test_failed_test_keeps_its_evidence(run, pytester):
    pytester.makepyfile(test_failing='''
from clients import *

def test_failing(dotrel_lcd):
    lcd = dotrel_lcd(size='20x4')
    show(lcd, 'First screen')
    lcd.wait_for_text('First screen')
    time.sleep(0.1)  # a frame of the animation of its own
    show(lcd, 'Last screen', row=3)
    lcd.wait_for_text('Last screen')
    assert False, 'the client under test went wrong'
''')
    junit = pytester.path / 'junit.xml'
    result = run('--junitxml', str(junit))
    result.assert_outcomes(failed=1)
    output = result.stdout.str()
    assert "dotrel lcd0 (<dotrel-lcd lcd0 ethlcd 127." in output
    files = dict(re.findall(r'^(screen|text|animation|recording|log): +(\S+)$', output, re.M))
    assert set(files) == {'screen', 'text', 'animation', 'recording', 'log'}
    assert open(files['text']).read() == 'First screen\n\n\nLast screen\n'

    # The animation ends on the screen the test saw last, exactly.
    screen = Image.open(files['screen']).convert('RGB')
    with Image.open(files['animation']) as animation:
        assert animation.n_frames >= 2
        animation.seek(animation.n_frames - 1)
        assert animation.convert('RGB').tobytes() == screen.tobytes()

    properties = {p.get('name'): p.get('value')
                  for p in ElementTree.parse(junit).iter('property')}
    assert properties == {'dotrel_lcd0_' + kind: path for kind, path in files.items()}

def test_parallel_workers_keep_apart(run, pytester):
    pytester.makepyfile(test_parallel='''
import pytest
from clients import *

@pytest.mark.parametrize('n', range(4))
@pytest.mark.parametrize('connection', ['ethlcd', 'serial:matrixorbital'])
def test_parallel(dotrel_lcd, assert_screen, connection, n):
    lcd = dotrel_lcd(size='16x2', connection=connection)
    remember(lcd)
    show(lcd, 'Worker %d' % n)
    lcd.wait_for_text('Worker %d' % n)
    assert_screen(lcd, '%s-%d' % (connection.replace(':', '-'), n))
''')
    run('-n', '2', '--dotrel-update').assert_outcomes(passed=8)
    result = run('-n', '2')
    result.assert_outcomes(passed=8)
    result.stdout.fnmatch_lines(['gw0 [[]8] / gw1 [[]8]'])
    assert_all_gone(run.leftovers)
    # Each module had an address, a folder and a link of its own.
    for field in (1, 2, 3):
        values = [line.split()[field] for line in run.leftovers.read_text().splitlines()]
        assert len(values) == 16 and len(set(values)) == (16 if field != 2 else 9)

@pytest.mark.parametrize('read_after', [True, False])
def test_killed_module_is_reported(run, pytester, read_after):
    pytester.makepyfile(test_killed=f'''
from clients import *

def test_killed(dotrel_lcd):
    lcd = dotrel_lcd(size='16x2')
    remember(lcd)
    show(lcd, 'Before')
    lcd.wait_for_text('Before')
    os.kill(lcd.pid, signal.SIGKILL)
    while lcd.ended() is None:
        pass
    if {read_after}:
        lcd.wait_for_text('After')
''')
    result = run()
    if read_after:
        result.assert_outcomes(failed=1)
    else:
        result.assert_outcomes(passed=1, errors=1)
    result.stdout.fnmatch_lines(['*dotrel-lcd lcd0 (pid *) ended during the test: killed by SIGKILL*'])
    # The last screen comes from the recording then.
    files = dict(re.findall(r'^(screen|animation): +(\S+)$', result.stdout.str(), re.M))
    assert set(files) == {'screen', 'animation'}
    assert_all_gone(run.leftovers)

def test_bus_board_drives_in_process(run, pytester):
    pytester.makepyfile(test_board='''
from luma.core.interface.serial import pcf8574
from luma.core.render import canvas
from luma.lcd.device import hd44780

def test_board(dotrel_bus, assert_screen):
    board = dotrel_bus(size='16x2')
    device = hd44780(pcf8574(bus=board.smbus(0x27), address=0x27), width=16, height=2)
    device.persist = True
    with canvas(device) as draw:
        draw.text((0, 8), 'On the bus', font=device.font, fill='white')
    assert board.screen_rows == ['', 'On the bus']
    assert_screen(board, 'bus')
''')
    run('--dotrel-update').assert_outcomes(passed=1)
    assert (pytester.path / '__snapshots__' / 'bus.txt').read_text() == '\nOn the bus\n'
    run().assert_outcomes(passed=1)

@pytest.mark.parametrize('how', ['option', 'variable'])
def test_missing_program_is_named(run, pytester, monkeypatch, how):
    pytester.makepyfile(test_none='def test_none(dotrel_lcd):\n    dotrel_lcd()\n')
    if how == 'option':
        result = run('--dotrel-lcd', '/nowhere/dotrel-lcd')
    else:
        monkeypatch.setenv('DOTREL_LCD', '/nowhere/dotrel-lcd')
        result = run()
    result.assert_outcomes(errors=1)
    result.stdout.fnmatch_lines(['*/nowhere/dotrel-lcd not found (no such program)*'])

def test_help_lists_the_options(pytester):
    result = pytester.runpytest_subprocess('--help')
    result.stdout.fnmatch_lines(['*Dotrel LCD modules*', '*--dotrel-update*', '*--dotrel-lcd=PATH*',
                                 '*--dotrel-render=PATH*'])
