// SPDX-License-Identifier: MIT
#ifndef INPUT_H
#define INPUT_H

#include "uDotrelCharMap.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>

#include <cstdio>

// What dotrel-render shows, read no further than the display can show, so that endless input
// (a pipe from yes, /dev/zero) still makes a picture. Each call sets *cut when it had to leave
// something out: more bytes, lines or characters than the display has room for.

// Raw codes: at most \a cells bytes of \a in, and one byte more to know whether there were more.
QByteArray readRaw(std::FILE *in, qsizetype cells, bool *cut);

// Text: at most \a rows lines of at most \a lineBytes bytes each, newlines left out. A line
// longer than that ends the reading, since its end may never come.
QList<QByteArray> readLines(std::FILE *in, int rows, qsizetype lineBytes, bool *cut);

// TEXT from the command line as lines; a newline at the end ends the last line.
QList<QByteArray> linesOf(const QByteArray &text);

// columns x rows cells: raw codes running on from row to row, or UTF-8 lines mapped one a row.
QByteArray cellsOfCodes(const QByteArray &codes, int columns, int rows, bool *cut);
QByteArray cellsOfLines(const QList<QByteArray> &lines, const uDotrel::TCharacterMap &map,
                        char unmappable, int columns, int rows, bool *cut);

#endif // INPUT_H
