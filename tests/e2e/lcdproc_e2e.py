#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""LCDproc end to end: Debian's unmodified LCDd, hd44780 driver on the ethlcd connection, drives
dotrel-lcd in an X server, or with --headless dotrel-lcd --headless with no X server at all and
nothing in its environment that names a display; then the lcdproc client adds its screens. The display is read back
through dotrel-lcd's SIGUSR1 dump: cell codes, CGRAM and the picture. A client of our own then
sends accented text and a vertical bar, once through LCDd's default character map to the A00
ROM and once through its European map to the A02 ROM. With --http the module also serves its web
view, whose text, picture and state are checked against the dump on each of those screens.

usage: lcdproc_e2e.py DOTREL_LCD LCDD_CONF [--headless] [--http]
"""
import json
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request
import zlib

ETHLCD = ("127.0.0.1", 2425)
FORE = (32, 48, 48)  # lit dots of the standard colours; the backlight dims only the rest
OLED_FORE = (255, 200, 0)  # a WS0010 module's self-lit yellow dots
PITCH, GAP = 4, 1  # dot size 3 plus gap 1, the display's defaults
BUSY_LOOP = "import time\nend = time.monotonic() + 30\nwhile time.monotonic() < end: pass"
CLIENT_SCREENS = ("CPU", "Iface", "Memory", "Load", "TimeDate", "About", "SMP-CPU", "OldTime",
                  "BigClock", "Uptime", "Battery", "CPUGraph", "ProcSize", "Disk", "MiniClock")


class Failure(Exception):
    pass


# What the HD44780U's ROMs draw, as in the datasheet's tables: one string of two hex digits per
# dot row, top first, the leftmost dot in bit 4; only the rows a 5 x 8 cell shows.
A00_GLYPHS = {
    0x4D: "111B1515111111",    # M
    0xF5: "0A0011111111130D",  # u umlaut, a 5 x 10 character cut to 8 rows
    0xDF: "1C141C00000000",    # degree sign
    0xE4: "0000111111131D10",  # mu with the top of its descender
}
A02_GLYPHS = {
    0xC0: "0804040A111F1111",  # A grave
    0xC9: "0204001F101E101F",  # E acute
    0xD1: "0D12001119151311",  # N tilde
    0xD8: "000E040E150E040E",  # O stroke
    0xDF: "000609090E090916",  # sharp s
}


# One whitespace byte ends a binary PPM's header; the pixels after it may be
# whitespace bytes too, so the header is matched, not split.
PPM_HEADER = re.compile(rb"P6\s+(\d+)\s+(\d+)\s+\d+\s")


def read_ppm(data):
    header = PPM_HEADER.match(data)
    if not header:
        raise ValueError("not a binary PPM")
    return (int(header.group(1)), int(header.group(2))), data[header.end():]


def user_env():
    """A user's fresh environment, as tests/as_user.sh makes it: nothing names a display."""
    env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": os.environ.get("HOME", "/"),
           "LANG": "C.UTF-8", "TMPDIR": os.environ.get("TMPDIR", "/tmp")}
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    return env


def check_no_window_system(proc):
    """A headless run loads no platform plugin: it made no GUI application, so no window either."""
    with open(f"/proc/{proc.pid}/maps") as f:
        plugins = {line.split()[-1] for line in f if "/platforms/" in line}
    if plugins:
        raise Failure(f"dotrel-lcd --headless loaded a window system: {', '.join(sorted(plugins))}")
    print("ok: dotrel-lcd --headless runs with no display and loads no platform plugin")


class Dump:
    fore = FORE  # the colour of a lit dot on the module under test

    def __init__(self, path):
        self.rows, self.cgram, self.dot_rows = [], b"", 7
        self.cgram2 = None  # the lower half's controller, on a module with two
        for line in open(path):
            key, _, value = line.strip().partition(" ")
            if key == "row":
                self.rows.append(bytes.fromhex(value.split()[1]))
            elif key == "cgram":
                self.cgram = bytes.fromhex(value)
            elif key == "cgram2":
                self.cgram2 = bytes.fromhex(value)
            elif key == "dotrows":
                self.dot_rows = int(value)
        with open(path + ".ppm", "rb") as f:
            data = f.read()
        (width, _height), self.pixels = read_ppm(data)
        self.width = width

    def text(self, y):
        return "".join(chr(c) if 0x20 <= c < 0x7F else "~" for c in self.rows[y])

    def lit(self, x, y, column, row):
        px = PITCH + x * 6 * PITCH + GAP + column * PITCH + 1
        py = PITCH + y * (self.dot_rows + 1) * PITCH + GAP + row * PITCH + 1
        i = 3 * (py * self.width + px)
        return tuple(self.pixels[i:i + 3]) == self.fore

    def user_glyph_cells(self, y):
        return [x for x, code in enumerate(self.rows[y]) if code < 16]

    def cgram_of(self, y):
        """The CGRAM of the controller that drives row y."""
        if self.cgram2 is not None and y >= len(self.rows) // 2:
            return self.cgram2
        return self.cgram

    def check_drawn_from_cgram(self, x, y):
        """The cell's dots are the CGRAM pattern of its code, all 8 rows."""
        self.check_drawn(x, y, self.cgram_of(y)[(self.rows[y][x] & 7) * 8:][:8], "CGRAM")

    def check_drawn(self, x, y, pattern, what):
        if self.dot_rows != 8:
            raise Failure(f"the cells have {self.dot_rows} dot rows, not the chip's 8")
        for row, bits in enumerate(pattern):
            for column in range(5):
                if self.lit(x, y, column, row) != bool(bits & (0x10 >> column)):
                    raise Failure(f"cell ({x}, {y}) dot ({column}, {row}) does not match {what}")

    def check_glyphs(self, y, glyphs):
        for x, code in enumerate(self.rows[y]):
            if code in glyphs:
                self.check_drawn(x, y, bytes.fromhex(glyphs[code]), f"the ROM's 0x{code:02X}")


def png_pixels(data):
    """The RGB bytes of an 8-bit, non-interlaced RGB or RGBA PNG, as the web view writes it."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure("/screen.png is no PNG")
    pos, idat = 8, b""
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            depth, colour, interlace = body[8], body[9], body[12]
            if depth != 8 or colour not in (2, 6) or interlace:
                raise Failure(f"/screen.png: depth {depth}, colour type {colour} not read here")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    channels = 3 if colour == 2 else 4
    stride = width * channels
    raw, rows, previous = zlib.decompress(idat), [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up, corner = previous[i], previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(line))
        previous = line
    pixels = b"".join(rows)
    if channels == 4:
        pixels = b"".join(pixels[i:i + 3] for i in range(0, len(pixels), 4))
    return width, height, pixels


def expected_text(code):
    """What /screen.txt shows for a code: the user glyphs a placeholder, ASCII itself; None for
    the rest, whose characters depend on the ROM's map."""
    if code < 16:
        return "\ufffd"
    if 0x20 <= code < 0x7E and code != 0x5C:
        return chr(code)
    return None


class Run:
    def __init__(self, app, conf, headless=False, http=False):
        self.app, self.conf, self.headless, self.http = app, conf, headless, http
        self.http_port = None
        self.tmp = tempfile.mkdtemp(prefix="lcdproc-e2e-")
        self.dump_path = os.path.join(self.tmp, "dump")
        self.procs = {}
        self.stopped = set()

    def log(self, name):
        return open(os.path.join(self.tmp, name + ".log"), "w")

    def stderr_of(self, name):
        with open(os.path.join(self.tmp, name + ".log"), errors="replace") as f:
            return f.read()

    def start(self, name, argv, env=None, **kw):
        self.procs[name] = subprocess.Popen(argv, env=env, stderr=self.log(name), **kw)
        return self.procs[name]

    def start_x(self):
        """The display dotrel-lcd runs on: an X server of its own; none headless."""
        if self.headless:
            return None
        read_end, write_end = os.pipe()
        # -noreset: a server resets when its last client leaves and drops whoever connects then.
        self.start("Xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24",
                            "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,))
        os.close(write_end)
        # The number comes once the server is ready, and Xvfb dies if the pipe closes before it
        # has written the whole line.
        display = b""
        while not display.endswith(b"\n"):
            if not select.select([read_end], [], [], 15)[0]:
                raise Failure("Xvfb did not start")
            chunk = os.read(read_end, 16)
            if not chunk:
                raise Failure("Xvfb did not start")
            display += chunk
        os.close(read_end)
        return ":" + display.decode().strip()

    def app_env(self, display):
        if self.headless:
            return user_env()
        env = dict(os.environ, DISPLAY=display)
        env.pop("QT_QPA_PLATFORM", None)  # ctest's offscreen setting; this one runs on X
        return env

    def app_options(self):
        return (["--headless"] if self.headless else []) + (["--http", "0"] if self.http else [])

    def start_app(self, display, *options):
        self.stopped.discard("dotrel-lcd")
        app = self.start("dotrel-lcd", [self.app, "--size", "20x4",
                                        "--listen", "%s:%d" % ETHLCD, "--dump", self.dump_path,
                                        *self.app_options(), *options],
                         env=self.app_env(display), stdout=subprocess.PIPE)
        if not select.select([app.stdout], [], [], 15)[0] or b"listening" not in app.stdout.readline():
            raise Failure("dotrel-lcd did not start listening (port %d taken?)" % ETHLCD[1])
        if self.http:
            # Told with the line above, once everything had started: already in the buffer.
            line = app.stdout.readline()
            if b"web view on http://127.0.0.1:" not in line:
                raise Failure(f"dotrel-lcd did not say where its web view is: {line!r}")
            self.http_port = int(line.split(b":")[-1].strip(b"/\n"))
        if self.headless:
            check_no_window_system(app)

    def client_config(self, only):
        """A client with the one screen \a only, whatever /etc/lcdproc.conf turns on."""
        path = os.path.join(self.tmp, only + ".conf")
        with open(path, "w") as f:
            f.write("[lcdproc]\nReportToSyslog=false\n")
            for screen in CLIENT_SCREENS:
                active = screen == only
                f.write(f"[{screen}]\nActive={'true' if active else 'false'}\n")
        return path

    def conf_with(self, charmap):
        path = os.path.join(self.tmp, "LCDd-" + charmap + ".conf")
        with open(self.conf) as f:
            text = f.read()
        with open(path, "w") as f:
            f.write(text.replace("CharMap=hd44780_default", "CharMap=" + charmap))
        return path

    def start_lcdd(self, conf, port):
        self.stopped.discard("LCDd")
        self.start("LCDd", ["LCDd", "-f", "-c", conf, "-p", port, "-s", "0", "-w", "2", "-i", "0"])

    def dump(self):
        if os.path.exists(self.dump_path):
            os.remove(self.dump_path)
        self.procs["dotrel-lcd"].send_signal(signal.SIGUSR1)
        deadline = time.monotonic() + 5
        while not os.path.exists(self.dump_path):
            if time.monotonic() > deadline:
                raise Failure("dotrel-lcd wrote no dump")
            time.sleep(0.02)
        return Dump(self.dump_path)

    def wait_for(self, what, seconds, test):
        deadline = time.monotonic() + seconds
        last = None
        while time.monotonic() < deadline:
            for name, proc in self.procs.items():
                if name not in self.stopped and proc.poll() is not None:
                    raise Failure(f"{name} exited with {proc.returncode} while waiting for {what}")
            last = self.dump()
            if test(last):
                print(f"ok: {what} after {seconds - (deadline - time.monotonic()):.1f} s")
                for y in range(len(last.rows)):
                    print(f"    |{last.text(y)}|")
                return last
            time.sleep(0.1)
        shown = "\n".join(f"    |{last.text(y)}|" for y in range(len(last.rows))) if last else ""
        raise Failure(f"no {what} within {seconds} s; last seen:\n{shown}")

    def fetch(self, path):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.http_port}{path}", timeout=10) as r:
            return r.read()

    def check_web_view(self, rom, first_row=None):
        """The web view's text, picture and state are the dump's, taken between two equal dumps
        (LCDd's heartbeat may change the screen in between: then once more)."""
        if not self.http:
            return
        for attempt in range(20):
            before = self.dump()
            text = self.fetch("/screen.txt").decode("utf-8")
            png = self.fetch("/screen.png")
            state = json.loads(self.fetch("/state.json"))
            after = self.dump()
            if before.rows == after.rows and before.cgram == after.cgram and before.pixels == after.pixels:
                break
            time.sleep(0.2)
        else:
            raise Failure("the screen never held still for the web view's check")
        d = after
        lines = text.split("\n")
        if len(lines) != len(d.rows) + 1 or lines[-1] != "":
            raise Failure(f"/screen.txt has not one line per row: {text!r}")
        for y, row in enumerate(d.rows):
            line = lines[y].ljust(len(row))
            for x, code in enumerate(row):
                want = expected_text(code)
                if want is not None and line[x] != want:
                    raise Failure(f"/screen.txt row {y} column {x} is {line[x]!r}, not {want!r}: {lines[y]!r}")
        if first_row is not None and not lines[0].startswith(first_row):
            raise Failure(f"/screen.txt begins {lines[0]!r}, not {first_row!r}")
        width, height, pixels = png_pixels(png)
        if width != d.width or pixels != d.pixels:
            raise Failure("/screen.png is not the dump's picture")
        ddram = bytes.fromhex(state["ddram"])
        # 20 x 4 on two lines: rows 0 and 2 on the first, 1 and 3 on the second.
        shown = [ddram[0:20], ddram[40:60], ddram[20:40], ddram[60:80]]
        if (state["columns"], state["rows"], state["rom"]) != (20, 4, rom) or not state["display"]:
            raise Failure(f"/state.json: {state['columns']}x{state['rows']}, ROM {state['rom']}")
        if shown != d.rows or bytes.fromhex("".join(state["cgram"])) != d.cgram:
            raise Failure("/state.json's DDRAM or CGRAM is not the dump's")
        print(f"ok: the web view shows the dump's text, picture and state ({rom})")

    def stop(self, name, expect_clean=True):
        self.stopped.add(name)
        proc = self.procs.get(name)
        if not proc or proc.poll() is not None:
            return
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            if expect_clean:
                raise Failure(f"{name} did not stop on SIGTERM")

    def cleanup(self, keep):
        for name in reversed(list(self.procs)):
            self.stop(name, expect_clean=False)
        if keep:
            for name in self.procs:
                print(f"--- {name} stderr ---\n{self.stderr_of(name)[-2000:]}")
        shutil.rmtree(self.tmp, ignore_errors=True)


class Client:
    """A client of LCDd's own protocol, which takes text as ISO 8859-1."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", int(port)), timeout=10)
        self.replies = self.sock.makefile("rb")
        if not self.send("hello").startswith(b"connect"):
            raise Failure("LCDd did not greet the client")
        for command in ("client_set -name e2e", "screen_add s", "screen_set s -priority alert"):
            self.send(command)

    def send(self, command):
        self.sock.sendall(command.encode("latin-1") + b"\n")
        while True:
            reply = self.replies.readline()
            if not reply:
                raise Failure(f"LCDd closed the connection after {command!r}")
            if not reply.startswith((b"listen", b"ignore")):
                if reply.startswith(b"huh"):
                    raise Failure(f"LCDd refused {command!r}: {reply!r}")
                return reply

    def close(self):
        self.sock.close()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def server_screen(d):
    return ("LCDproc Server" in d.text(0) and d.text(1).startswith("Clients: 0")
            and d.text(2).startswith("Screens: 0"))


def cpu_screen(d):
    return ("CPU" in d.text(0) and d.text(1).startswith("Usr") and d.text(2).startswith("Sys")
            and d.text(3).startswith("0%") and d.text(3).endswith("100%"))


def memory_screen(d):
    return "MEM" in d.text(0) and "SWAP" in d.text(0) and "Totl" in d.text(1)


def bar_drawn(d, y):
    cells = d.user_glyph_cells(y)
    if not cells or not any(d.cgram[(d.rows[y][x] & 7) * 8:][:8] for x in cells):
        return False
    for x in cells:
        d.check_drawn_from_cgram(x, y)
    return True


def shows_text(y, codes):
    return lambda d: d.rows[y].startswith(codes)


def full_cell(d, x, y):
    return all(d.lit(x, y, column, row) for row in range(d.dot_rows) for column in range(5))


def check_text_and_bar(run, port, text, codes, glyphs, what, rom, first_row):
    """\a text on the first row and a two-cell vertical bar in the last column."""
    client = Client(port)
    client.send("widget_add s t string")
    client.send("widget_set s t 1 1 {%s}" % text)
    client.send("widget_add s v vbar")
    client.send("widget_set s v 20 4 16")
    d = run.wait_for(what, 20, lambda d: shows_text(0, codes)(d) and full_cell(d, 19, 2))
    d.check_glyphs(0, glyphs)
    if not (full_cell(d, 19, 3) and full_cell(d, 19, 2)):
        raise Failure("the vertical bar does not fill all 8 rows of its cells")
    run.check_web_view(rom, first_row)
    client.close()


def main():
    app, conf = sys.argv[1:3]
    headless = "--headless" in sys.argv[3:]
    http = "--http" in sys.argv[3:]
    for tool in ("LCDd", "lcdproc") + (() if headless else ("Xvfb",)):
        if not shutil.which(tool):
            print(f"{tool} is missing: setup.sh installs lcdproc, lcdproc-extra-drivers and xvfb")
            return 1
    run = Run(app, conf, headless, http)
    ok = False
    try:
        display = run.start_x()
        run.start_app(display)
        port = str(free_port())
        run.start_lcdd(conf, port)
        d = run.wait_for("LCDd's server screen", 20, server_screen)
        # The heartbeat in the corner and the full blocks before the title are CGRAM characters.
        if not d.user_glyph_cells(0):
            raise Failure("the server screen shows no CGRAM character")
        for x in d.user_glyph_cells(0):
            d.check_drawn_from_cgram(x, 0)

        # One client per screen, since lcdproc keeps a busy CPU's screen in front of the rest.
        run.start("lcdproc M", ["lcdproc", "-f", "-c", run.client_config("Memory"),
                                "-s", "127.0.0.1", "-p", port], stdout=subprocess.DEVNULL)
        run.wait_for("lcdproc's memory screen", 20, memory_screen)
        run.check_web_view("A00")
        run.stop("lcdproc M")

        # A busy core so that the CPU bar has something to show.
        run.start("busy loop", [sys.executable, "-c", BUSY_LOOP])
        run.start("lcdproc C", ["lcdproc", "-f", "-c", run.client_config("CPU"),
                                  "-s", "127.0.0.1", "-p", port], stdout=subprocess.DEVNULL)
        run.wait_for("lcdproc's CPU screen with its bar in CGRAM", 20,
                     lambda d: cpu_screen(d) and bar_drawn(d, 3))
        run.stop("lcdproc C")
        run.stop("busy loop")
        run.wait_for("LCDd's server screen once the client left", 20, server_screen)

        check_text_and_bar(run, port, "Müller 21°C µ", b"M\xf5ller 21\xdfC \xe4", A00_GLYPHS,
                           "accented text and a bar through hd44780_default on A00",
                           "A00", "Müller 21")

        # LCDd goes; the display stays, ready for the next one. (LCDd's goodbye screen is not
        # checked: its SIGTERM handler may cut into a request in flight and then give up.)
        run.stop("LCDd")
        run.wait_for("the display alive after LCDd left", 10,
                     lambda d: "client left" in run.stderr_of("dotrel-lcd"))
        run.stop("dotrel-lcd")
        if run.procs["dotrel-lcd"].returncode != 0:
            raise Failure(f"dotrel-lcd exited with {run.procs['dotrel-lcd'].returncode}")

        # The European ROM, and LCDd's map for it.
        run.start_app(display, "--rom", "A02")
        run.start_lcdd(run.conf_with("hd44780_euro"), port)
        run.wait_for("LCDd's server screen on A02", 20, server_screen)
        check_text_and_bar(run, port, "ÀÉÑ Øß", b"\xc0\xc9\xd1 \xd8\xdf", A02_GLYPHS,
                           "accented text and a bar through hd44780_euro on A02", "A02", "ÀÉÑ ")

        # A WS0010 OLED takes LCDd's HD44780 instructions as they are (once, headless).
        if headless:
            run.stop("LCDd")
            run.stop("dotrel-lcd")
            Dump.fore = OLED_FORE
            run.start_app(display, "--controller", "ws0010")
            run.start_lcdd(conf, port)
            run.wait_for("LCDd's server screen on a WS0010", 20, server_screen)
            # It draws from its font table FT00, whose M and mu are A00's; its u umlaut is not.
            ft00_glyphs = {code: A00_GLYPHS[code] for code in (0x4D, 0xE4)}
            check_text_and_bar(run, port, "Müller 21°C µ", b"M\xf5ller 21\xdfC \xe4", ft00_glyphs,
                               "accented text and a bar on a WS0010", "ws0010-ft00", "Müller 21")
        ok = True
    except Failure as failure:
        print(f"FAIL: {failure}")
    finally:
        run.cleanup(keep=not ok)
    print("PASS" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
