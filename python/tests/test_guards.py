# SPDX-License-Identifier: MIT
"""What the bindings refuse or put off: calls from a thread the object does not live in, and
deleting a display while a paint or a call of its own is still running."""

import ast
import os
import threading
import unittest

from PyQt6 import sip
from PyQt6.QtCore import QCoreApplication, QEvent, QObject, QPoint, QRect, QSize, QTimer
from PyQt6.QtGui import QColor, QContextMenuEvent, QPaintEvent, QResizeEvent
from PyQt6.QtWidgets import QApplication, QMenu

import Dotrel
from Dotrel import (Keypad, TAlign, TCharacterMap, TDotrel, THD44780, THD44780Rom, TLCDColor,
                    TLCDCursorPos, TLCDCursorType, TPadding)

app = QApplication.instance() or QApplication([])


def in_worker(call):
    """Runs call on a Python thread of its own; returns what it raised, or None."""
    raised = []

    def run():
        try:
            call()
        except BaseException as error:  # noqa: B902 - handed back to the test
            raised.append(error)
            return
        raised.append(None)

    worker = threading.Thread(target=run)
    worker.start()
    worker.join(30)
    assert not worker.is_alive(), 'the worker thread hangs'
    return raised[0]


def make_display():
    d = TDotrel()
    d.findChild(QTimer).stop()  # no blinking behind the test's back
    d.SetLCDColumns(16)
    d.SetLCDRows(2)
    return d


def snapshot(d):
    """What a stray call could have changed."""
    padding = d.Padding()
    return (d.LCDColumns(), d.LCDRows(), d.CellGap(), d.CursorPos().X(),
            (padding.Left(), padding.Top(), padding.Right(), padding.Bottom()),
            [d.CharAt(x, y) for y in range(d.LCDRows()) for x in range(d.LCDColumns())])


class OtherThreadTest(unittest.TestCase):
    def test_calls_on_a_display_from_another_thread_raise_and_change_nothing(self):
        d = make_display()
        lcd = THD44780(d)
        before = snapshot(d)
        cases = {
            'LPrint': lambda: d.LPrint(0, 0, 'x'),
            'SetLCDColumns': lambda: d.SetLCDColumns(20),
            'property setter': lambda: d.setCellGap(3),
            'setProperty': lambda: d.setProperty('LCDColumns', 20),
            'reading a cell': lambda: d.CharAt(0, 0),
            'its padding': lambda: d.Padding().SetLeft(4),
            'its cursor position': lambda: d.CursorPos().SetX(5),
            'a controller writing to it': lambda: lcd.WriteData(ord('x')),
            'a controller made for it': lambda: THD44780(d),
            'a display made off the GUI thread': TDotrel,
        }
        for name, call in cases.items():
            with self.subTest(name):
                error = in_worker(call)
                self.assertIsInstance(error, RuntimeError)
                self.assertIn('thread', str(error))
        self.assertEqual(snapshot(d), before)

    def test_the_same_calls_work_on_the_gui_thread(self):
        d = make_display()
        lcd = THD44780(d)
        lcd.WriteData(ord('y'))
        d.LPrint(1, 0, 'x')
        d.SetLCDColumns(20)
        d.setCellGap(3)
        d.setProperty('LCDRows', 4)
        d.Padding().SetLeft(4)
        self.assertEqual(lcd.ReadBusyFlagAndAddress(), 1)
        self.assertEqual(d.CharAt(1, 0), ord('x'))
        self.assertEqual((d.LCDColumns(), d.LCDRows(), d.CellGap(), d.Padding().Left()),
                         (20, 4, 3, 4))

    def test_objects_made_in_a_worker_work_there(self):
        def use_them():
            lcd = THD44780()
            lcd.WriteInstruction(0x38)
            lcd.WriteData(0x41)
            padding = TPadding()
            padding.SetLeft(2)
            assert padding.Left() == 2

        self.assertIsNone(in_worker(use_them))

    def test_every_method_checks_its_thread(self):
        # The methods as the package's type stubs list them, each called with arguments of the
        # types it declares: a method added without the check shows up here.
        d = make_display()
        values = {
            'int': 1, 'bool': False, 'float': 0.5, 'str': 'x', 'typing.Any': 1,
            'QtCore.QByteArray': b'x', 'typing.Union[QtCore.QByteArray, bytes, bytearray]': b'x',
            'typing.Tuple[int, int, int, int, int]': (0,) * 5,
            "'uDotrel.TLCDCursorType'": TLCDCursorType.lcduInsert,
            "'uDotrel.TLCDColor'": TLCDColor.lcdcStandard, "'uDotrel.TAlign'": TAlign.alNone,
            "'uDotrel.THD44780Rom'": THD44780Rom.romA00,
            "'uDotrel.THD44780.TPart'": THD44780.TPart.UpperHalf,
            "'uDotrel.THD44780.TVariant'": THD44780.TVariant.Ws0010,
            "'uDotrel.TCharacterMap'": TCharacterMap(), "'uDotrel.TPadding'": TPadding(),
            "'uDotrel.TLCDCursorPos'": TLCDCursorPos(), "'uDotrel.TDotrel'": d,
            "typing.Optional['uDotrel.Keypad']": Keypad(), "'uDotrel.Keypad'": Keypad(),
            "'uDotrel.Keypad.Key'": Keypad.Key.Up,
            'QtWidgets.QMenu': QMenu(), 'QtCore.QObject': QObject(),
            'QtCore.QEvent': QEvent(QEvent.Type.User), 'QtGui.QPaintEvent': QPaintEvent(QRect()),
            'QtGui.QResizeEvent': QResizeEvent(QSize(), QSize()),
            'typing.Union[QtGui.QColor, QtCore.Qt.GlobalColor, int]': QColor(1, 2, 3),
            'QtGui.QContextMenuEvent': QContextMenuEvent(QContextMenuEvent.Reason.Mouse, QPoint()),
        }
        objects = {'TDotrel': d, 'TPadding': d.Padding(), 'TLCDCursorPos': d.CursorPos(),
                   'THD44780': THD44780(d), 'Keypad': Keypad()}
        stubs = os.path.join(os.path.dirname(Dotrel.__file__), '_Dotrel.pyi')
        calls = []
        for node in ast.walk(ast.parse(open(stubs).read())):
            if isinstance(node, ast.ClassDef) and node.name in objects:
                for method in node.body:
                    if isinstance(method, ast.FunctionDef) and method.name != '__init__':
                        args = [values[ast.unparse(arg.annotation)] for arg in method.args.args[1:]]
                        calls.append((f'{node.name}.{method.name}',
                                      getattr(objects[node.name], method.name), args))
        self.assertGreater(len(calls), 100)
        before = snapshot(d)
        for name, method, args in calls:
            with self.subTest(name):
                self.assertIsInstance(in_worker(lambda: method(*args)), RuntimeError)
        self.assertEqual(snapshot(d), before)


class DeleteInHandlerTest(unittest.TestCase):
    """A handler that deletes the display: Python sees it deleted at once, the display itself
    goes once control is back in the event loop."""

    def assert_deleted_later(self, d, trigger):
        destroyed = []
        d.destroyed.connect(lambda: destroyed.append(True))
        trigger()  # would free the display under the paint or call that is still running
        self.assertTrue(sip.isdeleted(d))
        self.assertEqual(destroyed, [])
        QCoreApplication.sendPostedEvents(None, QEvent.Type.DeferredDelete)
        self.assertEqual(destroyed, [True])

    def test_deleting_the_display_from_its_own_handler(self):
        # Each connects a handler that deletes the display and returns what sets it off.
        def on_paint(d, paint):
            d.OnPaint.connect(lambda sender: sip.delete(sender))
            return paint

        def on_padding_change(d):
            d.Padding().OnChange.connect(lambda sender: sip.delete(d))
            return lambda: d.setPaddingLeft(3)

        class DeletingItself(TDotrel):
            def Invalidate(self):
                sip.delete(self)

        cases = {
            'OnPaint of a shown display': (TDotrel, lambda d: on_paint(d, d.repaint)),
            'OnPaint while grabbed': (TDotrel, lambda d: on_paint(d, d.grab)),
            'OnChange of its padding': (TDotrel, on_padding_change),
            'its Invalidate override': (DeletingItself, lambda d: lambda: d.LPrint(0, 0, 'x')),
        }
        for name, (cls, arm) in cases.items():
            with self.subTest(name):
                d = cls()
                d.show()
                app.processEvents()
                self.assert_deleted_later(d, arm(d))

    def test_dropping_the_last_reference_in_on_paint(self):
        holder = [TDotrel()]
        holder[0].show()
        app.processEvents()
        destroyed = []
        holder[0].destroyed.connect(lambda: destroyed.append(True))
        holder[0].OnPaint.connect(lambda sender: holder.clear())
        holder[0].update()
        app.processEvents()  # the paint; the slot's argument was the last reference
        QCoreApplication.sendPostedEvents(None, QEvent.Type.DeferredDelete)
        self.assertEqual(destroyed, [True])

    def test_deleting_a_display_outside_its_handlers_is_immediate(self):
        d = make_display()
        destroyed = []
        d.destroyed.connect(lambda: destroyed.append(True))
        sip.delete(d)
        self.assertEqual(destroyed, [True])

if __name__ == '__main__':
    unittest.main()
