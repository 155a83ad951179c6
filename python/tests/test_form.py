# SPDX-License-Identifier: MIT
"""A Designer form holding the display, compiled by pyuic6 and run as users do."""

import importlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from PyQt6.QtWidgets import QApplication, QWidget

from Dotrel import TDotrel

app = QApplication.instance() or QApplication([])
HERE = os.path.dirname(os.path.abspath(__file__))


class FormTest(unittest.TestCase):
    def test_compiled_form_builds_the_display(self):
        pyuic6 = os.environ.get('DOTREL_PYUIC6') or shutil.which('pyuic6')
        self.assertIsNotNone(pyuic6, 'pyuic6 is not installed')
        with tempfile.TemporaryDirectory() as work:
            module = os.path.join(work, 'ui_form.py')
            subprocess.run([pyuic6, '-o', module, os.path.join(HERE, 'form.ui')], check=True)
            with open(module) as generated:
                self.assertIn('from uDotrel import TDotrel', generated.read())
            sys.path.insert(0, work)
            try:
                ui_form = importlib.import_module('ui_form')
            finally:
                sys.path.remove(work)

        form, ui = QWidget(), ui_form.Ui_ClockForm()
        ui.setupUi(form)
        self.assertIsInstance(ui.display, TDotrel)
        self.assertEqual(ui.display.text(), 'Time\n 12:00')
        ui.display.APrint(79, b'!')  # the last cell of the form's 20 x 4
        self.assertEqual(ui.display.CharAt(19, 3), ord('!'))
        self.assertEqual(ui.display.Padding().Left(), 2)
        self.assertEqual(ui.display.LCDForeColor(), 0x563412)


if __name__ == '__main__':
    unittest.main()
