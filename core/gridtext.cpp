// SPDX-License-Identifier: MIT
#include "gridtext.h"

#include "uDotrelCharMap.h"

#include <QtCore/QStringList>

namespace uDotrel {

// Decodes row by row, cuts white space from each line's end and then empty lines from the text's
// end.
QString GridText(const quint8 *codes, int columns, int rows, const TCharacterMap &map)
{
    QStringList lines;
    for (int y = 0; y < rows; ++y) {
        QString line = map.Decode(QByteArrayView(codes + qsizetype(y) * columns, columns));
        qsizetype end = line.size();
        while (end > 0 && line.at(end - 1).isSpace())
            --end;
        line.truncate(end);
        lines.append(line);
    }
    // Empty rows above a filled one stay; an all-blank grid gives an empty string.
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

} // namespace uDotrel
