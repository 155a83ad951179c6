#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Serial lines end to end: dotrel-lcd in an X server, or headless with none, behind a
pseudo-terminal, driven by Debian's unmodified LCDd (MtxOrb or lcterm driver) or lcd4linux
(MatrixOrbital or LCDTerm driver), each showing a known screen: a line of text, a bar, a heart from CGRAM. The display is read back
through dotrel-lcd's SIGUSR1 dump.

usage: serial_e2e.py DOTREL_LCD LCDD_CONF SCENARIO [--record FILE] [--picture FILE] [--headless]
    LCDD_CONF: the build's LCDd.conf, for where LCDd's drivers are
    SCENARIO: one of SCENARIOS below, such as lcdd-mtxorb or lcd4linux-crystalfontz
    --record FILE: also write what the client sent on the line to FILE, as a seed for the fuzz
        targets (tools/record-serial-corpus.sh records every scenario)
    --picture FILE: also copy the picture of the known screen, as dumped (PPM), to FILE
        (tools/protocol-pictures.sh makes the pictures of docs/dotrel-lcd.md so)
    --headless: dotrel-lcd --headless, in a user's fresh environment with no X server at all
"""
import os
import select
import shutil
import socket
import subprocess
import sys
import threading
import time
import tty

from lcdproc_e2e import Failure, Run, check_no_window_system, free_port

TEXT = "Dotrel serial"

# Each scenario: the client, dotrel-lcd's --protocol and --size, and the client's driver with
# the lines its section needs. Two-row modules show the heart at the end of the text's row.
SCENARIOS = {
    "lcdd-mtxorb": ("lcdd", "matrixorbital", "20x4", "MtxOrb",
                    # An LK204-25 is an LCD with keypad, "lkd" as the driver's docs name it. The
                    # contrast is the module's default, 128 of 255, so that lit dots keep the
                    # display's own colour.
                    "Type=lkd\nContrast=502\n"),
    "lcdd-lcterm": ("lcdd", "lcdterm", "20x4", "lcterm", ""),
    "lcdd-cfontzpacket633": ("lcdd", "crystalfontz-packet", "16x2", "CFontzPacket", "Model=633\n"),
    "lcdd-cfontzpacket635": ("lcdd", "crystalfontz-packet", "20x4", "CFontzPacket", "Model=635\n"),
    "lcdd-cfontz632": ("lcdd", "crystalfontz", "16x2", "CFontz", "NewFirmware=yes\n"),
    "lcdd-cfontz634": ("lcdd", "crystalfontz", "20x4", "CFontz", ""),
    "lcd4linux-matrixorbital": ("lcd4linux", "matrixorbital", "20x4",
                                "Driver 'MatrixOrbital'\n    Model 'LK204-25'\n", ""),
    # 40 x 4: a controller for each half of the rows, the heart on the lower one's.
    "lcdd-mtxorb404": ("lcdd", "matrixorbital", "40x4", "MtxOrb", "Type=lkd\nContrast=502\n"),
    "lcd4linux-matrixorbital404": ("lcd4linux", "matrixorbital", "40x4",
                                   "Driver 'MatrixOrbital'\n    Model 'LK404-55'\n", ""),
    "lcd4linux-pertelian": ("lcd4linux", "hd44780-pertelian", "20x4",
                            "Driver 'Pertelian'\n    Size '20x4'\n", ""),
    "lcd4linux-lcdterm": ("lcd4linux", "lcdterm", "20x4",
                          "Driver 'LCDTerm'\n    Size '20x4'\n", ""),
    "lcd4linux-crystalfontz633": ("lcd4linux", "crystalfontz-packet", "16x2",
                                  "Driver 'Crystalfontz'\n    Model '633'\n", ""),
    "lcd4linux-crystalfontz634": ("lcd4linux", "crystalfontz", "20x4",
                                  "Driver 'Crystalfontz'\n    Model '634'\n", ""),
}
# LCDd's hd44780 driver on each serial adapter; none of them needs a modem-control line.
for adapter in ("picanlcd", "lcdserializer", "los-panel", "vdr-lcd", "vdr-wakeup", "pertelian",
                "ezio"):
    extra = {"los-panel": "Backlight=yes\n", "vdr-wakeup": "Backlight=yes\n",
             "pertelian": "Backlight=yes\n", "ezio": "Keypad=yes\n"}.get(adapter, "")
    SCENARIOS[f"lcdd-hd44780-{adapter}"] = ("lcdd", f"hd44780-{adapter}", "20x4", "hd44780",
                                           f"ConnectionType={adapter}\n{extra}")
LCD4LINUX_SCREEN = """
Widget Greeting {
    class 'Text'
    expression '%s'
    width 13
    align 'L'
    update 100
}
Widget Half {
    class 'Bar'
    expression 55
    min 0
    max 100
    length 10
    direction 'E'
    update 100
}
Widget Heart {
    class 'Icon'
    speed 0
    Bitmap {
        Row1 '.....'
        Row2 '.*.*.'
        Row3 '*****'
        Row4 '*****'
        Row5 '.***.'
        Row6 '.***.'
        Row7 '..*..'
        Row8 '.....'
    }
}
Layout Known {
    Row1 {
        Col1 'Greeting'
    }
    Row2 {
        Col1 'Half'
    }
    Row%d {
        Col%d 'Heart'
    }
}
Display 'Line'
Layout 'Known'
"""


def heart_cell(size):
    """Where the heart goes: the third row, or the end of the text's row on a two-row module."""
    return (0, 2) if size.endswith("x4") else (15, 0)


def write_all(fd, data):
    while data:
        data = data[os.write(fd, data):]


class LineRecorder:
    """A line of its own between the client and dotrel-lcd that passes bytes both ways and keeps
    what the client sent, read by read, for the fuzz targets' seeds (format: fuzz/serialfuzz.h)."""
    LIMIT = 4096  # seeds stay small; the start of a session holds the set-up and the screens

    def __init__(self, link, module_link, module=0):
        self.module_choice = module
        self.master, self.slave = os.openpty()
        # Raw from the start, as dotrel-lcd's own line is; holding the slave keeps the line up.
        tty.setraw(self.slave)
        os.symlink(os.ttyname(self.slave), link)
        self.link = link
        self.module = os.open(module_link, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.module)
        self.reads = []
        self.wake = os.pipe()
        self.thread = threading.Thread(target=self.pass_bytes, daemon=True)
        self.thread.start()

    def pass_bytes(self):
        while True:
            ready = select.select([self.master, self.module, self.wake[0]], [], [])[0]
            if self.wake[0] in ready:
                return
            if self.master in ready:
                chunk = os.read(self.master, 4096)
                self.reads.append(chunk)
                write_all(self.module, chunk)
            if self.module in ready:
                write_all(self.master, os.read(self.module, 4096))

    def stop(self):
        os.write(self.wake[1], b"x")
        self.thread.join()
        for fd in (self.master, self.slave, self.module) + self.wake:
            os.close(fd)
        os.remove(self.link)

    def save(self, path):
        """The bytes, then the length of each read less one from the last read back, then the
        module: its choice, 0 for a 20 x 4 with the A00 ROM (see fuzz/serialfuzz.h)."""
        line = b""
        lengths = []
        for chunk in self.reads:
            chunk = chunk[:self.LIMIT - len(line)]
            for start in range(0, len(chunk), 256):
                piece = chunk[start:start + 256]
                line += piece
                lengths.append(len(piece) - 1)
        with open(path, "wb") as f:
            f.write(line + bytes(reversed(lengths)) + bytes([self.module_choice]))
        print(f"ok: recorded {len(line)} bytes in {len(lengths)} reads to {path}")


class SerialRun(Run):
    def __init__(self, app, protocol, size, record=None, headless=False):
        super().__init__(app, None, headless)
        self.protocol = protocol
        self.size = size
        self.link = os.path.join(self.tmp, "lcd")
        # Recording, the client's line is the recorder's and dotrel-lcd's is behind it.
        self.record = record
        self.module_link = self.link + "-module" if record else self.link
        self.recorder = None

    def start_app(self, display):
        app = self.start("dotrel-lcd", [self.app, "--size", self.size, "--serial", self.module_link,
                                        "--protocol", self.protocol, "--dump", self.dump_path,
                                        *self.app_options()],
                         env=self.app_env(display), stdout=subprocess.PIPE)
        if not select.select([app.stdout], [], [], 15)[0] or b"serial line" not in app.stdout.readline():
            raise Failure("dotrel-lcd did not open its serial line")
        if self.headless:
            check_no_window_system(app)
        if not os.path.islink(self.module_link) or not os.path.exists(self.module_link):
            raise Failure(f"{self.module_link} does not lead to a terminal")
        # The module is up once it answers a dump; only then may clients time its answers.
        self.dump()
        if self.record:
            # The fuzz targets' module for a 40 x 4 is the sixth of their sizes.
            self.recorder = LineRecorder(self.link, self.module_link,
                                         5 if self.size == "40x4" else 0)

    def stop_recording(self):
        if self.recorder:
            self.recorder.stop()
            self.recorder.save(self.record)
            self.recorder = None

    def write(self, name, text, mode=0o600):
        path = os.path.join(self.tmp, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, mode)
        return path


def lcdd_config(run, driver, extra, port, driver_path):
    section = f"[{driver}]\nDevice={run.link}\nSize={run.size}\n{extra}"
    return run.write("LCDd.conf", f"""[server]
DriverPath={driver_path}
Driver={driver}
Bind=127.0.0.1
Port={port}
ReportLevel=4
ReportToSyslog=no
WaitTime=4
ServerScreen=no
Heartbeat=off
{section}""", 0o644)


def driver_path(build_conf):
    with open(build_conf) as f:
        for line in f:
            if line.startswith("DriverPath="):
                return line.strip().partition("=")[2]
    raise Failure(f"{build_conf} names no DriverPath")


def lcdproc_client(port, heart):
    """A screen of text, a bar of five and a half cells and a heart, over LCDd's own protocol."""
    deadline = time.monotonic() + 15
    while True:
        try:
            client = socket.create_connection(("127.0.0.1", port), timeout=5)
            break
        except OSError:
            if time.monotonic() > deadline:
                raise Failure("LCDd did not take clients")
            time.sleep(0.1)
    client.sendall(b"hello\n")
    if b"connect" not in client.recv(4096):
        raise Failure("LCDd did not greet")
    for command in ("screen_add known", "screen_set known -priority foreground -heartbeat off",
                    "widget_add known text string", f"widget_set known text 1 1 {{{TEXT}}}",
                    "widget_add known bar hbar", "widget_set known bar 1 2 28",
                    "widget_add known heart icon", f"widget_set known heart {heart[0] + 1} {heart[1] + 1} HEART_FILLED"):
        client.sendall(command.encode() + b"\n")
    return client


def columns_lit(pattern):
    bits = 0
    for row in pattern:
        bits |= row & 0x1F
    return bits


def known_screen(heart_at, full_block=0xFF):
    def check(d):
        if not d.text(0).startswith(TEXT):
            return False
        # The bar: whole cells, as ROM's full block or a pattern full down to at least the row
        # above the cursor's (five of them, or four where the client takes cells six dots wide),
        # then part of one from the left, in CGRAM. LCDd sends the CFA-635's full block as 0xD6,
        # where that module's own ROM has it.
        bar = d.rows[1]
        whole = 0
        while bar[whole] in (0xFF, full_block) or (
                bar[whole] < 8 and d.cgram[bar[whole] * 8:][:7] == b"\x1f" * 7):
            whole += 1
        if whole not in (4, 5):
            return False
        if bar[whole] >= 8 or columns_lit(d.cgram[bar[whole] * 8:][:8]) not in (0x10, 0x18, 0x1C, 0x1E):
            return False
        x, y = heart_at
        heart = d.rows[y][x]
        if heart >= 8 or columns_lit(d.cgram_of(y)[heart * 8:][:8]) == 0:
            return False
        d.check_drawn_from_cgram(whole, 1)
        d.check_drawn_from_cgram(x, y)
        return True
    return check


def refuses_a_file(app, tmp):
    """A file that is not a symbolic link is not replaced."""
    path = os.path.join(tmp, "not-a-link")
    with open(path, "w") as f:
        f.write("keep me")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    result = subprocess.run([app, "--serial", path], env=env, capture_output=True, timeout=15)
    if result.returncode == 0 or open(path).read() != "keep me":
        raise Failure("dotrel-lcd replaced a file that is not a symbolic link")
    print("ok: a file that is not a symbolic link is left alone")


def main():
    app, build_conf, scenario = sys.argv[1:4]
    options = sys.argv[4:]
    record = options[options.index("--record") + 1] if "--record" in options else None
    picture = options[options.index("--picture") + 1] if "--picture" in options else None
    headless = "--headless" in options
    if scenario not in SCENARIOS:
        print(f"unknown scenario {scenario}; known: {', '.join(SCENARIOS)}")
        return 2
    client, protocol, size, driver, extra = SCENARIOS[scenario]
    heart = heart_cell(size)
    tools = ("LCDd",) if client == "lcdd" else ("lcd4linux",)
    for tool in tools + (() if headless else ("Xvfb",)):
        if not shutil.which(tool):
            print(f"{tool} is missing: setup.sh installs lcdproc, lcd4linux and xvfb")
            return 1
    run = SerialRun(app, protocol, size, record, headless)
    ok = False
    try:
        if scenario == "lcdd-mtxorb":
            refuses_a_file(app, run.tmp)
        run.start_app(run.start_x())
        if client == "lcdd":
            port = free_port()
            run.start("LCDd", ["LCDd", "-f", "-c", lcdd_config(run, driver, extra, port, driver_path(build_conf)),
                               "-s", "0", "-i", "0"])
            connection = lcdproc_client(port, heart)
            full_block = 0xD6 if "Model=635" in extra else 0xFF
            run.wait_for(f"the known screen through LCDd's {driver} driver", 15,
                         known_screen(heart, full_block))
            if picture:
                shutil.copyfile(run.dump_path + ".ppm", picture)
            if driver == "MtxOrb":
                # LCDd waits half a millisecond for the module's type, less than one byte takes
                # on a real line: it may miss the answer, but must not read a wrong one.
                detected = [line for line in run.stderr_of("LCDd").splitlines()
                            if "Display detected" in line]
                model = "LK404-55" if size == "40x4" else "LK204-25"
                if detected and "Unknown model" not in detected[0] \
                        and f"Model: {model}" not in detected[0]:
                    raise Failure(f"LCDd took the module for another: {detected[0]}")
                print(f"ok: {detected[0] if detected else 'no detection reported'}")
            connection.close()
            run.stop("LCDd")
        else:
            # The drivers name the line's speed; a pseudo-terminal takes any.
            display = "Display Line {\n    %s    Port '%s'\n    Speed 19200\n    Icons 1\n}\n" % (
                driver, run.link)
            screen = LCD4LINUX_SCREEN % (TEXT, heart[1] + 1, heart[0] + 1)
            # lcd4linux reads only a configuration that its user alone may read.
            conf = run.write("lcd4linux.conf", display + screen)
            run.start("lcd4linux", ["lcd4linux", "-F", "-q", "-f", conf],
                      stdout=subprocess.DEVNULL)
            run.wait_for(f"the known screen through lcd4linux's {driver.split()[1]} driver", 15,
                         known_screen(heart))
            if picture:
                shutil.copyfile(run.dump_path + ".ppm", picture)
            run.stop("lcd4linux")

        run.stop_recording()
        run.stop("dotrel-lcd")
        if run.procs["dotrel-lcd"].returncode != 0:
            raise Failure(f"dotrel-lcd exited with {run.procs['dotrel-lcd'].returncode}")
        if os.path.lexists(run.module_link):
            raise Failure("dotrel-lcd left its link behind")
        print("ok: the link went with dotrel-lcd")
        ok = True
    except Failure as failure:
        print(f"FAIL: {failure}")
    finally:
        run.cleanup(keep=not ok)
    print("PASS" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
