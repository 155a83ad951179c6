# SPDX-License-Identifier: MIT
"""Writes the type stub of the package Dotrel from the one sip writes for _Dotrel.

    flatten_stub.py <sip's _Dotrel.pyi> <Dotrel/__init__.pyi to write>

sip describes the C++ namespace as a class uDotrel holding everything; the package hands its
contents out at module level, with the enumerators under their plain names and a set<Property>
beside each Set<Property> of the widget that Designer sets (see Dotrel/__init__.py), and the
Qt properties that PyQt takes by keyword in each constructor. The other signatures stay sip's.
The package must be importable (PYTHONPATH), for those setters are made when it loads.
"""

import importlib
import re
import sys

NAMESPACE = 'uDotrel'
INDENT = '    '


def split_stub(lines):
    """The lines before the namespace class (imports) and its body, dedented to module level."""
    start = next(i for i, line in enumerate(lines)
                 if line.startswith(f'class {NAMESPACE}('))
    header, body = lines[:start], []
    for line in lines[start + 1:]:
        if line.strip() and not line.startswith(INDENT):
            raise SystemExit(f'unexpected module-level line after the namespace: {line!r}')
        body.append(line[len(INDENT):])
    return header, body


def imports_of(header):
    # sip's aliases (PYQT_SIGNAL, PYQT_SLOT) are not names of the module; only imports are kept.
    return [line for line in header if line.startswith(('import ', 'from '))]


def unqualified(line):
    return re.sub(rf'\b{NAMESPACE}\.', '', line)


def as_function(line):
    # A namespace function is a plain function of the module, not a method.
    return re.sub(r'^def (\w+)\(self(, )?', r'def \1(', line)


def blocks_of(body):
    """The module-level statements of the body: (first line, all its lines)."""
    blocks = []
    for line in body:
        starts = line and not line[0].isspace()
        if starts and not (blocks and blocks[-1][1][-1].startswith('@')):
            blocks.append((line, [line]))
        elif blocks:
            blocks[-1][1].append(line)
    return blocks


def enumerators(lines):
    return [m.group(1) for line in lines if (m := re.match(r'\s+(\w+) = \.\.\.', line))]


def form_setters(cls, lines):
    """Lines declaring the set<Property> the package adds to cls, typed as Set<Property>."""
    declared = {m.group(1): line for line in lines
                if (m := re.match(r'\s+def (\w+)\(', line))}
    added = []
    for name in sorted(vars(cls)):
        twin = 'S' + name[1:]
        if name.startswith('set') and name not in declared and twin in declared:
            added.append(declared[twin].replace(f'def {twin}(', f'def {name}(', 1))
    return added


# Python types of the Qt properties' C++ types; the enumerations and the package's own classes
# are named as the stub names them.
PROPERTY_TYPES = {
    'int': 'int', 'bool': 'bool', 'double': 'float', 'QString': 'str', 'QColor': 'QtGui.QColor',
    'uint': 'int',
}


def property_type(prop, package):
    if prop.isEnumType():
        return prop.enumerator().name()
    name = prop.typeName()
    pointee = re.fullmatch(rf'{NAMESPACE}::(\w+)\s*\*', name)
    if pointee and hasattr(package, pointee.group(1)):
        return pointee.group(1)
    if name not in PROPERTY_TYPES:
        raise SystemExit(f'no Python type for the Qt property {prop.name()} of type {name}')
    return PROPERTY_TYPES[name]


def property_keywords(cls, package):
    """PyQt sets any writable Qt property passed by keyword to a QObject's constructor: its own
    properties, as keyword-only parameters (the base classes' are not in PyQt6's stubs either)."""
    meta = getattr(cls, 'staticMetaObject', None)
    if meta is None:
        return ''
    keywords = [meta.property(index) for index in range(meta.propertyOffset(),
                                                         meta.propertyCount())]
    return ''.join(f', {prop.name()}: {property_type(prop, package)} = ...'
                   for prop in keywords if prop.isWritable())


def with_property_keywords(lines, keywords):
    if not keywords:
        return lines
    result = []
    for line in lines:
        init = re.match(r'(\s+def __init__\(self.*?)(\) -> None: \.\.\.)$', line)
        if init:
            if '*' in init.group(1):
                raise SystemExit(f'a constructor with * already: {line!r}')
            line = init.group(1) + ', *' + keywords + init.group(2)
        elif 'def __init__(' in line:
            raise SystemExit(f'a constructor of an unexpected form: {line!r}')
        result.append(line)
    return result


def flatten(text, package):
    header, body = split_stub(text.splitlines())
    out = ['# Type hints of the package Dotrel, made by flatten_stub.py from the stub sip writes',
           '# for Dotrel._Dotrel, whose namespace class the package hands out at module level.',
           '', *imports_of(header), '']
    names, plain_enumerators = [], []
    for first, lines in blocks_of(body):
        lines = [unqualified(line) for line in lines]
        klass = re.match(r'class (\w+)\((.*)\):', first)
        if klass:
            names.append(klass.group(1))
            if klass.group(2) == 'enum.Enum':
                plain_enumerators += [(e, klass.group(1)) for e in enumerators(lines)]
            else:
                while lines and not lines[-1].strip():
                    lines.pop()
                cls = getattr(package, klass.group(1))
                lines = with_property_keywords(lines, property_keywords(cls, package))
                lines += form_setters(cls, lines) + ['']
            out += ['', *lines]
        else:
            lines = [as_function(line) for line in lines]
            names += [m.group(1) for line in lines if (m := re.match(r'def (\w+)\(', line))]
            out += lines
    # What the package adds in Python (the bus and pin stand-ins) is typed where it is written.
    added = sorted(set(package.__all__) - set(names) - {name for name, _ in plain_enumerators})
    out += ['', *(f'from {getattr(package, name).__module__} import {name} as {name}'
                  for name in added)]
    names += added
    out += ['', '# The enumerators under their plain names, as C++ code names them.']
    out += [f'{name}: {enum}' for name, enum in plain_enumerators]
    names += [name for name, _ in plain_enumerators]
    out += ['', '__all__ = [', *(f'    {name!r},' for name in names), ']']
    return '\n'.join(out) + '\n'


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    with open(sys.argv[1], encoding='utf-8') as source:
        text = source.read()
    # This script's directory holds the package's sources, without the extension: the built
    # package must come from PYTHONPATH.
    del sys.path[0]
    result = flatten(text, importlib.import_module('Dotrel'))
    with open(sys.argv[2], 'w', encoding='utf-8') as target:
        target.write(result)


if __name__ == '__main__':
    main()
