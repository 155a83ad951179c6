#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The demo as a screen reader reads it: starts the real TDotrel_Demo, types two lines into the
memo and clicks "LPrint" with xdotool, then finds the display in the AT-SPI tree by its name and
reads its text, caret and text-changed events through AT-SPI (Debian's python3-pyatspi), the way
Orca does. Runs inside atspi_session.sh, which provides the session, the accessibility bus and
the X server.

usage: demo_atspi.py DEMO_BINARY LOG_FILE
"""
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

LINES = ("Dotrel 1602", "C:\\TEMP")
# The display's own character set shows a yen sign where ASCII has the backslash.
EXPECTED = "Dotrel 1602\nC:\u00a5TEMP"


class Failure(Exception):
    pass


def eventually(condition, what, timeout=10.0):
    """Pumps AT-SPI's events until condition() holds; returns its value."""
    end = time.monotonic() + timeout
    while True:
        while GLib.MainContext.default().iteration(False):
            pass
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.05)


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def find(root, role, name=None, interface=None):
    for node in descendants(root):
        if node.getRole() != role or (name is not None and node.name != name):
            continue
        if interface is not None and interface not in pyatspi.listInterfaces(node):
            continue
        return node
    return None


def application(name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == name:
            return app
    return None


def click(node):
    """A real mouse click in the middle of node, at the place AT-SPI says it is."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", "--sync", str(box.x + box.width // 2),
                    str(box.y + box.height // 2), "click", "1"], check=True)


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def main(demo_binary, log_path):
    env = dict(os.environ, LC_ALL="C.UTF-8")  # the memo's text reaches the display as code page 1252
    with open(log_path, "w") as log:
        demo = subprocess.Popen([demo_binary], stdout=log, stderr=subprocess.STDOUT, env=env)
    try:
        app = eventually(lambda: application("TDotrel Demo"), "the demo in the AT-SPI tree")
        display = eventually(lambda: find(app, pyatspi.ROLE_LABEL, "LCD", "Text"),
                             "a label called 'LCD' with text")
        memo = find(app, pyatspi.ROLE_TEXT, interface="EditableText")
        lprint = find(app, pyatspi.ROLE_PUSH_BUTTON, "LPrint")
        show_cursor = find(app, pyatspi.ROLE_CHECK_BOX, "Show Cursor")
        if not (memo and lprint and show_cursor):
            raise Failure("the form lacks the memo, the LPrint button or the Show Cursor box")
        if text_of(display) != "\n":
            raise Failure("a fresh display reads %r" % text_of(display))
        if display.queryText().caretOffset != -1:
            raise Failure("a hidden cursor is a caret at %d" % display.queryText().caretOffset)

        changes = []

        def on_text_changed(event):
            if event.source == display:
                changes.append((event.type, event.detail1, event.any_data))

        pyatspi.Registry.registerEventListener(on_text_changed, "object:text-changed")

        click(memo)
        eventually(lambda: memo.getState().contains(pyatspi.STATE_FOCUSED), "focus in the memo")
        subprocess.run(["xdotool", "type", "--delay", "20", LINES[0]], check=True)
        subprocess.run(["xdotool", "key", "Return"], check=True)
        subprocess.run(["xdotool", "type", "--delay", "20", LINES[1]], check=True)
        eventually(lambda: text_of(memo) == "\n".join(LINES), "the typed lines in the memo")
        click(lprint)

        eventually(lambda: text_of(display) == EXPECTED,
                   "the display to read %r (it reads %r)" % (EXPECTED, text_of(display)))
        print("demo_atspi: the display reads %r" % text_of(display))
        inserted = eventually(lambda: [c for c in changes if c[0].endswith(":insert")],
                              "a text-changed:insert event from the display")
        if not any("Dotrel 1602" in str(data) for _, _, data in inserted):
            raise Failure("the insert events carry %r" % inserted)
        print("demo_atspi: %d text-changed event(s) announced the new text" % len(changes))

        click(show_cursor)
        eventually(lambda: display.queryText().caretOffset == 0, "the shown cursor as the caret")
        print("demo_atspi: the shown cursor is the caret at offset 0")
    finally:
        demo.terminate()
        try:
            demo.wait(timeout=10)
        except subprocess.TimeoutExpired:
            demo.kill()
            demo.wait()


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    try:
        main(sys.argv[1], sys.argv[2])
    except Failure as failure:
        print("demo_atspi: FAIL: %s" % failure, file=sys.stderr)
        with open(sys.argv[2]) as log:
            sys.stderr.write("--- demo output ---\n" + log.read())
        sys.exit(1)
