# SPDX-License-Identifier: MIT
"""The form saveform wrote, compiled by Debian's pyuic6 and shown offscreen as users run it."""

import importlib
import subprocess
import sys
import tempfile

from PyQt6.QtWidgets import QApplication, QWidget

pyuic6, form_file = sys.argv[1:3]
app = QApplication([])
with tempfile.TemporaryDirectory() as work:
    subprocess.run([pyuic6, '-o', work + '/ui_savedform.py', form_file], check=True)
    sys.path.insert(0, work)
    ui_savedform = importlib.import_module('ui_savedform')

from Dotrel import TDotrel, TLCDColor, TLCDCursorType  # noqa: E402

form, ui = QWidget(), ui_savedform.Ui_SavedForm()
ui.setupUi(form)
form.show()
app.processEvents()
display = ui.display
print(f'columns {display.LCDColumns()}, rows {display.LCDRows()}, cursor {display.CursorType()},'
      f' scheme {display.LCDColor()}, foreground {display.LCDForeColor():#x},'
      f' text {display.text()!r}')
assert isinstance(display, TDotrel) and display.isVisible()
assert (display.LCDColumns(), display.LCDRows()) == (20, 4)
assert display.CursorType() == TLCDCursorType.lcduInsert
assert display.LCDColor() == TLCDColor.lcdcCustom
assert display.LCDForeColor() == 0x123456
assert display.foregroundColor().name() == '#563412'
assert display.text() == 'Hello,\nDotrel \u00a5' and display.CharAt(7, 1) == 0x5C
