# SPDX-License-Identifier: MIT
"""The type stubs of Dotrel and uDotrel, as a type checker and an editor read them.

Runs on whichever Dotrel PYTHONPATH finds, so that the installed package is checked as installed.
"""

import ast
import inspect
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

import Dotrel
import uDotrel

GOOD = '''
from PyQt6.QtCore import QByteArray
from PyQt6.QtWidgets import QApplication, QWidget
import Dotrel
from Dotrel import TDotrel, TLCDColor, THD44780, THD44780Rom, HD44780RomIsTall, lcdcStandard
from uDotrel import uDotrel
app = QApplication([])
d = TDotrel()
d.SetLCDColor(TLCDColor.lcdcWhiteOnBlue)
d.setLCDColor(lcdcStandard)
d.LPrint(0, 0, 'x')
d.APrint(79, b'!')
n: int = d.LCDColumns()
w: QWidget = d
c: TLCDColor = uDotrel.lcdcWhiteOnBlue
tall: bool = HD44780RomIsTall(THD44780Rom.romA02, 0xe0)
controller = THD44780(d)
controller.Display().LPrint(0, 1, bytearray(b'y'))
shown: THD44780Rom = controller.ShownRom()
russian: QByteArray = Dotrel.TCharacterMap.OfRom(shown).Encode('Б')
text: str = Dotrel.TCharacterMap.BuiltIn().Decode(b'hi')
big = TDotrel(LCDColumns=20, LCDRows=4, LCDColor=TLCDColor.lcdcWhiteOnBlue, text='hi')
padded = TDotrel(None, CursorBlinkInterval=0.5, Padding=Dotrel.TPadding(Left=2))
'''

# One wrong use per line; mypy must report each of them.
BAD = {
    'print without a position': "d.LPrint('x')",
    'the namespace class of sip': 'Dotrel.uDotrel',
    'a colour as a number': 'd.SetLCDColor(3)',
    'a form setter with a wrong type': "d.setAutoSize('yes')",
    'columns as text': 's: str = d.LCDColumns()',
    'a plain enumerator of the wrong type': 'd.SetAlign(Dotrel.lcdcStandard)',
    'a name the module lacks': 'Dotrel.TNoSuchClass',
    'a misspelt property by keyword': 'Dotrel.TDotrel(LCDColumn=20)',
    'a property by keyword of a wrong type': "Dotrel.TDotrel(LCDRows='4')",
    'a property by keyword of another class': 'Dotrel.TPadding(LCDRows=4)',
}


def run_mypy(program):
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, 'program.py')
        with open(path, 'w') as source:
            source.write(textwrap.dedent(program))
        result = subprocess.run(
            [sys.executable, '-m', 'mypy', '--strict', '--no-error-summary',
             '--cache-dir', os.path.join(work, 'cache'), path],
            capture_output=True, text=True, timeout=300)
    return result


def public(names):
    return {name for name in names if not name.startswith('_')}


def runtime_names(module):
    # Modules it imports for itself are not its API; uDotrel.uDotrel is.
    return public(name for name, value in inspect.getmembers(module)
                  if not inspect.ismodule(value) or value is module)


def stub_of(module):
    path = os.path.splitext(module.__file__)[0] + '.pyi'
    if module.__name__ == 'uDotrel':
        path = os.path.join(os.path.dirname(path), 'uDotrel-stubs', '__init__.pyi')
    with open(path) as stub:
        return ast.parse(stub.read())


def defined_names(body):
    names = set()
    for node in body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
        elif isinstance(node, ast.Assign):
            names.update(target.id for target in node.targets)
        elif isinstance(node, (ast.Import, ast.ImportFrom)):
            # Only "import x as x" re-exports from a stub.
            names.update(alias.asname for alias in node.names if alias.asname == alias.name)
            if isinstance(node, ast.ImportFrom) and node.names[0].name == '*':
                names.update(stub_all(stub_of(sys.modules[node.module])))
    return public(names)


def stub_all(tree):
    for node in tree.body:
        if isinstance(node, ast.Assign) and node.targets[0].id == '__all__':
            return set(ast.literal_eval(node.value))
    return set()


class StubTest(unittest.TestCase):
    def test_module_names_match_the_runtime(self):
        for module in (Dotrel, uDotrel):
            with self.subTest(module.__name__):
                self.assertEqual(defined_names(stub_of(module).body), runtime_names(module))
        self.assertEqual(stub_all(stub_of(Dotrel)), set(Dotrel.__all__))

    def test_class_members_match_the_runtime(self):
        classes = [node for node in stub_of(Dotrel).body if isinstance(node, ast.ClassDef)]
        self.assertTrue(classes)
        for node in classes:
            cls = getattr(Dotrel, node.name)
            with self.subTest(node.name):
                # sip's wrappers of protected Qt members show in the class too; PyQt6's stubs
                # hold them, as do those of the base classes the stub names.
                inherited = {name for base in cls.__mro__[1:] for name in dir(base)}
                stub = defined_names(node.body)
                self.assertEqual(public(vars(cls)) - inherited - stub, set())
                self.assertEqual(stub - set(dir(cls)), set())

    def test_constructor_keywords_are_taken(self):
        """Each keyword a stub's constructor takes, PyQt takes with a value of its type."""
        from PyQt6.QtGui import QColor
        from PyQt6.QtWidgets import QApplication
        app = QApplication.instance() or QApplication([])  # noqa: F841 - the displays need it
        samples = {'int': 1, 'bool': True, 'float': 0.5, 'str': 'x', 'QtGui.QColor': QColor('red'),
                   'TLCDCursorPos': Dotrel.TLCDCursorPos, 'TPadding': Dotrel.TPadding,
                   'Keypad': Dotrel.Keypad, 'TLCDColor': Dotrel.TLCDColor.lcdcWhiteOnBlue,
                   'TLCDCursorType': Dotrel.TLCDCursorType.lcduFullMark,
                   'TAlign': Dotrel.TAlign.alTop}
        inits = [(node.name, member) for node in stub_of(Dotrel).body
                 if isinstance(node, ast.ClassDef) for member in node.body
                 if isinstance(member, ast.FunctionDef) and member.name == '__init__']
        keywords = [(name, arg.arg, ast.unparse(arg.annotation))
                    for name, init in inits for arg in init.args.kwonlyargs]
        self.assertIn(('TDotrel', 'LCDColumns', 'int'), keywords)
        for name, keyword, annotation in keywords:
            with self.subTest(name + '.' + keyword):
                value = samples[annotation]
                getattr(Dotrel, name)(**{keyword: value() if callable(value) else value})

    def test_typed_program_passes_mypy(self):
        result = run_mypy(GOOD)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_wrong_uses_are_reported(self):
        program = 'import Dotrel\nd = Dotrel.TDotrel()\n' + '\n'.join(BAD.values()) + '\n'
        result = run_mypy(program)
        reported = {int(line.split(':')[1]) for line in result.stdout.splitlines()
                    if ': error:' in line}
        for line, name in enumerate(BAD, start=3):
            with self.subTest(name):
                self.assertIn(line, reported, result.stdout + result.stderr)


if __name__ == '__main__':
    unittest.main(verbosity=2)
