# SPDX-License-Identifier: MIT
"""The display from Python: text in and out, the picture, overriding, signals, bad arguments."""

import unittest

from PyQt6.QtCore import QEvent, Qt, QTimer
from PyQt6.QtGui import QColor, QKeyEvent
from PyQt6.QtWidgets import QApplication

from Dotrel import (Keypad, TCharacterMap, TDotrel, THD44780, THD44780Rom, TLCDColor, TLCDCursorType,
                    lcdcStandard)
from reference import first_difference, reference_image

app = QApplication.instance() or QApplication([])


def make_display(columns=16, rows=2):
    d = TDotrel()
    d.findChild(QTimer).stop()  # no blinking between the picture and its check
    d.SetLCDColumns(columns)
    d.SetLCDRows(rows)
    return d


def grid(d):
    return [bytes(d.CharAt(x, y) for x in range(d.LCDColumns())) for y in range(d.LCDRows())]


class TextTest(unittest.TestCase):
    def test_bytes_run_on_and_are_cut(self):
        d = make_display(4, 2)
        d.APrint(2, b'abcdefgh')  # runs into row 1, the rest is dropped
        d.LPrint(3, 0, b'XY')     # cut at the end of row 0
        self.assertEqual(grid(d), [b'\0\0aX', b'cdef'])

    def test_str_goes_through_the_character_map(self):
        d = make_display(8, 1)
        d.LPrint(0, 0, 'A\u00a5\u2192\uff71\u00e4')  # yen, arrow, katakana a, one it cannot show
        self.assertEqual(grid(d), [b'A\x5c\x7e\xb1?\0\0\0'])
        d.SetCharacterMap(TCharacterMap.HD44780A00())
        d.APrint(4, '\u00e4')
        self.assertEqual(d.CharAt(4, 0), 0xE1)

    def test_qt_properties_reach_the_setters(self):
        d = TDotrel(LCDColumns=20, LCDRows=4)
        d.APrint(79, b'z')
        self.assertEqual(d.CharAt(19, 3), ord('z'))
        self.assertEqual(d.property('LCDColumns'), 20)


class QtStyleTest(unittest.TestCase):
    def test_keys_reach_the_keypad_a_display_is_given(self):
        d = make_display()
        keypad = Keypad()
        d.setKeypad(keypad)
        seen = []
        keypad.keyChanged.connect(lambda key, down: seen.append((key, down)))
        for kind in (QEvent.Type.KeyPress, QEvent.Type.KeyRelease):
            QApplication.sendEvent(d, QKeyEvent(kind, Qt.Key.Key_Escape, Qt.KeyboardModifier.NoModifier))
        self.assertEqual(seen, [(Keypad.Key.Escape, True), (Keypad.Key.Escape, False)])
        self.assertIs(d.keypad(), keypad)

    def test_colours_pass_as_qcolor(self):
        d = make_display()
        seen = []
        d.foregroundColorChanged.connect(seen.append)
        d.setForegroundColor(QColor(0x12, 0x34, 0x56))
        self.assertEqual(d.LCDForeColor(), 0x563412)
        self.assertEqual(d.LCDColor(), TLCDColor.lcdcCustom)
        self.assertEqual([c.name() for c in seen], ['#123456'])
        d.setProperty('backgroundColor', QColor('red'))
        self.assertEqual(d.backgroundColor(), QColor('red'))
        self.assertEqual(d.LCDBackColor(), 0x0000FF)

    def test_text_reads_back_through_the_character_map(self):
        d = make_display(8, 2)
        texts = []
        d.textChanged.connect(texts.append)
        d.setText('\u00a5 1\n\u00e4')  # the map has no a-umlaut: '?'
        self.assertEqual(grid(d), [b'\x5c\x201\0\0\0\0\0', b'?\0\0\0\0\0\0\0'])
        self.assertEqual(d.text(), '\u00a5 1\n?')
        d.setText(d.text())
        self.assertEqual(texts, ['\u00a5 1\n?'])

    def test_every_property_notifies(self):
        meta = TDotrel.staticMetaObject
        for index in range(meta.propertyOffset(), meta.propertyCount()):
            prop = meta.property(index)
            with self.subTest(prop.name()):
                self.assertTrue(prop.hasNotifySignal())
                self.assertTrue(hasattr(TDotrel, bytes(prop.notifySignal().name()).decode()))


class PictureTest(unittest.TestCase):
    def test_bitmap_matches_the_reference(self):
        d = make_display(3, 2)
        short = (0x01, 0x02, 0x04, 0x08, 0x7F)
        tall = (0x41, 0x22, 0x1C, 0x22, 0x41)
        d.SetFontImage(1, *short, True)
        d.SetFontImage(2, tall, True)
        d.APrint(0, bytes([1, 2, 0, 2, 0, 1]))
        expected = reference_image([[1, 2, 0], [2, 0, 1]], {1: short, 2: tall})
        self.assertIsNone(first_difference(d.Bitmap(), expected))

    def test_tall_glyph_rows_show_in_tall_cells(self):
        d = make_display(1, 1)
        d.SetDotRows(11)
        tall = (0x7FF, 0x400, 0x200, 0x001, 0x401)
        d.SetFontImage(1, tall, True)
        d.APrint(0, b'\1')
        expected = reference_image([[1]], {1: tall}, dot_rows=11)
        self.assertIsNone(first_difference(d.Bitmap(), expected))


class PythonSubclassTest(unittest.TestCase):
    def test_invalidate_overridden_in_python_is_called(self):
        class Counting(TDotrel):
            def __init__(self):
                super().__init__()
                self.calls = 0

            def Invalidate(self):
                self.calls += 1
                super().Invalidate()

        d = Counting()
        d.APrint(0, b'x')
        self.assertGreaterEqual(d.calls, 1)
        self.assertEqual(d.CharAt(0, 0), ord('x'))

    def test_on_paint_reaches_a_python_slot_with_the_display(self):
        d = make_display()
        senders = []
        d.OnPaint.connect(senders.append)
        d.grab()
        self.assertEqual(len(senders), 1)
        self.assertIs(senders[0], d)


class BadArgumentsTest(unittest.TestCase):
    def test_bad_arguments_raise(self):
        d = make_display()
        lcd = THD44780()
        cases = {
            'column above 255': (OverflowError, lambda: d.CharAt(256, 0)),
            'negative row': (OverflowError, lambda: d.LPrint(0, -1, b'x')),
            'address above 65535': (OverflowError, lambda: d.APrint(65536, b'x')),
            'glyph index above 255': (OverflowError, lambda: d.SetFontImage(256, *[0] * 5, True)),
            'tall column above 16 bits': (OverflowError, lambda: d.SetFontImage(1, (0, 0, 0, 0, 0x10000), True)),
            'negative tall column': (OverflowError, lambda: d.SetFontImage(1, (0, -1, 0, 0, 0), True)),
            'four tall columns': (TypeError, lambda: d.SetFontImage(1, (0, 0, 0, 0), True)),
            'tall column not an int': (TypeError, lambda: d.SetFontImage(1, (0, 0, 0, 0, 'x'), True)),
            'text not bytes or str': (TypeError, lambda: d.APrint(0, 42)),
            'int for a colour scheme': (TypeError, lambda: d.SetLCDColor(2)),
            'cursor type for a colour scheme': (TypeError, lambda: d.SetLCDColor(TLCDCursorType.lcduInsert)),
            'str for a column count': (TypeError, lambda: d.SetLCDColumns('16')),
            'data byte above 255': (OverflowError, lambda: lcd.WriteData(256)),
            'int for a ROM': (TypeError, lambda: lcd.SetRom(1)),
            'display not a TDotrel': (TypeError, lambda: lcd.SetDisplay(THD44780())),
        }
        for name, (error, call) in cases.items():
            with self.subTest(name):
                self.assertRaises(error, call)
        self.assertEqual(grid(d), [b'\0' * 16] * 2)  # nothing got through
        self.assertEqual(d.LCDColor(), lcdcStandard)


class ControllerTest(unittest.TestCase):
    def test_instructions_and_data_reach_the_display(self):
        d = make_display()
        lcd = THD44780(d)
        for instruction in (0x38, 0x0C, 0x06, 0x01, 0xC0 + 3):  # 8 bits, 2 lines; on; row 1 col 3
            lcd.WriteInstruction(instruction)
        for code in b'Hi':
            lcd.WriteData(code)
        self.assertEqual(grid(d)[1][3:5], b'Hi')
        self.assertEqual(lcd.ReadBusyFlagAndAddress(), 0x40 + 5)

    def test_pins_latch_a_write_on_the_falling_edge(self):
        d = make_display()
        lcd = THD44780(d)
        lcd.WriteInstruction(0x0C)
        lcd.SetPins(True, False, True, ord('P'))
        self.assertEqual(d.CharAt(0, 0), ord(' '))  # the controller's cleared RAM
        lcd.SetPins(True, False, False, ord('P'))
        self.assertEqual(d.CharAt(0, 0), ord('P'))

    def test_written_reports_each_register_write_however_it_came(self):
        lcd = THD44780(make_display())
        taken = []
        lcd.Written.connect(lambda data, value: taken.append((data, value)))
        lcd.WriteInstruction(0x38)
        lcd.SetPins(True, False, True, ord('P'))   # a data write latched on the falling edge
        lcd.SetPins(True, False, False, ord('P'))
        lcd.SetPins(False, True, True, 0)          # a read of the busy flag writes nothing
        lcd.SetPins(False, True, False, 0)
        # PyQt passes a signal's quint8 (an unsigned char) as one byte.
        self.assertEqual(taken, [(False, b'\x38'), (True, b'P')])

    def test_rom_and_full_cells(self):
        d = make_display()
        lcd = THD44780(d)
        lcd.SetFullCells(True)
        self.assertEqual(d.DotRows(), 8)
        lcd.SetRom(THD44780Rom.romA02)
        self.assertNotEqual(d.FontImage(0x80), TDotrel().FontImage(0x80))
        lcd.WriteInstruction(0x40)  # CGRAM pattern 0, row 0
        lcd.WriteData(0x1F)
        self.assertEqual(lcd.CGRAM()[:1], b'\x1f')

    def test_two_controllers_share_a_40x4(self):
        d = make_display(40, 4)
        upper, lower = THD44780(d), THD44780(d)
        upper.SetPart(THD44780.TPart.UpperHalf)
        lower.SetPart(THD44780.TPart.LowerHalf)
        for chip, name, pattern in ((upper, b'up', 0x1F), (lower, b'down', 0x04)):
            for instruction in (0x38, 0x0C, 0x06, 0x40):  # then CGRAM pattern 0
                chip.WriteInstruction(instruction)
            for _ in range(8):
                chip.WriteData(pattern)
            chip.WriteInstruction(0x80)
            for code in b'\0' + name:
                chip.WriteData(code)
        lower.WriteInstruction(0xC0)
        lower.WriteData(ord('!'))
        self.assertEqual([row.rstrip() for row in grid(d)], [b'\0up', b'', b'\x08down', b'!'])
        self.assertNotEqual(d.FontImage(d.CharAt(0, 0)), d.FontImage(d.CharAt(0, 2)))
        lower.WriteInstruction(0x01)  # clears its own half only
        self.assertEqual([row.rstrip() for row in grid(d)], [b'\0up', b'', b'', b''])


class CharacterMapTest(unittest.TestCase):
    def test_encode_and_decode(self):
        a02 = TCharacterMap.HD44780A02()
        self.assertEqual(a02.Encode('\\~\u00e9'), b'\\~\xe9')
        self.assertEqual(TCharacterMap.BuiltIn().Encode('\\', b'#'), b'#')
        self.assertEqual(TCharacterMap().Decode(b'\x5c\x7e'), '\u00a5\u2192')
        self.assertEqual(TCharacterMap(), TCharacterMap.BuiltIn())
        self.assertNotEqual(a02, TCharacterMap.BuiltIn())


if __name__ == '__main__':
    unittest.main()
