# SPDX-License-Identifier: MIT
"""mypy passes every Python example: each ```python block of README.md and docs/*.md and each
file under examples/, read against the package's stubs that PYTHONPATH finds.

A block that is only a fragment of a program follows a line `<!-- mypy: skip -->`.
"""

import glob
import os
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
BLOCK = re.compile(r'^(<!-- mypy: skip -->\n)?( *)```python\n(.*?)^\2```$', re.S | re.M)

# Modules the examples use that ship no type hints: mypy takes them as Any.
CONFIG = '''[mypy]
check_untyped_defs = True
warn_unused_configs = True

[mypy-luma.*,dotrel_pytest.*]
ignore_missing_imports = True
'''


def blocks(document):
    """(first line, code) of each block to check, dedented as it would run."""
    with open(document, encoding='utf-8') as source:
        text = source.read()
    for match in BLOCK.finditer(text):
        if match.group(1):
            continue
        indent = len(match.group(2))
        code = ''.join(line[indent:] + '\n' for line in match.group(3).splitlines())
        yield text.count('\n', 0, match.start(3)), code


class DocExamplesTest(unittest.TestCase):
    def test_examples_pass_mypy(self):
        documents = [os.path.join(ROOT, 'README.md'),
                     *sorted(glob.glob(os.path.join(ROOT, 'docs', '*.md')))]
        files = sorted(glob.glob(os.path.join(ROOT, 'examples', '**', '*.py'), recursive=True))
        self.assertTrue(files)
        with tempfile.TemporaryDirectory() as work:
            where = {}  # file mypy reads -> (document, line of its fence)
            os.mkdir(os.path.join(work, 'blocks'))
            for document in documents:
                name = os.path.relpath(document, ROOT)
                for line, code in blocks(document):
                    path = os.path.join(work, 'blocks',
                                        '%s_%d.py' % (re.sub(r'\W', '_', name), line))
                    with open(path, 'w', encoding='utf-8') as target:
                        target.write(code)
                    where[path] = (name, line)
            self.assertGreater(len(where), 5)
            config = os.path.join(work, 'mypy.ini')
            with open(config, 'w', encoding='utf-8') as target:
                target.write(CONFIG)
            result = subprocess.run(
                [sys.executable, '-m', 'mypy', '--config-file', config, '--no-error-summary',
                 '--cache-dir', os.path.join(work, 'cache'), *where, *files],
                capture_output=True, text=True, timeout=300, cwd=work)
            report = result.stdout + result.stderr
            # A block's lines as the document numbers them.
            for path, (name, fence) in where.items():
                report = re.sub(r'(?m)^%s:(\d+)' % re.escape(os.path.relpath(path, work)),
                                lambda m, name=name, fence=fence:
                                    '%s:%d' % (name, fence + int(m.group(1))),
                                report)
        self.assertEqual(result.returncode, 0, report)


if __name__ == '__main__':
    unittest.main(verbosity=2)
