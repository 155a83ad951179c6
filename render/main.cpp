// dotrel-render: a picture of a character LCD from the command line, drawn by the same core as
// the widget, for documentation and tests.

#include "animation.h"
#include "input.h"
#include "outputfile.h"
#include "dotmatrixpicture.h"
#include "replay.h"

#include "dotmatrixmodel.h"
#include "uDotrelCharMap.h"
#include "uDotrelGlyphs.h"
#include "uDotrelNames.h"

#include <QtCore/QBuffer>
#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>

#include <cstdio>
#include <cstdlib>

using namespace uDotrel;

namespace {

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "dotrel-render: %s\nTry 'dotrel-render --help'.\n", qPrintable(message));
    std::exit(2);
}

int number(const QString &text, int lowest, int highest, const QString &option)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < lowest || value > highest)
        fail(QStringLiteral("--%1 wants a whole number from %2 to %3, not \"%4\"")
                 .arg(option).arg(lowest).arg(highest).arg(text));
    return value;
}

TColor colourOf(const QString &text, const QString &option)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^#?([0-9A-Fa-f]{6})$")).match(text);
    if (!match.hasMatch())
        fail(QStringLiteral("--%1 wants a colour as #RRGGBB, not \"%2\"").arg(option, text));
    return QColorToTColor(QColor(QRgb(match.captured(1).toUInt(nullptr, 16))));
}

// A name of the catalogue, or a message that lists them.
int valueOf(TNameKind kind, const QString &text, const QString &option)
{
    const std::optional<int> value = ValueOfName(kind, text);
    if (!value)
        fail(QStringLiteral("--%1 wants one of %2, not \"%3\"")
                 .arg(option, NameChoices(kind), text));
    return *value;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// \xHH and \\ in raw text, since a command line cannot carry every byte; nothing else after a
// backslash, so that a slip is not drawn as some other code.
QByteArray unescaped(const QByteArray &text)
{
    QByteArray codes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != '\\') {
            codes += text.at(i);
        } else if (text.mid(i + 1, 1) == "\\") {
            codes += '\\';
            ++i;
        } else {
            const QByteArray digits = text.mid(i + 2, 2);
            if (text.mid(i + 1, 1) != "x" || digits.size() != 2 || !isHexDigit(digits.at(0))
                || !isHexDigit(digits.at(1)))
                fail(QStringLiteral("--raw text wants \\xHH (two hex digits) or \\\\ after a backslash, "
                                    "not \"%1\"").arg(QString::fromUtf8(text.mid(i, 4))));
            codes += char(digits.toInt(nullptr, 16));
            i += 3;
        }
    }
    return codes;
}

QByteArray suffixOf(const QString &path)
{
    return path == QLatin1String("-") ? QByteArray() : QFileInfo(path).suffix().toLower().toLatin1();
}

// The picture's format from the output's name; a stream without one gets PPM. A name that says
// a format this program cannot write is refused, stream or not: it must not get another's data.
QByteArray formatFor(const QString &path, OutputFile::Kind kind)
{
    const QByteArray suffix = suffixOf(path);
    const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
    if (!suffix.isEmpty() && writable.contains(suffix))
        return suffix;
    if (AnimationWriter::formats().contains(suffix))
        fail(QStringLiteral("%1: this system writes no still picture in the %2 format; an "
                            "animated %2 comes from --replay")
                 .arg(path, QString::fromLatin1(suffix.toUpper())));
    const bool named = QImageReader::supportedImageFormats().contains(suffix)
                       || suffix == "gif" || suffix == "webp";
    if (kind == OutputFile::Kind::Stream && !named)
        return QByteArrayLiteral("ppm");
    QStringList names;
    for (const QByteArray &format : writable)
        names << QString::fromLatin1(format);
    fail(QStringLiteral("cannot write a picture as %1: end it in .png, .ppm or another format "
                        "this system writes (%2)")
             .arg(path, names.join(QStringLiteral(", "))));
}

// The animations this build writes, for messages: ".gif or .webp".
QString animationNames()
{
    QStringList names;
    for (const QByteArray &format : AnimationWriter::formats())
        names << QStringLiteral(".") + QString::fromLatin1(format);
    return names.isEmpty() ? QStringLiteral("(none in this build: giflib and libwebp were not found)")
                           : names.join(QStringLiteral(" or "));
}

// Plays a recording of dotrel-lcd into an animation at \a path.
int replay(const QString &recording, const QString &path, const Replay::Options &options)
{
    std::unique_ptr<AnimationWriter> writer = AnimationWriter::create(suffixOf(path));
    if (!writer)
        fail(AnimationWriter::formats().isEmpty()
                 ? QStringLiteral("--replay: this build writes no animations (it was built "
                                  "without giflib and libwebp)")
                 : QStringLiteral("--replay writes an animation named %1, not %2")
                       .arg(animationNames(), path));
    // The output is looked at before the recording is read, so that a bad name costs nothing.
    const OutputFile::Target target = OutputFile::inspect(path);
    if (!target.error.isEmpty()) {
        std::fprintf(stderr, "dotrel-render: %s\n", qPrintable(target.error));
        return 1;
    }
    QFile file;
    const bool opened = recording == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                        : (file.setFileName(recording),
                                                           file.open(QIODevice::ReadOnly));
    if (!opened) {
        std::fprintf(stderr, "dotrel-render: cannot read %s: %s\n", qPrintable(recording),
                     qPrintable(file.errorString()));
        return 1;
    }
    QString error;
    const bool played = Replay::play(
        &file, recording == QLatin1String("-") ? QStringLiteral("standard input") : recording,
        options,
        [&writer](const QImage &frame, qint64 duration) {
            return writer->addFrame(frame, duration);
        },
        &error);
    if (!played) {
        std::fprintf(stderr, "dotrel-render: %s\n",
                     qPrintable(writer->errorString().isEmpty() ? error : writer->errorString()));
        return 1;
    }
    const QByteArray animation = writer->finish();
    if (animation.isNull()) {
        std::fprintf(stderr, "dotrel-render: %s\n", qPrintable(writer->errorString()));
        return 1;
    }
    if (!OutputFile::write(path, animation, &error)) {
        std::fprintf(stderr, "dotrel-render: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dotrel-render"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DOTREL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Draws TEXT on a character dot-matrix LCD and writes the picture as PNG, PPM or another\n"
        "format by the output's name.\n"
        "TEXT is UTF-8, one line a row, mapped to character codes through the character set;\n"
        "without TEXT, standard input is read, as far as the display has room. What does not\n"
        "fit is left out with a warning.\n"
        "A regular output file is replaced whole; a FIFO or a device is written in place; a\n"
        "symbolic link, a directory or a file with more than one hard link is refused."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("TEXT"), QStringLiteral("What the display shows."),
                                 QStringLiteral("[TEXT]"));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Picture to write, its format by its extension: .png, .ppm, .bmp, .jpg and the "
                       "others Qt writes here. - is standard output; there, and in a FIFO or a "
                       "device, PPM unless the name has such an extension."),
        QStringLiteral("FILE"), QStringLiteral("dotrel.png"));
    const QCommandLineOption size(QStringLiteral("size"),
        QStringLiteral("Columns x rows of the display, each 1-255."), QStringLiteral("COLUMNSxROWS"),
        QStringLiteral("16x2"));
    const QCommandLineOption charset(QStringLiteral("charset"),
        QStringLiteral("Character set, glyphs and mapping: %1 (sc1602b is the display's own, "
                       "also called builtin; a00 and a02 are the HD44780U's ROMs).")
            .arg(NameChoices(TNameKind::CharacterSet)),
        QStringLiteral("NAME"), NameOf(TNameKind::CharacterSet, csSC1602B));
    const QCommandLineOption raw(QStringLiteral("raw"),
        QStringLiteral("TEXT or the input are character codes, a byte a cell, running on from row "
                       "to row; in TEXT, \\xHH is the code HH and \\\\ a backslash."));
    const QCommandLineOption unmappable(QStringLiteral("unmappable"),
        QStringLiteral("Character shown for text the set cannot show."), QStringLiteral("CHAR"),
        QStringLiteral("?"));
    const QCommandLineOption scheme(QStringLiteral("scheme"),
        QStringLiteral("Colours: %1; custom wants --fore, --back and --panel.")
            .arg(NameChoices(TNameKind::ColorScheme)),
        QStringLiteral("NAME"), NameOf(TNameKind::ColorScheme, lcdcStandard));
    const QCommandLineOption fore(QStringLiteral("fore"), QStringLiteral("Colour of lit dots."),
                                  QStringLiteral("#RRGGBB"));
    const QCommandLineOption back(QStringLiteral("back"), QStringLiteral("Colour of unlit dots."),
                                  QStringLiteral("#RRGGBB"));
    const QCommandLineOption panel(QStringLiteral("panel"), QStringLiteral("Colour of the panel."),
                                   QStringLiteral("#RRGGBB"));
    const QCommandLineOption cellSize(QStringLiteral("cell-size"),
        QStringLiteral("Edge of a dot in pixels, 1-255."), QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption cellGap(QStringLiteral("cell-gap"),
        QStringLiteral("Gap between dots in pixels, 0-255."), QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption dotRows(QStringLiteral("dot-rows"),
        QStringLiteral("Dot rows of a cell, 1-16: 7, 8 with an HD44780's cursor line, 11 for its "
                       "5 x 10 font."),
        QStringLiteral("N"), QStringLiteral("7"));
    const QCommandLineOption padding(QStringLiteral("padding"),
        QStringLiteral("Margins in dot pitches: one value for all four, or LEFT,TOP,RIGHT,BOTTOM."),
        QStringLiteral("N[,N,N,N]"), QStringLiteral("0"));
    const QCommandLineOption cursor(QStringLiteral("cursor"),
        QStringLiteral("Shows the cursor on cell X,Y (from 0,0)."), QStringLiteral("X,Y"));
    const QCommandLineOption cursorShape(QStringLiteral("cursor-shape"),
        QStringLiteral("Shape of the cursor: %1.").arg(NameChoices(TNameKind::CursorShape)),
        QStringLiteral("NAME"), NameOf(TNameKind::CursorShape, lcduFullMark));
    const QCommandLineOption cursorOverlay(QStringLiteral("cursor-overlay"),
        QStringLiteral("The cursor adds its dots to the character instead of replacing it."));
    const QCommandLineOption scale(QStringLiteral("scale"),
        QStringLiteral("Picture pixels per display pixel, 1-8, as on a high-density screen."),
        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption replayOption(QStringLiteral("replay"),
        QStringLiteral("Play a recording of dotrel-lcd --record (- is standard input) into an "
                       "animation that loops, named %1: the module's pictures at their times, the "
                       "cursor blinking, identical frames merged. It takes the size and the look "
                       "from the recording; only -o, --scale, --min-frame-delay and "
                       "--max-duration go with it.")
            .arg(animationNames()),
        QStringLiteral("RECORDING"));
    const QCommandLineOption minFrameDelay(QStringLiteral("min-frame-delay"),
        QStringLiteral("With --replay: the shortest frame in milliseconds, 20-10000; pictures "
                       "shown for less are left out. This bounds the frames a second, and so the "
                       "file's size."),
        QStringLiteral("MS"), QStringLiteral("40"));
    const QCommandLineOption maxDuration(QStringLiteral("max-duration"),
        QStringLiteral("With --replay: the animation stops after this many seconds of the "
                       "recording, 1-86400."),
        QStringLiteral("SECONDS"), QStringLiteral("600"));
    QList<QCommandLineOption> options{output, size, charset, raw, unmappable, scheme, fore, back,
                                      panel, cellSize, cellGap, dotRows, padding, cursor,
                                      cursorShape, cursorOverlay, scale, replayOption,
                                      minFrameDelay, maxDuration};
    for (QCommandLineOption &option : options)
        if (!option.defaultValues().isEmpty())
            option.setDescription(option.description() + QStringLiteral(" Default: %1.")
                                                             .arg(option.defaultValues().first()));
    parser.addOptions(options);
    if (!parser.parse(app.arguments()))
        fail(parser.errorText());
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    if (parser.positionalArguments().size() > 1)
        fail(QStringLiteral("one TEXT at most; quote text with spaces"));

    if (parser.isSet(replayOption)) {
        for (const QCommandLineOption &option : options) {
            const QString name = option.names().constLast();
            if (parser.isSet(option) && option.names() != output.names()
                && option.names() != scale.names() && option.names() != replayOption.names()
                && option.names() != minFrameDelay.names() && option.names() != maxDuration.names())
                fail(QStringLiteral("--%1 does not go with --replay, which takes the size and "
                                    "look from the recording").arg(name));
        }
        if (!parser.positionalArguments().isEmpty())
            fail(QStringLiteral("--replay draws no TEXT"));
        if (!parser.isSet(output))
            fail(QStringLiteral("--replay wants -o NAME.gif or -o NAME.webp"));
        Replay::Options replayOptions;
        replayOptions.scale = number(parser.value(scale), 1, 8, QStringLiteral("scale"));
        replayOptions.minFrameDelay =
            number(parser.value(minFrameDelay), 20, 10000, QStringLiteral("min-frame-delay"));
        replayOptions.maxDuration =
            qint64(number(parser.value(maxDuration), 1, 86400, QStringLiteral("max-duration")))
            * 1000;
        return replay(parser.value(replayOption), parser.value(output), replayOptions);
    }
    if (parser.isSet(minFrameDelay) || parser.isSet(maxDuration))
        fail(QStringLiteral("--min-frame-delay and --max-duration go with --replay"));

    // The display is the widget's model, set up from the options; it draws itself.
    DotMatrixModel display;
    const QRegularExpressionMatch grid =
        QRegularExpression(QStringLiteral("^(\\d{1,3})x(\\d{1,3})$")).match(parser.value(size));
    if (!grid.hasMatch())
        fail(QStringLiteral("--size wants COLUMNSxROWS, such as 20x4"));
    display.setSize(number(grid.captured(1), 1, 255, QStringLiteral("size")),
                    number(grid.captured(2), 1, 255, QStringLiteral("size")));
    const int dotSize = number(parser.value(cellSize), 0, 255, QStringLiteral("cell-size"));
    if (dotSize == 0)
        fail(QStringLiteral("--cell-size 0 makes dots of no pixels, which draw nothing; "
                            "give 1 to 255"));
    display.setCellSize(dotSize);
    display.setCellGap(number(parser.value(cellGap), 0, 255, QStringLiteral("cell-gap")));
    display.setDotRows(number(parser.value(dotRows), kMinDotRows, kMaxDotRows, QStringLiteral("dot-rows")));
    const int pictureScale = number(parser.value(scale), 1, 8, QStringLiteral("scale"));

    const QStringList margins = parser.value(padding).split(QLatin1Char(','));
    if (margins.size() != 1 && margins.size() != 4)
        fail(QStringLiteral("--padding wants one value or four"));
    int margin[4];
    for (int i = 0; i < 4; ++i)
        margin[i] = number(margins.at(margins.size() == 1 ? 0 : i), 0, 65535, QStringLiteral("padding"));
    display.setPadding(QMargins(margin[0], margin[1], margin[2], margin[3]));

    const int schemeIndex = valueOf(TNameKind::ColorScheme, parser.value(scheme), QStringLiteral("scheme"));
    // A scheme of one's own names all its colours.
    if (schemeIndex == 0 && !(parser.isSet(fore) && parser.isSet(back) && parser.isSet(panel)))
        fail(QStringLiteral("--scheme custom wants all of --fore, --back and --panel"));
    display.setColorScheme(TLCDColor(schemeIndex));
    if (parser.isSet(fore) || parser.isSet(back) || parser.isSet(panel))
        display.setColors(
            parser.isSet(fore) ? colourOf(parser.value(fore), QStringLiteral("fore")) : display.foreColor(),
            parser.isSet(back) ? colourOf(parser.value(back), QStringLiteral("back")) : display.backColor(),
            parser.isSet(panel) ? colourOf(parser.value(panel), QStringLiteral("panel"))
                                : display.panelColor());

    const auto set = TCharacterSet(valueOf(TNameKind::CharacterSet, parser.value(charset),
                                           QStringLiteral("charset")));
    const TCharacterMap &map = CharacterSetMap(set);
    display.setGlyphImages(0, CharacterSetImages(set).data(), 256);

    const QString unmappableText = parser.value(unmappable);
    const QByteArray unmappableCode = map.Encode(unmappableText);
    if (unmappableText.size() != 1 || unmappableCode.size() != 1)
        fail(QStringLiteral("--unmappable wants one character the set can show"));

    if (parser.isSet(cursor)) {
        const QRegularExpressionMatch cell =
            QRegularExpression(QStringLiteral("^(\\d{1,3}),(\\d{1,3})$")).match(parser.value(cursor));
        if (!cell.hasMatch())
            fail(QStringLiteral("--cursor wants X,Y, such as 3,1"));
        const int x = number(cell.captured(1), 0, display.columns() - 1, QStringLiteral("cursor"));
        const int y = number(cell.captured(2), 0, display.rows() - 1, QStringLiteral("cursor"));
        // A picture is one moment: the cursor steadily on.
        display.setCursorPosition(x, y);
        display.setCursorBlinks(false);
        display.setCursorVisible(true);
    }
    display.setCursorType(TLCDCursorType(valueOf(TNameKind::CursorShape, parser.value(cursorShape),
                                                 QStringLiteral("cursor-shape"))));
    display.setCursorOverlay(parser.isSet(cursorOverlay));

    if (pictureTooLarge(display, pictureScale))
        fail(QStringLiteral("the picture is too large"));

    // The output is looked at before anything is read or drawn, so that a bad name costs nothing.
    const QString path = parser.value(output);
    const OutputFile::Target target = OutputFile::inspect(path);
    if (!target.error.isEmpty()) {
        std::fprintf(stderr, "dotrel-render: %s\n", qPrintable(target.error));
        return 1;
    }
    const QByteArray format = formatFor(path, target.kind);

    // Text as the user typed it: UTF-8, whatever the locale.
    const int columns = display.columns();
    const int rows = display.rows();
    QByteArray cells;
    bool cut = false;
    if (!parser.positionalArguments().isEmpty()) {
        const QByteArray text = parser.positionalArguments().first().toUtf8();
        cells = parser.isSet(raw) ? cellsOfCodes(unescaped(text), columns, rows, &cut)
                                  : cellsOfLines(linesOf(text), map, unmappableCode.at(0),
                                                 columns, rows, &cut);
    } else {
        // A character takes at most four bytes in UTF-8.
        cells = parser.isSet(raw)
                    ? cellsOfCodes(readRaw(stdin, qsizetype(columns) * rows, &cut), columns, rows,
                                   &cut)
                    : cellsOfLines(readLines(stdin, rows, qsizetype(columns) * 4, &cut), map,
                                   unmappableCode.at(0), columns, rows, &cut);
        if (std::ferror(stdin)) {
            std::fprintf(stderr, "dotrel-render: cannot read standard input\n");
            return 1;
        }
    }
    if (cut)
        std::fprintf(stderr,
                     "dotrel-render: warning: the input does not fit on a %dx%d display; "
                     "the rest is left out\n",
                     columns, rows);

    display.writeAt(0, cells);

    const QImage picture = drawPicture(display, pictureScale);
    if (picture.isNull())
        fail(QStringLiteral("the picture is too large"));

    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(picture)) {
        std::fprintf(stderr, "dotrel-render: cannot make a %s picture: %s\n", format.constData(),
                     qPrintable(writer.errorString()));
        return 1;
    }
    QString error;
    if (!OutputFile::write(path, encoded, &error)) {
        std::fprintf(stderr, "dotrel-render: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
