// SPDX-License-Identifier: MIT
#ifndef OPTIONS_H
#define OPTIONS_H

#include "uDotrelEnums.h"
#include "uDotrelNames.h"

#include <QtCore/QByteArray>
#include <QtCore/QMargins>
#include <QtCore/QPoint>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <variant>

// What a dotrel-render command line asks for, every value checked on its own and against the
// others (the cursor against the size, --unmappable against the character set). What only the
// output or the input can tell, the program finds out as it goes.
struct RenderOptions
{
    QString output; // -o: a file, a FIFO, a device, or "-" for standard output
    int scale = 1;  // picture pixels per display pixel

    // --replay: a recording of dotrel-lcd ("-" is standard input) played into an animation at
    // output; without one, a picture of the display below.
    std::optional<QString> recording;
    int minFrameDelay = 0;  // milliseconds
    qint64 maxDuration = 0; // milliseconds of the recording
    qint64 maxFramePixels = 0;
    qint64 maxTotalPixels = 0;

    int columns = 0;
    int rows = 0;
    int cellSize = 0;
    int cellGap = 0;
    int dotRows = 0;
    QMargins padding;
    uDotrel::TLCDColor scheme = uDotrel::lcdcStandard;
    // Each over the scheme's own colour when given.
    std::optional<uDotrel::TColor> fore;
    std::optional<uDotrel::TColor> back;
    std::optional<uDotrel::TColor> panel;
    uDotrel::TCharacterSet charset = uDotrel::csSC1602B;
    char unmappable = '?'; // the code shown for text the set cannot show
    std::optional<QPoint> cursor; // its cell, shown steadily
    uDotrel::TLCDCursorType cursorShape = uDotrel::lcduFullMark;
    bool cursorOverlay = false;
    // TEXT and the input are codes, a byte a cell, and TEXT has \xHH escapes.
    bool raw = false;
    std::optional<QByteArray> text; // TEXT as typed, UTF-8; without it, standard input
};

// A command line that ends the program before anything is read or written: --help or
// --version, whose text goes to standard output with code 0, or a mistake, told in one line
// (without the program's name) on standard error with code 2.
struct CommandLineExit
{
    int code = 0;
    QString text;
};

// The options of \a arguments (the program's name first); the first mistake is the one told.
// QCoreApplication has to exist, for the help's and version's text.
std::variant<RenderOptions, CommandLineExit> parseRenderOptions(const QStringList &arguments);

// The format an output's name says, in lower case: empty for standard output or no suffix.
QByteArray suffixOf(const QString &path);

#endif // OPTIONS_H
