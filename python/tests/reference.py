# SPDX-License-Identifier: MIT
"""What a display should look like, drawn straight from the geometry rules.

A cell is 5 x dot_rows dots of cell_size pixels, cell_gap apart; with pitch p = cell_size +
cell_gap, cell (x, y) starts at (p + 6 p x, p + (dot_rows + 1) p y), and the picture is
cell_gap + p (6 columns + 1) wide, cell_gap + p ((dot_rows + 1) rows + 1) tall.
"""

from PyQt6.QtGui import QColor, QImage, QPainter

STANDARD_FORE = QColor(32, 48, 48)
STANDARD_BACK = QColor(128, 160, 112)
STANDARD_PANEL = QColor(144, 176, 128)


def reference_image(codes, glyphs, cell_size=3, cell_gap=1, dot_rows=7):
    """codes: rows of character codes; glyphs: code -> five column ints (missing = all dark)."""
    p = cell_size + cell_gap
    columns, rows = len(codes[0]), len(codes)
    image = QImage(cell_gap + p * (6 * columns + 1), cell_gap + p * ((dot_rows + 1) * rows + 1),
                   QImage.Format.Format_RGB32)
    image.fill(STANDARD_PANEL)
    painter = QPainter(image)
    for y, row in enumerate(codes):
        for x, code in enumerate(row):
            left, top = p + 6 * p * x, p + (dot_rows + 1) * p * y
            dots = glyphs.get(code, (0, 0, 0, 0, 0))
            for r in range(dot_rows):
                for c in range(5):
                    colour = STANDARD_FORE if dots[c] >> r & 1 else STANDARD_BACK
                    painter.fillRect(left + cell_gap + c * p, top + cell_gap + r * p,
                                     cell_size, cell_size, colour)
    painter.end()
    return image


def first_difference(actual, expected):
    """None when both pictures are equal, else where they first differ."""
    if actual.size() != expected.size():
        return f'size {actual.width()}x{actual.height()}, expected {expected.width()}x{expected.height()}'
    a = actual.convertToFormat(QImage.Format.Format_RGB32)
    e = expected.convertToFormat(QImage.Format.Format_RGB32)
    if a == e:
        return None
    for y in range(a.height()):
        for x in range(a.width()):
            if a.pixel(x, y) != e.pixel(x, y):
                return f'pixel ({x}, {y}) is {a.pixel(x, y):08x}, expected {e.pixel(x, y):08x}'
    return None
