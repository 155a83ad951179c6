#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Debian's unmodified programs on dotrel-lcd's emulated I2C bus: each runs as the COMMAND of
dotrel-lcd --headless --i2c-bus 1 --backpack ..., sees /dev/i2c-1 and nothing else of the module,
and the module is read back through its SIGUSR1 dump.

usage: i2c_e2e.py DOTREL_LCD CASE [ARGUMENTS...]
  i2c-tools                    i2cdetect lists both backpacks; i2cset and i2cget reach the ports;
                               an address nobody answers fails as the kernel's bus does
  refusals                     command lines that cannot be run are refused in one line, the
                               command not started
  lcdd LCDD_I2C_CONF           LCDd's hd44780 driver on ConnectionType=i2c shows its server
                               screen, then a client's text
  lcdd-vs-ethlcd LCDD_I2C_CONF LCDD_CONF
                               the same client's screens through LCDd on the I2C bus and on
                               ethlcd, read back with --http: the same /screen.txt, and the same
                               /screen.png dot for dot
  busy-flag PROGRAM            a C program of our own reads the busy flag and a character with
                               I2C_RDWR, right behind writes, with the fast path and without;
                               its short pauses skipped, and counted, or slept
  hasty-pause PROGRAM          under --strict with pauses skipped, a program that waits long
                               enough after clear display is not reported, one that waits too
                               little is; then PROGRAM tells how much was skipped
  forks                        a program's writes, its forked child's, a program's it starts and
                               those before a close reach the port before the next read
  installed BUILD PROGRAM      dotrel-lcd installed under a fresh prefix takes its fast path
  lcd4linux LCD4LINUX_CONF     lcd4linux's HD44780 driver on Bus 'i2c' shows its layout: text, a
                               bar and an icon
  luma-i2c PROGRAM             luma.lcd's hd44780 on its PCF8574 backpack interface (smbus2)
  luma-gpio PROGRAM            luma.lcd's hd44780 on bitbang_6800, with no gpio= given, under
                               dotrel-lcd --gpio: it imports RPi.GPIO as on a Pi
  (PROGRAM: luma_lcd.py, which shows text and a custom character)
"""
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

from lcdproc_e2e import ETHLCD, Client, Dump, Failure, free_port, png_pixels, user_env

PYTHON = "/usr/bin/python3"


def env():
    """A user's environment, with the administrators' programs (i2c-tools, LCDd) on the path."""
    result = user_env()
    result["PATH"] += ":/usr/sbin:/sbin"
    return result


def module(app, *backpacks, options=()):
    argv = [app, "--headless", *options, "--i2c-bus", "1"]
    for backpack in backpacks:
        argv += ["--backpack", backpack]
    return argv + ["--"]


def run(argv, status=0):
    result = subprocess.run(argv, env=env(), capture_output=True, text=True, timeout=60)
    if result.returncode != status:
        raise Failure(f"{' '.join(argv)} exited with {result.returncode}, not {status}:\n"
                      f"{result.stdout}{result.stderr}")
    return result


def i2c_tools(app):
    both = module(app, "pcf8574@0x27", "mcp23008@0x20")
    table = run(both + ["i2cdetect", "-y", "1"]).stdout
    row = next((line for line in table.splitlines() if line.startswith("20:")), "")
    if row.split()[1:] != ["20"] + ["--"] * 6 + ["27"] + ["--"] * 8:
        raise Failure(f"i2cdetect does not list 0x20 and 0x27 alone:\n{table}")
    print("ok: i2cdetect -y 1 lists 20 and 27")

    # The PCF8574's port reads back what was written while the module drives nothing; the
    # MCP23008's pins become outputs, and its GPIO register reads their latch.
    script = ("i2cset -y 1 0x27 0x55 && i2cget -y 1 0x27 && "
              "i2cset -y 1 0x20 0x00 0x00 && i2cset -y 1 0x20 0x09 0xa6 && "
              "i2cget -y 1 0x20 0x09 && i2cget -y 1 0x20 0x0a")
    lines = run(both + ["sh", "-c", script]).stdout.split()
    if lines != ["0x55", "0xa6", "0xa6"]:
        raise Failure(f"i2cset/i2cget: {lines}, not 0x55, 0xa6, 0xa6")
    print("ok: i2cset and i2cget reach the PCF8574's port and the MCP23008's registers")

    # Nobody at 0x26: the kernel's answer, and the command's status is the module's.
    failed = run(module(app, "pcf8574@0x27") + ["i2cget", "-y", "1", "0x26"], status=2)
    if "Read failed" not in failed.stderr:
        raise Failure(f"i2cget at an empty address: {failed.stderr!r}")
    probe = ("import errno, smbus2\n"
             "try:\n    smbus2.SMBus(1).write_byte(0x26, 0)\n"
             "except OSError as e:\n    raise SystemExit(errno.errorcode[e.errno])\n")
    answer = run(module(app, "pcf8574@0x27") + [PYTHON, "-c", probe], status=1)
    if answer.stderr.strip() != "EREMOTEIO":
        raise Failure(f"a write to an empty address gave {answer.stderr.strip()!r}, not EREMOTEIO")
    print("ok: an address with no device fails with EREMOTEIO; the status is the command's")


def refusals(app):
    tmp = tempfile.mkdtemp(prefix="i2c-e2e-")
    mark = os.path.join(tmp, "ran")
    wiring = "RS=7,E=8,D4=25,D5=24,D6=23,D7=18"
    cases = {
        "--i2c-bus wants a --backpack": ["--i2c-bus", "1", "--", "touch", mark],
        "--i2c-bus wants the COMMAND": ["--i2c-bus", "1", "--backpack", "pcf8574@0x27"],
        "runs only with --i2c-bus or --gpio": ["--", "touch", mark],
        "answers at 0x38-0x3f only": ["--i2c-bus", "1", "--backpack", "pcf8574a@0x27", "--",
                                      "touch", mark],
        "two backpacks at 0x27": ["--i2c-bus", "1", "--backpack", "pcf8574@0x27", "--backpack",
                                  "pcf8574@39", "--", "touch", mark],
        "80 cells at most": ["--size", "40x4", "--gpio", wiring, "--", "touch", mark],
        "exclude each other": ["--gpio", wiring, "--i2c-bus", "1", "--backpack", "pcf8574@0x27",
                               "--", "touch", mark],
        "excludes --listen": ["--listen", "127.0.0.1:0", "--gpio", wiring, "--", "touch", mark],
        "cannot run": ["--i2c-bus", "1", "--backpack", "pcf8574@0x27", "--",
                       os.path.join(tmp, "missing")],
        "--i2c-fast-path wants on or off": ["--i2c-bus", "1", "--backpack", "pcf8574@0x27",
                                            "--i2c-fast-path", "fast", "--", "touch", mark],
        "applies only to an --i2c-bus": ["--gpio", wiring, "--i2c-fast-path", "off", "--",
                                         "touch", mark],
        "--program-pauses wants skip or real": ["--i2c-bus", "1", "--backpack", "pcf8574@0x27",
                                                "--program-pauses", "none", "--", "touch", mark],
        "--program-pauses skip needs --i2c-fast-path on": [
            "--i2c-bus", "1", "--backpack", "pcf8574@0x27", "--i2c-fast-path", "off",
            "--program-pauses", "skip", "--", "touch", mark],
    }
    for words, arguments in cases.items():
        result = run([app, "--headless", *arguments], status=2)
        lines = result.stderr.splitlines()
        if len(lines) != 1 or words not in lines[0] or os.path.exists(mark):
            raise Failure(f"dotrel-lcd {' '.join(arguments)}: {result.stderr!r}, "
                          f"not one line with {words!r}")
    print(f"ok: {len(cases)} command lines refused in one line each, nothing run")


def dump_of(proc, path):
    if os.path.exists(path):
        os.remove(path)
    proc.send_signal(signal.SIGUSR1)
    deadline = time.monotonic() + 5
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            raise Failure("dotrel-lcd wrote no dump")
        time.sleep(0.02)
    return Dump(path)


def wait_for_text(proc, path, what, texts, seconds=30):
    deadline = time.monotonic() + seconds
    while True:
        if proc.poll() is not None:
            raise Failure(f"dotrel-lcd exited with {proc.returncode} while waiting for {what}")
        dump = dump_of(proc, path)
        shown = [dump.text(y) for y in range(len(dump.rows))]
        if all(any(text in row for row in shown) for text in texts):
            print(f"ok: {what}")
            for row in shown:
                print(f"    |{row}|")
            return dump
        if time.monotonic() > deadline:
            raise Failure(f"no {what} within {seconds} s; last seen:\n"
                          + "\n".join(f"    |{row}|" for row in shown))
        time.sleep(0.2)


def lcdd(app, conf):
    tmp = tempfile.mkdtemp(prefix="i2c-e2e-")
    path = os.path.join(tmp, "dump")
    pid_file = os.path.join(tmp, "pid")
    argv = module(app, "pcf8574@0x27,pins=lcdd",
                  options=["--strict", "--dump", path, "--pid-file", pid_file])
    log = open(os.path.join(tmp, "dotrel-lcd.log"), "w")
    proc = subprocess.Popen(argv + ["LCDd", "-f", "-c", conf], env=env(), stdout=log,
                            stderr=log)
    try:
        # Its signals are caught once the pid file is there.
        deadline = time.monotonic() + 20
        while not os.path.exists(pid_file) and proc.poll() is None:
            if time.monotonic() > deadline:
                raise Failure("dotrel-lcd wrote no pid file")
            time.sleep(0.05)
        wait_for_text(proc, path, "LCDd's server screen", ["LCDproc Server", "Clients: 0"])
        with socket.create_connection(("127.0.0.1", 13666), timeout=10) as client:
            for line in ("hello", "client_set -name i2c", "screen_add s",
                         "screen_set s -priority foreground -heartbeat off",
                         "widget_add s w string", "widget_set s w 3 2 {over the I2C bus}"):
                client.sendall(line.encode() + b"\n")
            dump = wait_for_text(proc, path, "a client's screen", ["over the I2C bus"])
            if dump.text(1) != "  over the I2C bus  ":
                raise Failure(f"the client's text is not at column 3 of row 2: {dump.text(1)!r}")
    finally:
        proc.terminate()
        status = proc.wait(timeout=30)
        log.close()
    with open(os.path.join(tmp, "dotrel-lcd.log"), errors="replace") as f:
        output = f.read()
    if "CRITICAL" in output or "WARNING" in output:
        raise Failure(f"umockdev complained:\n{output}")
    if status != 0:
        raise Failure(f"dotrel-lcd ended with {status} once asked to")
    print("ok: dotrel-lcd ends LCDd when asked to, and umockdev has nothing to complain of")
    # LCDd waits 15 ms after power-on, the datasheet's figure at 4.5 V; the chip judges by the
    # 40 ms it gives at 2.7 V. Its sleeps after each byte, skipped, are reported nowhere.
    reported = [line for line in output.splitlines() if "strict:" in line]
    if [line for line in reported if "reset step 1 came" not in line] or len(reported) != 1:
        raise Failure("--strict reported more than LCDd's 15 ms wait after power-on:\n"
                      + "\n".join(reported))
    print("ok: under --strict, with its pauses skipped, LCDd is reported for its 15 ms power-on "
          "wait alone")


# Screens of a client of our own, the same on both modules: text, a title, bars and big digits,
# most of them drawn from the CGRAM that LCDd fills. Each with text that shows it is up.
SCREENS = [
    ("text and a horizontal bar",
     ["widget_add s t title", "widget_set s t {Dotrel}",
      "widget_add s a string", "widget_set s a 1 2 {over I2C, ethlcd}",
      "widget_add s h hbar", "widget_set s h 1 3 53",
      "widget_add s b string", "widget_set s b 1 4 {0123456789 ABC xyz}"],
     "0123456789 ABC xyz"),
    ("vertical bars",
     ["widget_del s t", "widget_del s a", "widget_del s h", "widget_del s b",
      "widget_add s l string", "widget_set s l 1 1 {bars}",
      *(f"widget_add s v{i} vbar" for i in range(6)),
      *(f"widget_set s v{i} {10 + 2 * i} 4 {5 + 5 * i}" for i in range(6))],
     "bars"),
    ("big digits",
     ["widget_del s l", *(f"widget_del s v{i}" for i in range(6)),
      *(f"widget_add s n{i} num" for i in range(3)),
      *(f"widget_set s n{i} {1 + 4 * i} {7 - 2 * i}" for i in range(3)),
      "widget_add s c string", "widget_set s c 15 2 {digits}"],
     "digits"),
]


def web_port(text):
    match = re.search(r"web view on http://127\.0\.0\.1:(\d+)/", text)
    return int(match.group(1)) if match else None


def fetch(port, path):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=10) as r:
        return r.read()


def settled(port, want, seconds=20):
    """/screen.txt and /screen.png once they show \a want and two looks in a row agree."""
    deadline = time.monotonic() + seconds
    last = None
    while time.monotonic() < deadline:
        look = (fetch(port, "/screen.txt").decode("utf-8"), fetch(port, "/screen.png"))
        if look == last and want in look[0]:
            return look[0], png_pixels(look[1])
        last = look
        time.sleep(0.3)
    raise Failure(f"the screen never held still with {want!r}; last seen:\n{last and last[0]}")


def lcdd_vs_ethlcd(app, i2c_conf, ethlcd_conf):
    tmp = tempfile.mkdtemp(prefix="i2c-e2e-")
    procs = []

    def start(name, argv):
        log = open(os.path.join(tmp, name + ".log"), "w")
        procs.append(subprocess.Popen(argv, env=env(), stdout=log, stderr=log))
        return os.path.join(tmp, name + ".log")

    def wait_port(log, what):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            with open(log, errors="replace") as f:
                port = web_port(f.read())
            if port:
                return port
            time.sleep(0.05)
        raise Failure(f"{what} told no web view")

    lcdd = ["-s", "0", "-w", "2", "-i", "0"]
    ports = {"ethlcd": free_port(), "i2c": free_port()}
    try:
        ethlcd_log = start("ethlcd", [app, "--headless", "--size", "20x4", "--http", "0",
                                      "--listen", "%s:%d" % ETHLCD])
        web = {"ethlcd": wait_port(ethlcd_log, "the ethlcd module")}
        start("LCDd-ethlcd", ["LCDd", "-f", "-c", ethlcd_conf, "-p", str(ports["ethlcd"]), *lcdd])
        i2c_log = start("i2c", module(app, "pcf8574@0x27,pins=lcdd", options=["--http", "0"])
                        + ["LCDd", "-f", "-c", i2c_conf, "-p", str(ports["i2c"]), *lcdd])
        web["i2c"] = wait_port(i2c_log, "the I2C module")
        clients = {}
        for kind, port in ports.items():
            deadline = time.monotonic() + 20
            while kind not in clients:
                try:
                    clients[kind] = Client(port)
                except OSError:
                    if time.monotonic() > deadline:
                        raise Failure(f"LCDd on {kind} took no client")
                    time.sleep(0.1)
            clients[kind].send("screen_set s -heartbeat off -backlight on")
        for what, commands, want in SCREENS:
            looks = {}
            for kind, client in clients.items():
                for command in commands:
                    client.send(command)
            for kind in clients:
                looks[kind] = settled(web[kind], want)
            (text, (width, height, pixels)), (text2, (width2, height2, pixels2)) = \
                looks["i2c"], looks["ethlcd"]
            if text != text2:
                raise Failure(f"{what}: /screen.txt differs:\n{text}\nagainst ethlcd's\n{text2}")
            if (width, height) != (width2, height2) or pixels != pixels2:
                differ = sum(a != b for a, b in zip(pixels, pixels2))
                raise Failure(f"{what}: /screen.png differs from ethlcd's in {differ} bytes")
            print(f"ok: {what}, the same text and {width}x{height} picture on I2C and ethlcd")
            for row in text.rstrip("\n").split("\n"):
                print(f"    |{row}|")
        for client in clients.values():
            client.close()
    finally:
        for proc in reversed(procs):
            proc.terminate()
            proc.wait(timeout=30)


def busy_flag(app, program):
    """The busy flag and a character read right behind writes, through the fast path, through
    umockdev alone, and with the preload library but not the ring's variable: the same answers,
    and the calls that only write took the ring when there was one."""
    ways = {"--i2c-fast-path on": (["--i2c-fast-path", "on"], []),
            "--i2c-fast-path off": (["--i2c-fast-path", "off"], []),
            "the ring's variable dropped": ([], ["env", "-u", "DOTREL_I2C_FAST_PATH"])}
    for way, (options, before) in ways.items():
        result = run(module(app, "pcf8574@0x27", options=["--strict", *options])
                     + before + [program, "1", "0x27"])
        lines = result.stdout.splitlines()
        match = re.fullmatch(r"fast path: (\d+) transfers, 0 refused, (\d+) us of pauses "
                             r"skipped", lines[-1])
        taken = bool(match and int(match.group(1)) > 0)
        if taken != (way == "--i2c-fast-path on") or \
                (not taken and lines[-1] != "fast path: none"):
            raise Failure(f"{way}: {lines[-1]!r}")
        # Its pauses of 2 ms and less, 150 + 150 + 4 x 100 + 2000 us; its 50 and 4.5 ms slept.
        if taken and int(match.group(2)) != 2700:
            raise Failure(f"{way}: {match.group(2)} us skipped, not 2700")
        if "strict:" in result.stderr:
            raise Failure(f"{way}: --strict reported:\n{result.stderr}")
        for line in lines:
            print(f"ok: {way}: {line}")
    real = run(module(app, "pcf8574@0x27", options=["--strict", "--program-pauses", "real"])
               + [program, "1", "0x27"]).stdout.splitlines()[-1]
    if not real.endswith(", 0 us of pauses skipped"):
        raise Failure(f"--program-pauses real: {real!r}")
    print(f"ok: --program-pauses real: {real}")


# Run under the module with --strict: the datasheet's reset and set-up through the PCF8574
# (P0 RS, P2 E, P3 backlight, P4-P7 D4-D7), one write() a port byte, each step's pause a
# time.sleep(); then a clear display, the pause given, and a character.
HASTY = """
import fcntl, os, sys, time
fd = os.open('/dev/i2c-1', os.O_RDWR)
fcntl.ioctl(fd, 0x0703, 0x27)  # I2C_SLAVE
def nibble(value, rs):
    os.write(fd, bytes([value << 4 | rs | 0x0c]))
    os.write(fd, bytes([value << 4 | rs | 0x08]))
def byte(value, rs=0):
    nibble(value >> 4, rs)
    nibble(value & 15, rs)
time.sleep(0.05)
for value, pause in ((3, 0.0045), (3, 0.00015), (3, 0.00015), (2, 0.0001)):
    nibble(value, 0)
    time.sleep(pause)
for value in (0x28, 0x0c, 0x06):
    byte(value)
    time.sleep(0.0001)
byte(0x01)
time.sleep(float(sys.argv[1]))
byte(0x44, 1)
"""


def hasty_pause(app, program):
    cases = {"2 ms after clear display, its 1.52 ms passed": (2000, False),
             "0.2 ms after clear display, the chip still busy": (200, True)}
    busy = "data 0x44: written while busy"
    for what, (pause, hasty) in cases.items():
        script = '"$0" -c "$1" "$2" && "$3" skipped'
        result = run(module(app, "pcf8574@0x27", options=["--strict"])
                     + ["sh", "-c", script, PYTHON, HASTY, str(pause / 1e6), program])
        reported = [line for line in result.stderr.splitlines() if "strict:" in line]
        if [line.split(", ", 1)[1][:len(busy)] for line in reported] != ([busy] if hasty else []):
            raise Failure(f"{what}: --strict reported {reported}")
        # The pauses of up to 2 ms, 700 us and the one after clear display, skipped; the
        # 50 and 4.5 ms slept. time.sleep() waits for a deadline, some of it gone by then.
        skipped = int(result.stdout.split()[-1])
        if not (700 + pause) / 2 < skipped <= 700 + pause:
            raise Failure(f"{what}: {skipped} us skipped, not {700 + pause}")
        print(f"ok: {what}, {skipped} us skipped: "
              f"{reported[0] if reported else 'nothing reported'}")


# Run under the module: writes to the PCF8574's port (never its E pin, so the chip sees
# nothing) from the program, a child it forks and a program it starts, each read back after;
# then half a megabyte, the fast path's ring filled twice over, read at once; then the port
# read by a fresh open after a close. Prints what each read saw.
FORKS = """
import fcntl, os, subprocess, sys
def bus():
    fd = os.open('/dev/i2c-1', os.O_RDWR)
    fcntl.ioctl(fd, 0x0703, 0x27)  # I2C_SLAVE
    return fd
fd = bus()
os.write(fd, b'\\x11')
seen = [os.read(fd, 1).hex()]
child = os.fork()
if child == 0:
    os.write(fd, b'\\x22')
    os._exit(0)
os.waitpid(child, 0)
seen.append(os.read(fd, 1).hex())
copy = os.dup(fd)
os.close(fd)
os.close(copy)
fd = bus()
subprocess.run([sys.executable, '-c', "import fcntl, os; fd = os.open('/dev/i2c-1', os.O_RDWR); "
                "fcntl.ioctl(fd, 0x0703, 0x27); os.write(fd, b'\\x33'); os.close(fd)"], check=True)
seen.append(os.read(fd, 1).hex())
for _ in range(64):
    os.write(fd, b'\\x11' * 8192)
for value in (0x40, 0x41, 0x42):
    os.write(fd, bytes([value]))
seen.append(os.read(fd, 1).hex())
os.write(fd, b'\\x44')
os.close(fd)
fd = bus()
seen.append(os.read(fd, 1).hex())
print(' '.join(seen))
"""


def forks(app):
    for fast_path in ("on", "off"):
        seen = run(module(app, "pcf8574@0x27", options=["--i2c-fast-path", fast_path])
                   + [PYTHON, "-c", FORKS]).stdout.strip()
        if seen != "11 22 33 42 44":
            raise Failure(f"--i2c-fast-path {fast_path}: the port read {seen}, not "
                          "11 22 33 42 44")
    print("ok: writes from the program, its forked child, a program it started and before a "
          "close each reach the port before the next read, with the fast path and without, "
          "whatever the ring holds")


def installed(app, build, program):
    """dotrel-lcd installed under a fresh prefix finds its preload library there."""
    prefix = tempfile.mkdtemp(prefix="i2c-e2e-")
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                   stdout=subprocess.DEVNULL)
    app = os.path.join(prefix, "bin", "dotrel-lcd")
    lines = run(module(app, "pcf8574@0x27", options=["--strict"]) + [program, "1", "0x27"]
                ).stdout.splitlines()
    match = re.fullmatch(r"fast path: (\d+) transfers, 0 refused, 2700 us of pauses skipped",
                         lines[-1])
    if not match or int(match.group(1)) == 0:
        raise Failure(f"the installed dotrel-lcd: {lines}")
    print(f"ok: the installed dotrel-lcd takes its fast path: {lines[-1]}")


def lcd4linux(app, conf):
    tmp = tempfile.mkdtemp(prefix="i2c-e2e-")
    path = os.path.join(tmp, "dump")
    pid_file = os.path.join(tmp, "pid")
    argv = module(app, "pcf8574@0x27,pins=lcdd", options=["--dump", path, "--pid-file", pid_file])
    proc = subprocess.Popen(argv + ["lcd4linux", "-F", "-q", "-f", conf, "-c", "Display='I2C'"],
                            env=env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 20
        while not os.path.exists(pid_file) and proc.poll() is None:
            if time.monotonic() > deadline:
                raise Failure("dotrel-lcd wrote no pid file")
            time.sleep(0.05)
        deadline = time.monotonic() + 30
        while True:
            dump = wait_for_text(proc, path, "lcd4linux's layout", ["lcd4linux on Dotrel", "CPU "])
            # The bar and the heart are characters of its own making.
            bar = [code for code in dump.rows[1][8:] if code < 8]
            if bar and dump.rows[0][19] < 8:
                break
            if time.monotonic() > deadline:
                raise Failure("no bar or icon from CGRAM in lcd4linux's layout")
            time.sleep(0.5)
        for x in range(8, 20):
            if dump.rows[1][x] < 8:
                dump.check_drawn_from_cgram(x, 1)
        print("ok: lcd4linux's bar and icon are drawn from the CGRAM it wrote")
    finally:
        proc.terminate()
        proc.wait(timeout=30)


def luma(app, program, kind):
    tmp = tempfile.mkdtemp(prefix="i2c-e2e-")
    path = os.path.join(tmp, "dump")
    wiring = (["--gpio", "RS=7,E=8,D4=25,D5=24,D6=23,D7=18"] if kind == "gpio"
              else ["--i2c-bus", "1", "--backpack", "pcf8574@0x27"])
    run([app, "--headless", "--dump", path, *wiring, "--", PYTHON, program, kind, path])
    dump = Dump(path)
    if dump.text(0).rstrip() != f"luma.lcd {kind}":
        raise Failure(f"row 0 shows {dump.text(0)!r}")
    code = dump.rows[3][0]
    diagonal = bytes([0x10, 0x08, 0x04, 0x02, 0x01, 0, 0, 0])
    if code >= 8 or dump.cgram[code * 8:code * 8 + 8] != diagonal:
        raise Failure(f"the mark is code {code:#x}, not the custom character luma made")
    dump.check_drawn_from_cgram(0, 3)
    print(f"ok: luma.lcd over {kind} shows its text and its custom character, dot for dot")


def main():
    app, case, arguments = sys.argv[1], sys.argv[2], sys.argv[3:]
    cases = {"i2c-tools": i2c_tools, "lcdd": lcdd, "lcdd-vs-ethlcd": lcdd_vs_ethlcd,
             "busy-flag": busy_flag, "hasty-pause": hasty_pause, "forks": forks,
             "installed": installed, "lcd4linux": lcd4linux, "refusals": refusals,
             "luma-i2c": lambda app, program: luma(app, program, "i2c"),
             "luma-gpio": lambda app, program: luma(app, program, "gpio")}
    try:
        cases[case](app, *arguments)
    except Failure as failure:
        print(f"FAIL: {failure}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
