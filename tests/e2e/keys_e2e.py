#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The module's keypad end to end: dotrel-lcd in an X server driven by Debian's unmodified LCDd, its
keys pressed with xdotool on the window and through --keys (a FIFO). Escape opens LCDd's menu,
Down and Enter move through it, Escape leaves it; lcdexec runs a command from its menu. The
screen is read back through dotrel-lcd's SIGUSR1 dump after each step.

usage: keys_e2e.py DOTREL_LCD LCDD_CONF SCENARIO [--headless]
    SCENARIO: mtxorb (MtxOrb driver on the serial line), lcdexec (the same, with lcdexec's menu),
        cfontzpacket633 (CFontzPacket driver, a CFA-633 on the serial line) or ethlcd (hd44780
        driver on ethlcd, Keypad=yes)
    --headless: dotrel-lcd --headless with no X server at all; every key comes through --keys
"""
import os
import select
import shutil
import subprocess
import sys
import time

from lcdproc_e2e import ETHLCD, Failure, Run, check_no_window_system, free_port
from serial_e2e import driver_path

MENU_KEYS = "[menu]\nMenuKey=Escape\nEnterKey=Enter\nUpKey=Up\nDownKey=Down\n"
# The letters of both drivers (A-F) name the same six keys.
MTXORB_KEYS = "".join(f"KeyMap_{letter}={key}\n" for letter, key in
                      zip("ABCDEF", ("Left", "Right", "Up", "Down", "Enter", "Escape")))
ETHLCD_KEYS = "".join(f"KeyMatrix_{place}={key}\n" for place, key in
                      (("4_1", "Left"), ("4_2", "Right"), ("4_3", "Up"), ("4_4", "Down"),
                       ("5_1", "Enter"), ("5_2", "Escape")))
TITLE = "LCDproc Menu"
# The CFontzPacket driver names the keys itself (Up, Down, Left, Right, Enter, Escape): only the
# menu's keys are set.
CFONTZPACKET = """Driver=CFontzPacket
{menu}[CFontzPacket]
Device={link}
Model=633
Size=16x2
"""


class KeysRun(Run):
    def __init__(self, app, conf, scenario, headless=False):
        super().__init__(app, conf, headless)
        self.scenario = scenario
        self.fifo = os.path.join(self.tmp, "keys")
        os.mkfifo(self.fifo)
        self.link = os.path.join(self.tmp, "lcd")
        self.display = None

    def start_lcd(self):
        self.display = self.start_x()
        if self.scenario == "ethlcd":
            where = ["--listen", "%s:%d" % ETHLCD, "--size", "20x4"]
        elif self.scenario == "cfontzpacket633":
            where = ["--serial", self.link, "--protocol", "crystalfontz-packet", "--size", "16x2"]
        else:
            where = ["--serial", self.link, "--size", "20x4"]
        app = self.start("dotrel-lcd", [self.app, *where, "--dump",
                                        self.dump_path, "--keys", self.fifo,
                                        *self.app_options()],
                         env=self.app_env(self.display), stdout=subprocess.PIPE)
        if not select.select([app.stdout], [], [], 15)[0] or not app.stdout.readline():
            raise Failure("dotrel-lcd did not start")
        if self.headless:
            check_no_window_system(app)
        self.dump()

    def lcdd_conf(self, port):
        path = os.path.join(self.tmp, "LCDd.conf")
        if self.scenario == "ethlcd":
            # The build's own configuration: its keypad and menu settings are the ones tested.
            with open(self.conf) as f:
                text = f.read()
            for line in (ETHLCD_KEYS + MENU_KEYS).splitlines():
                if line not in text.splitlines():
                    raise Failure(f"{self.conf} lacks {line}")
        else:
            if self.scenario == "cfontzpacket633":
                driver = CFONTZPACKET.format(menu=MENU_KEYS, link=self.link)
            else:
                driver = f"""Driver=MtxOrb
{MENU_KEYS}[MtxOrb]
Device={self.link}
Size=20x4
Type=lkd
Contrast=502
{MTXORB_KEYS}"""
            text = f"""[server]
DriverPath={driver_path(self.conf)}
Bind=127.0.0.1
Port={port}
ReportLevel=4
ReportToSyslog=no
WaitTime=4
ServerScreen=on
{driver}"""
        with open(path, "w") as f:
            f.write(text)
        return path

    def xdotool_key(self, key):
        """A key on the keyboard, with the window focused, as a user would press it."""
        env = dict(os.environ, DISPLAY=self.display)
        window = subprocess.run(["xdotool", "search", "--sync", "--name", "^dotrel-lcd"], env=env,
                                capture_output=True, text=True, timeout=15).stdout.split()
        if not window:
            raise Failure("xdotool found no dotrel-lcd window")
        subprocess.run(["xdotool", "windowfocus", "--sync", window[0], "key", key], env=env,
                       check=True, timeout=15)

    def keyboard_key(self, key):
        """A key on the keyboard; headless there is none, and the script presses it instead."""
        if self.headless:
            self.script_key({"Return": "enter"}.get(key, key.lower()))
        else:
            self.xdotool_key(key)

    def script_key(self, name):
        with open(self.fifo, "w") as f:
            f.write(name + "\n")

    def screen(self, d):
        return [d.text(y) for y in range(len(d.rows))]


def in_menu(d):
    # Sixteen columns cut the title short: "~~ LCDproc Me ~~".
    return any(TITLE[:10] in d.text(y) for y in range(len(d.rows)))


def selected(d):
    """The menu's selected entry: the row with LCDd's marker '>' in front."""
    for y in range(1, len(d.rows)):
        if d.text(y).startswith(">"):
            return d.text(y)[1:].strip()
    return None


def menu_navigation(run):
    run.keyboard_key("Escape")
    d = run.wait_for(f'"{TITLE}" after Escape', 15, in_menu)
    first = selected(d)
    run.script_key("down")
    d = run.wait_for("the next entry after Down from --keys", 10,
                     lambda d: in_menu(d) and selected(d) not in (None, first))
    entry = selected(d)
    run.keyboard_key("Return")
    run.wait_for(f'the menu "{entry}" after Enter', 10,
                 lambda d: not in_menu(d) and any(entry.rstrip(">").strip() in d.text(y)
                                                   for y in range(len(d.rows))))
    run.script_key("escape")
    run.wait_for(f'"{TITLE}" again after Escape from --keys', 10, in_menu)
    run.keyboard_key("Escape")
    run.wait_for("the menu closed after Escape", 10, lambda d: not in_menu(d))


def menu_on_two_rows(run):
    """Two rows show the title or the entries, not both: the entries are followed instead."""
    run.keyboard_key("Escape")
    d = run.wait_for(f'"{TITLE}" after Escape', 15, in_menu)
    first = selected(d)
    run.script_key("down")
    run.wait_for("the next entry after Down from --keys", 10,
                 lambda d: selected(d) not in (None, first))
    run.script_key("escape")
    run.wait_for("the server screen again after Escape from --keys", 10,
                 lambda d: selected(d) is None and not in_menu(d))


def lcdexec_command(run, port):
    made = os.path.join(run.tmp, "made-by-lcdexec")
    conf = os.path.join(run.tmp, "lcdexec.conf")
    with open(conf, "w") as f:
        f.write(f"""[lcdexec]
Address=127.0.0.1
Port={port}
ReportToSyslog=false
Foreground=true
DisplayName="Dotrel tools"
[MainMenu]
Entry=Touch
[Touch]
DisplayName="Touch a file"
Exec="touch {made}"
""")
    run.start("lcdexec", ["lcdexec", "-f", "-c", conf], stdout=subprocess.DEVNULL)
    run.keyboard_key("Escape")
    run.wait_for(f'"{TITLE}"', 15, in_menu)
    # Down until lcdexec's menu is the selected entry, then into it and onto its command.
    for _ in range(12):
        d = run.dump()
        if selected(d) and "Dotrel tools" in selected(d):
            break
        before = selected(d)
        run.script_key("down")
        run.wait_for("the next entry", 10, lambda d: selected(d) != before)
    else:
        raise Failure("lcdexec's menu is not in LCDd's menu")
    run.script_key("enter")
    run.wait_for('"Touch a file" in lcdexec\'s menu', 10,
                 lambda d: selected(d) is not None and "Touch a file" in selected(d))
    run.keyboard_key("Return")
    deadline = time.monotonic() + 10
    while not os.path.exists(made):
        if time.monotonic() > deadline:
            raise Failure("lcdexec did not run the command")
        time.sleep(0.1)
    print("ok: lcdexec ran the command chosen with the keys")


def main():
    app, conf, scenario = sys.argv[1:4]
    headless = "--headless" in sys.argv[4:]
    tools = (["LCDd"] + ([] if headless else ["Xvfb", "xdotool"])
             + (["lcdexec"] if scenario == "lcdexec" else []))
    for tool in tools:
        if not shutil.which(tool):
            print(f"{tool} is missing: setup.sh installs lcdproc, xvfb and xdotool")
            return 1
    run = KeysRun(app, conf, scenario, headless)
    ok = False
    try:
        run.start_lcd()
        port = free_port()
        run.start_lcdd(run.lcdd_conf(port), str(port))
        run.wait_for("LCDd's server screen", 20,
                     lambda d: any("Clients" in d.text(y) or "LCDproc" in d.text(y)
                                   for y in range(len(d.rows))))
        if scenario == "lcdexec":
            lcdexec_command(run, port)
            run.stop("lcdexec")
        elif scenario == "cfontzpacket633":
            menu_on_two_rows(run)
        else:
            menu_navigation(run)
        run.stop("LCDd")
        run.stop("dotrel-lcd")
        ok = True
    except Failure as failure:
        print(f"FAIL: {failure}")
    finally:
        run.cleanup(keep=not ok)
    print("PASS" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
