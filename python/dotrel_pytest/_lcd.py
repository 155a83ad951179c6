# SPDX-License-Identifier: MIT
"""dotrel-lcd --headless as a test's module: started on addresses of its own, read back over its
web view, stopped with nothing left behind."""

import errno
import http.client
import json
import os
import random
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time

KEYS = ('left', 'right', 'up', 'down', 'enter', 'escape')
# LCDd's hd44780 driver connects to this port on ethlcd, whatever it is told.
ETHLCD_PORT = 2425
LCDD_PORT = 13666
# The CharMap of LCDd's hd44780 driver for each ROM that LCDd 0.5.9 has one for (by --rom name,
# in capitals); any other ROM gets its codes unmapped.
LCDD_CHARMAPS = {'A02': 'hd44780_euro', 'KS0073': 'ea_ks0073', 'SED1278F-0B': 'sed1278f_0b'}
START_TIMEOUT = 20
# Other addresses tried when one is taken, before a free port on 127.0.0.1.
ADDRESS_TRIES = 4

# LCDd's driver for each serial protocol, with the lines its section needs.
_LCDD_SERIAL = {
    # An LK204-25, the driver's "lcd with keypad"; its keys send A-F.
    'matrixorbital': ('MtxOrb', 'Type=lkd\nKeyMap_A=Left\nKeyMap_B=Right\nKeyMap_C=Up\n'
                                'KeyMap_D=Down\nKeyMap_E=Enter\nKeyMap_F=Escape\n'),
    'lcdterm': ('lcterm', ''),
    'crystalfontz': ('CFontz', ''),
}
_CRYSTALFONTZ_PACKET_MODELS = {'16x2': '633', '20x2': '631', '20x4': '635'}
_HD44780_EXTRA = {'los-panel': 'Backlight=yes\n', 'vdr-wakeup': 'Backlight=yes\n',
                  'pertelian': 'Backlight=yes\n', 'ezio': 'Keypad=yes\n'}
_DEBIAN_DRIVER_DIRS = ('/usr/lib/x86_64-linux-gnu/lcdproc', '/usr/lib/aarch64-linux-gnu/lcdproc',
                       '/usr/lib/lcdproc')


class ModuleGone(RuntimeError):
    """The module ended while the test still needed it."""


def loopback_address(rng=random.SystemRandom()):
    """An address of 127.0.0.0/8 (all loopback on Linux) other than the usual 127.0.0.1, so
    that each module and its LCDd have port 2425 and 13666 to themselves."""
    return '127.%d.%d.%d' % (rng.randrange(1, 256), rng.randrange(256), rng.randrange(1, 255))


def lcdd_driver_path():
    """Where Debian's lcdproc-extra-drivers put hd44780.so."""
    try:
        listed = subprocess.run(['dpkg', '-L', 'lcdproc-extra-drivers'], capture_output=True,
                                text=True, check=False).stdout
    except OSError:
        listed = ''
    for line in listed.splitlines():
        if line.endswith('/hd44780.so'):
            return os.path.dirname(line) + '/'
    for folder in _DEBIAN_DRIVER_DIRS:
        if os.path.exists(os.path.join(folder, 'hd44780.so')):
            return folder + '/'
    return _DEBIAN_DRIVER_DIRS[0] + '/'


def _ended(status):
    if status < 0:
        try:
            return 'killed by %s' % signal.Signals(-status).name
        except ValueError:
            return 'killed by signal %d' % -status
    return 'exit status %d' % status


class LcdModule:
    """One dotrel-lcd --headless, started by ``start()`` and ended by ``stop()``.

    ``host``/``port`` are its ethlcd endpoint (``port`` None on a serial connection),
    ``serial_path`` its serial link (None on ethlcd); ``lcdd_host``/``lcdd_port`` are where
    the LCDd of ``lcdd_config()`` takes clients.
    """

    def __init__(self, program, size='20x4', connection='ethlcd', rom='a00', args=(), name='lcd'):
        self.program = program
        self.size = size
        self.columns, self.rows_count = (int(n) for n in size.lower().split('x'))
        self.rom = rom.upper()
        kind, _, protocol = connection.partition(':')
        if kind not in ('ethlcd', 'serial') or (kind == 'serial') != bool(protocol):
            raise ValueError("connection is 'ethlcd' or 'serial:PROTOCOL', not %r" % connection)
        self.connection = connection
        self.protocol = protocol or None
        self.args = list(args)
        self.name = name
        self.host = None
        self.port = None
        self.serial_path = None
        self.lcdd_host = None
        self.lcdd_port = LCDD_PORT
        self.web = None
        self.pid = None
        self.workdir = None
        self._process = None
        self._gone_told = False

    def __repr__(self):
        where = self.serial_path or '%s:%s' % (self.host, self.port)
        return '<dotrel-lcd %s %s %s>' % (self.name, self.connection, where)

    # Starting and stopping

    @property
    def record_path(self):
        return os.path.join(self.workdir, 'session.rec')

    @property
    def log_path(self):
        return os.path.join(self.workdir, 'dotrel-lcd.log')

    def start(self):
        self.workdir = tempfile.mkdtemp(prefix='dotrel-lcd-')
        try:
            os.mkfifo(os.path.join(self.workdir, 'keys'))
            if self.protocol:
                self.lcdd_host = loopback_address()
                self._launch(['--serial', os.path.join(self.workdir, 'serial'),
                              '--protocol', self.protocol])
            else:
                self._start_ethlcd()
        except BaseException:
            self.stop()
            raise
        return self

    def _start_ethlcd(self):
        for attempt in range(ADDRESS_TRIES + 1):
            listen = ('127.0.0.1:0' if attempt == ADDRESS_TRIES
                      else '%s:%d' % (loopback_address(), ETHLCD_PORT))
            try:
                self._launch(['--listen', listen])
                self.lcdd_host = self.host
                return
            except _Taken:
                if attempt == ADDRESS_TRIES:
                    raise ModuleGone('dotrel-lcd could not listen anywhere:\n'
                                     + self.log_tail()) from None

    def _launch(self, line_args):
        args = [self.program, '--headless', '--size', self.size, '--rom', self.rom,
                '--http', '127.0.0.1:0', '--record', self.record_path,
                '--keys', os.path.join(self.workdir, 'keys'), *line_args, *self.args]
        with open(self.log_path, 'wb') as log:
            try:
                # In pytest's process group: a Ctrl-C ends the modules with it, their
                # recordings closed, should pytest not get as far as their teardown.
                process = subprocess.Popen(args, stdin=subprocess.DEVNULL,
                                           stdout=subprocess.PIPE, stderr=log)
            except OSError as error:
                raise ModuleGone('cannot run %s: %s' % (self.program, error.strerror)) from None
        told = self._read_told(process)
        if told is None:
            status = process.wait()
            log_text = self.log_tail()
            if not self.protocol and 'cannot listen' in log_text:
                raise _Taken()
            raise ModuleGone('dotrel-lcd did not start (%s): %s\n%s'
                             % (_ended(status), ' '.join(args), log_text))
        self._process = process
        self.pid = process.pid
        for line in told:
            found = re.match(r'dotrel-lcd: listening on (\S+):(\d+)$', line)
            if found:
                self.host, self.port = found.group(1), int(found.group(2))
            found = re.match(r'dotrel-lcd: serial line (.+) on (\S+), speaking', line)
            if found:
                self.serial_path = found.group(1)
            found = re.match(r'dotrel-lcd: web view on (http://\S+?)/?$', line)
            if found:
                self.web = found.group(1)
        if self.web is None:
            self.stop()
            raise ModuleGone('dotrel-lcd has no web view (--http): build it with Qt\'s '
                             'HttpServer and WebSockets')
        self._web_host, _, web_port = self.web[len('http://'):].rpartition(':')
        self._web_port = int(web_port)

    @staticmethod
    def _read_told(process):
        """The lines that say where the module listens, printed together once it takes clients;
        None if it ended first."""
        received = b''
        deadline = time.monotonic() + START_TIMEOUT
        fd = process.stdout.fileno()
        try:
            # The client's line, then the web view's.
            while received.count(b'\n') < 2:
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([fd], [], [], left)[0]:
                    process.kill()
                    return None
                chunk = os.read(fd, 4096)
                if not chunk:
                    return None
                received += chunk
        finally:
            process.stdout.close()
        return received.decode('utf-8', 'replace').splitlines()

    def stop(self):
        """Ends the module (SIGTERM, so its recording gets its end line) and removes its files;
        the status it had ended with on its own, or None."""
        ended_alone = None
        process, self._process = self._process, None
        if process is not None:
            ended_alone = process.poll()
            if ended_alone is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if self.workdir:
            shutil.rmtree(self.workdir, ignore_errors=True)
            self.workdir = None
        return ended_alone

    def ended(self):
        """How the module ended on its own ('killed by SIGKILL', 'exit status 1'), or None
        while it runs."""
        if self._process is None or self._process.poll() is None:
            return None
        return _ended(self._process.returncode)

    def log_tail(self, lines=20):
        try:
            with open(self.log_path, 'rb') as log:
                return b''.join(log.readlines()[-lines:]).decode('utf-8', 'replace')
        except OSError:
            return ''

    def _gone(self):
        self._gone_told = True
        return ModuleGone('dotrel-lcd %s (pid %s) ended during the test: %s; the end of its '
                          'log:\n%s' % (self.name, self.pid, self.ended(), self.log_tail()))

    def check_running(self):
        if self._process is None:
            raise ModuleGone('dotrel-lcd %s is not running' % self.name)
        if self._process.poll() is not None:
            raise self._gone()

    # Reading the screen

    def get(self, path):
        """The body of the web view's ``path``."""
        deadline = time.monotonic() + 10
        while True:
            self.check_running()
            connection = http.client.HTTPConnection(self._web_host, self._web_port, timeout=10)
            try:
                connection.request('GET', path, headers={'Connection': 'close'})
                response = connection.getresponse()
                body = response.read()
            except OSError as error:
                self.check_running()
                raise ModuleGone('dotrel-lcd %s did not answer %s: %s'
                                 % (self.name, path, error)) from None
            finally:
                connection.close()
            # The view paces its clients; beyond its rate it asks them to come back.
            if response.status == 429 and time.monotonic() < deadline:
                time.sleep(0.05)
                continue
            if response.status != 200:
                raise ModuleGone('dotrel-lcd %s answered %s with %d %s'
                                 % (self.name, path, response.status, response.reason))
            return body

    @property
    def text(self):
        """The rows as text, one line a row, without the blanks at the ends of rows."""
        return self.get('/screen.txt').decode('utf-8')

    @property
    def screen_rows(self):
        return self.text.splitlines()

    @property
    def state(self):
        return json.loads(self.get('/state.json'))

    def png(self):
        return self.get('/screen.png')

    def picture(self):
        """The module's picture as a PIL image, pixel for pixel as it draws it."""
        import io
        from PIL import Image
        image = Image.open(io.BytesIO(self.png()))
        image.load()
        return image

    def snapshot(self):
        """The text and the picture of one moment: read again until the text holds still
        around the picture."""
        for _ in range(10):
            before = self.text
            png = self.png()
            if self.text == before:
                return before, png
        return before, png

    def wait_for_text(self, pattern, timeout=10):
        """Waits until the screen holds ``pattern`` (a str, or a compiled regular expression
        searched for); returns the text then, or fails with what the screen showed."""
        found = (pattern.search if isinstance(pattern, re.Pattern)
                 else lambda text: pattern in text)
        deadline = time.monotonic() + timeout
        while True:
            text = self.text
            if found(text):
                return text
            if time.monotonic() > deadline:
                shown = getattr(pattern, 'pattern', pattern)
                raise AssertionError('the module never showed %r in %g s; it shows:\n%s'
                                     % (shown, timeout, _framed(text, self.columns)))
            time.sleep(0.05)

    # Keys

    def press(self, *keys):
        """Presses and lets go of each key in turn: left, right, up, down, enter, escape
        ('+key' holds one down, '-key' lets it go)."""
        lines = []
        for key in keys:
            if key.lstrip('+-').lower() not in KEYS:
                raise ValueError('no key %r: the keys are %s' % (key, ', '.join(KEYS)))
            lines.append(key.lower() + '\n')
        self.check_running()
        try:
            # Never waits for a reader: the module holds the FIFO open while it runs.
            fd = os.open(os.path.join(self.workdir, 'keys'), os.O_WRONLY | os.O_NONBLOCK)
        except OSError as error:
            if error.errno == errno.ENXIO:
                raise self._gone() from None
            raise
        try:
            os.write(fd, ''.join(lines).encode())
        finally:
            os.close(fd)

    # LCDd

    def lcdd_config(self, driver_path=None, server_screen=False, heartbeat=False):
        """An LCDd.conf driving this module, its menu on the keys (Escape opens it). LCDd's own
        screen shows only while no client has one, unless ``server_screen``; the heartbeat,
        which would make every screen's corner change each second, only with ``heartbeat``."""
        driver_path = driver_path or lcdd_driver_path()
        if self.protocol:
            driver, section = self._serial_driver()
            section = 'Device=%s\nSize=%s\n%s' % (self.serial_path, self.size, section)
        else:
            if self.port != ETHLCD_PORT:
                raise ModuleGone('LCDd reaches ethlcd on port %d only, and every address this '
                                 'module tried had it taken (it listens on %s:%d)'
                                 % (ETHLCD_PORT, self.host, self.port))
            driver = 'hd44780'
            section = ('ConnectionType=ethlcd\nDevice=%s\nSize=%s\nBacklight=yes\nKeypad=yes\n'
                       'KeyMatrix_4_1=Left\nKeyMatrix_4_2=Right\nKeyMatrix_4_3=Up\n'
                       'KeyMatrix_4_4=Down\nKeyMatrix_5_1=Enter\nKeyMatrix_5_2=Escape\n'
                       'CharMap=%s\n' % (self.host, self.size,
                                         LCDD_CHARMAPS.get(self.rom, 'hd44780_default')))
        return ('[server]\nDriverPath=%s\nDriver=%s\nBind=%s\nPort=%d\nReportLevel=2\n'
                'ReportToSyslog=no\nWaitTime=4\nServerScreen=%s\nHeartbeat=%s\n\n'
                '[menu]\nMenuKey=Escape\nEnterKey=Enter\nUpKey=Up\nDownKey=Down\n\n'
                '[%s]\n%s' % (driver_path, driver, self.lcdd_host, self.lcdd_port,
                              'on' if server_screen else 'no', 'open' if heartbeat else 'off',
                              driver, section))

    def _serial_driver(self):
        protocol = self.protocol
        if protocol in _LCDD_SERIAL:
            return _LCDD_SERIAL[protocol]
        if protocol == 'crystalfontz-packet':
            return 'CFontzPacket', 'Model=%s\n' % _CRYSTALFONTZ_PACKET_MODELS.get(self.size, '635')
        if protocol.startswith('hd44780-'):
            adapter = protocol[len('hd44780-'):]
            return 'hd44780', 'ConnectionType=%s\n%s' % (adapter, _HD44780_EXTRA.get(adapter, ''))
        raise ValueError('no LCDd driver known for --protocol %s' % protocol)


class _Taken(Exception):
    """The ethlcd address was in use."""


def _framed(text, columns):
    rows = text.splitlines() or ['']
    rule = '+' + '-' * columns + '+'
    return '\n'.join([rule] + ['|%s|' % row.ljust(columns) for row in rows] + [rule])
