# SPDX-License-Identifier: MIT
"""The pytest plugin: fixtures that start LCD modules and read them back, snapshots of their
screens, and the evidence a failed test leaves. pytest loads it through the package's pytest11
entry point; Qt is imported only by dotrel_bus."""

import os
import shutil
import subprocess

import pytest

from ._lcd import LcdModule, ModuleGone
from ._snapshot import SnapshotContext, compare_screen

_SCREENS = pytest.StashKey[list]()


def pytest_addoption(parser):
    group = parser.getgroup('dotrel', 'Dotrel LCD modules (dotrel_lcd, dotrel_bus, assert_screen)')
    group.addoption('--dotrel-update', action='store_true', default=False,
                    help='write the screens that assert_screen compares into __snapshots__ '
                         'beside the tests, instead of comparing them')
    group.addoption('--dotrel-lcd', metavar='PATH', default=None,
                    help='the dotrel-lcd program (default: $DOTREL_LCD, else dotrel-lcd on PATH)')
    group.addoption('--dotrel-render', metavar='PATH', default=None,
                    help='the dotrel-render program that replays a failed test\'s recording '
                         '(default: $DOTREL_RENDER, else dotrel-render on PATH)')


def _program(config, option, variable):
    name = config.getoption(option) or os.environ.get(variable) or variable.lower().replace('_', '-')
    found = shutil.which(name)
    if found is None:
        pytest.fail('%s not found (%s): install dotrel-tools, or name it with --%s or $%s'
                    % (name, 'no such program' if os.sep in name else 'not on PATH',
                       variable.lower().replace('_', '-'), variable), pytrace=False)
    return found


def assert_screen(screen, name):
    """Fails unless ``screen`` (a module of dotrel_lcd or a board of dotrel_bus) shows what
    __snapshots__/``name``.txt and ``name``.png beside the test hold; with --dotrel-update,
    writes them."""
    __tracebackhide__ = True
    context = getattr(screen, '_snapshots', None)
    if context is None:
        raise TypeError('assert_screen takes a module of dotrel_lcd or a board of dotrel_bus, '
                        'not %r' % (screen,))
    message = compare_screen(screen, name, context)
    if message:
        raise AssertionError(message)


def _screens(request):
    screens = request.node.stash.get(_SCREENS, None)
    if screens is None:
        screens = request.node.stash[_SCREENS] = []
    return screens


@pytest.fixture
def dotrel_lcd(request, tmp_path):
    """Starts dotrel-lcd modules: ``dotrel_lcd(size='20x4', connection='ethlcd', rom='a00')``,
    the connection 'ethlcd' or 'serial:PROTOCOL'. Each is ready when it is returned and gone
    after the test."""
    program = _program(request.config, 'dotrel_lcd', 'DOTREL_LCD')
    screens = _screens(request)
    started = []

    def start(size='20x4', connection='ethlcd', rom='a00', args=()):
        module = LcdModule(program, size, connection, rom, args, name='lcd%d' % len(started))
        module._snapshots = SnapshotContext(request.path, request.config.getoption('dotrel_update'),
                                            tmp_path)
        module._render = lambda: _program(request.config, 'dotrel_render', 'DOTREL_RENDER')
        module._evidence_dir = tmp_path / 'dotrel' / module.name
        module.start()
        started.append(module)
        screens.append(module)
        return module

    yield start

    gone = []
    for module in reversed(started):
        ended = module.ended()
        if ended and not module._gone_told:
            # Nothing in the test asked the module after it ended: the teardown tells.
            module._pending_evidence = _keep_evidence(module)
            gone.append('dotrel-lcd %s (pid %s) ended during the test: %s; the end of its log:\n%s'
                        % (module.name, module.pid, ended, module.log_tail()))
        module.stop()
    if gone:
        pytest.fail('\n'.join(gone), pytrace=False)


@pytest.fixture
def dotrel_bus(request, tmp_path):
    """Makes in-process modules for code that takes a bus object: ``board = dotrel_bus(size=
    '16x2')``, then ``board.smbus(0x27)`` (Dotrel.SMBus) or ``board.gpio()`` (Dotrel.GPIO)."""
    from ._board import Board
    screens = _screens(request)
    made = []

    def make(size='16x2', rom='a00'):
        board = Board(size, rom, name='board%d' % len(made))
        board._snapshots = SnapshotContext(request.path, request.config.getoption('dotrel_update'),
                                           tmp_path)
        board._evidence_dir = tmp_path / 'dotrel' / board.name
        made.append(board)
        screens.append(board)
        return board

    yield make
    for board in made:
        board.close()


@pytest.fixture(name='assert_screen')
def assert_screen_fixture():
    """``assert_screen(lcd, 'name')``: the screen against __snapshots__/name.txt and name.png."""
    return assert_screen


def _keep_evidence(screen):
    """Writes what ``screen`` showed, and for a module its recording replayed and its log,
    into its evidence folder; returns the report's section and the files by kind."""
    folder = screen._evidence_dir
    folder.mkdir(parents=True, exist_ok=True)
    files = {}
    notes = []
    text = png = None
    try:
        text, png = screen.snapshot()
    except ModuleGone as error:
        notes.append(str(error).splitlines()[0])
    if isinstance(screen, LcdModule) and screen.workdir:
        log = folder / 'dotrel-lcd.log'
        shutil.copyfile(screen.log_path, log)
        files['log'] = log
        if os.path.exists(screen.record_path):
            # The recording is written a line at a time, so that of a running or killed module
            # replays too.
            recording = folder / 'session.rec'
            shutil.copyfile(screen.record_path, recording)
            files['recording'] = recording
            animation = folder / 'session.gif'
            try:
                replay = subprocess.run([screen._render(), '--replay', str(recording),
                                         '-o', str(animation)], capture_output=True, text=True,
                                        timeout=120)
                if replay.returncode == 0:
                    files['animation'] = animation
                else:
                    notes.append('dotrel-render --replay failed: ' + replay.stderr.strip())
            except (subprocess.TimeoutExpired, pytest.fail.Exception, OSError) as error:
                notes.append('no animation: %s' % error)
            if png is None and 'animation' in files:
                png = _last_frame(animation)
                if png:
                    notes.append('screen.png is the last frame of the recording')
    if png is not None:
        (folder / 'screen.png').write_bytes(png)
        files['screen'] = folder / 'screen.png'
    if text is not None:
        (folder / 'screen.txt').write_text(text, encoding='utf-8')
        files['text'] = folder / 'screen.txt'
    lines = ['%-10s %s' % (kind + ':', path) for kind, path in files.items()]
    lines += notes
    if text is not None:
        lines += ['', text.rstrip('\n')]
    title = 'dotrel %s (%r)' % (screen.name, screen)
    properties = [('dotrel_%s_%s' % (screen.name, kind), str(path)) for kind, path in files.items()]
    return title, '\n'.join(lines), properties


def _last_frame(animation):
    try:
        import io
        from PIL import Image
        with Image.open(animation) as image:
            image.seek(image.n_frames - 1)
            out = io.BytesIO()
            image.convert('RGBA').save(out, 'PNG')
            return out.getvalue()
    except Exception:  # noqa: BLE001 - the evidence is kept as far as it goes
        return None


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    screens = item.stash.get(_SCREENS, None)
    if not screens or not report.failed:
        return
    for screen in screens:
        if report.when == 'teardown':
            evidence = getattr(screen, '_pending_evidence', None)
            screen._pending_evidence = None
        elif getattr(screen, '_evidence_dir', None) is not None:
            evidence = _keep_evidence(screen)
        else:
            evidence = None
        if evidence is None:
            continue
        title, body, properties = evidence
        report.sections.append((title, body))
        item.user_properties.extend(properties)
        report.user_properties.extend(properties)
