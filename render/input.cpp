// SPDX-License-Identifier: MIT
#include "input.h"

#include <QtCore/QString>

#include <algorithm>

// Turns bytes from a stream or the command line into a display's cells, one byte each, row after
// row. readRaw() and readLines() take at most one byte beyond what fits; cellsOfCodes() and
// cellsOfLines() then fill exactly columns x rows cells, leaving 0 where input runs short. *cut is
// only ever set to true, so callers start it at false and can share it between both steps.
QByteArray readRaw(std::FILE *in, qsizetype cells, bool *cut)
{
    QByteArray bytes(cells + 1, Qt::Uninitialized);
    bytes.resize(qsizetype(std::fread(bytes.data(), 1, size_t(bytes.size()), in)));
    if (bytes.size() > cells) {
        *cut = true;
        bytes.truncate(cells);
    }
    return bytes;
}

QList<QByteArray> readLines(std::FILE *in, int rows, qsizetype lineBytes, bool *cut)
{
    QList<QByteArray> lines;
    while (lines.size() < rows) {
        int c = std::getc(in);
        if (c == EOF)
            return lines;
        QByteArray line;
        for (; c != EOF && c != '\n'; c = std::getc(in)) {
            // Tested before adding, so a line of exactly lineBytes bytes followed by a newline is
            // whole.
            if (line.size() == lineBytes) {
                *cut = true;
                lines << line;
                return lines;
            }
            line += char(c);
        }
        lines << line;
        if (c == EOF)
            return lines;
    }
    if (std::getc(in) != EOF)
        *cut = true;
    return lines;
}

QList<QByteArray> linesOf(const QByteArray &text)
{
    if (text.isEmpty())
        return {};
    // Without the chop, "a\n" would give a second, empty line.
    return (text.endsWith('\n') ? text.chopped(1) : text).split('\n');
}

QByteArray cellsOfCodes(const QByteArray &codes, int columns, int rows, bool *cut)
{
    QByteArray cells(qsizetype(columns) * rows, '\0');
    if (codes.size() > cells.size())
        *cut = true;
    std::copy_n(codes.constData(), std::min(codes.size(), cells.size()), cells.data());
    return cells;
}

QByteArray cellsOfLines(const QList<QByteArray> &lines, const uDotrel::TCharacterMap &map,
                        char unmappable, int columns, int rows, bool *cut)
{
    QByteArray cells(qsizetype(columns) * rows, '\0');
    if (lines.size() > rows)
        *cut = true;
    for (int y = 0; y < rows && y < lines.size(); ++y) {
        // Columns are counted after mapping, since a UTF-8 character may take several bytes.
        QByteArray row = map.Encode(QString::fromUtf8(lines.at(y)), unmappable);
        if (row.size() > columns) {
            *cut = true;
            row.truncate(columns);
        }
        std::copy_n(row.constData(), row.size(), cells.data() + qsizetype(y) * columns);
    }
    return cells;
}
