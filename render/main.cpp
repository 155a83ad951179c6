// dotrel-render: a picture of a character LCD from the command line, drawn by the same core as
// the widget, for documentation and tests.

#include "picture.h"

#include "uDotrelCharMap.h"
#include "uDotrelGlyphs.h"
#include "uHD44780Rom.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QStringList>

#include <algorithm>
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
    const uint rgb = match.captured(1).toUInt(nullptr, 16);
    // TColor is 0x00BBGGRR.
    return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

struct CharacterSet
{
    const char *name;
    const TCharacterMap &(*map)();
    const std::array<TTallGlyphImage, 256> &(*glyphs)();
};

const std::array<TTallGlyphImage, 256> &builtInGlyphs()
{
    static const std::array<TTallGlyphImage, 256> glyphs = [] {
        std::array<TTallGlyphImage, 256> tall{};
        std::transform(BuiltInFontImages().begin(), BuiltInFontImages().end(), tall.begin(),
                       TallGlyphImage);
        return tall;
    }();
    return glyphs;
}

const std::array<TTallGlyphImage, 256> &romA00Glyphs() { return HD44780RomImages(romA00); }
const std::array<TTallGlyphImage, 256> &romA02Glyphs() { return HD44780RomImages(romA02); }

const CharacterSet kCharacterSets[] = {
    {"builtin", &TCharacterMap::BuiltIn, &builtInGlyphs},
    {"a00", &TCharacterMap::HD44780A00, &romA00Glyphs},
    {"a02", &TCharacterMap::HD44780A02, &romA02Glyphs},
};

const char *const kSchemes[] = {"custom", "standard", "white-on-blue", "white-on-black",
                                "black-on-orange", "black-on-white"};
const char *const kCursorShapes[] = {"underline", "double-underline", "full-mark", "full-space",
                                     "insert"};

template<size_t N>
int indexIn(const char *const (&names)[N], const QString &text, const QString &option)
{
    for (size_t i = 0; i < N; ++i)
        if (text == QLatin1String(names[i]))
            return int(i);
    QStringList known;
    for (const char *name : names)
        known << QString::fromLatin1(name);
    fail(QStringLiteral("--%1 wants one of %2, not \"%3\"")
             .arg(option, known.join(QStringLiteral(", ")), text));
}

// \xHH and \\ in raw text, since a command line cannot carry every byte.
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
            bool ok = false;
            const int code = text.mid(i + 2, 2).toInt(&ok, 16);
            if (text.mid(i + 1, 1) != "x" || text.mid(i + 2, 2).size() != 2 || !ok)
                fail(QStringLiteral("--raw text wants \\xHH (two hex digits) or \\\\ after a backslash"));
            codes += char(code);
            i += 3;
        }
    }
    return codes;
}

// Text fills the rows it names, one line a row; raw codes run on from cell to cell.
QByteArray cellsOf(const QByteArray &codes, bool raw, const TCharacterMap &map, char unmappable,
                   const QString &text, int columns, int rows)
{
    QByteArray cells(qsizetype(columns) * rows, '\0');
    if (raw) {
        std::copy_n(codes.constData(), std::min(codes.size(), cells.size()), cells.data());
        return cells;
    }
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int y = 0; y < rows && y < lines.size(); ++y) {
        const QByteArray row = map.Encode(lines.at(y), unmappable).left(columns);
        std::copy_n(row.constData(), row.size(), cells.data() + qsizetype(y) * columns);
    }
    return cells;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dotrel-render"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Draws TEXT on a character dot-matrix LCD and writes the picture as PNG or PPM.\n"
        "TEXT is UTF-8, one line a row, mapped to character codes through the character set;\n"
        "without TEXT, standard input is read."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("TEXT"), QStringLiteral("What the display shows."),
                                 QStringLiteral("[TEXT]"));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Picture to write, PNG or PPM by its name; - writes PPM to standard output."),
        QStringLiteral("FILE"), QStringLiteral("dotrel.png"));
    const QCommandLineOption size(QStringLiteral("size"),
        QStringLiteral("Columns x rows of the display, each 1-255."), QStringLiteral("COLUMNSxROWS"),
        QStringLiteral("16x2"));
    const QCommandLineOption charset(QStringLiteral("charset"),
        QStringLiteral("Character set, glyphs and mapping: builtin (SC1602B), a00 or a02 "
                       "(the HD44780U's ROMs)."),
        QStringLiteral("NAME"), QStringLiteral("builtin"));
    const QCommandLineOption raw(QStringLiteral("raw"),
        QStringLiteral("TEXT or the input are character codes, a byte a cell, running on from row "
                       "to row; in TEXT, \\xHH is the code HH and \\\\ a backslash."));
    const QCommandLineOption unmappable(QStringLiteral("unmappable"),
        QStringLiteral("Character shown for text the set cannot show."), QStringLiteral("CHAR"),
        QStringLiteral("?"));
    const QCommandLineOption scheme(QStringLiteral("scheme"),
        QStringLiteral("Colours: standard, white-on-blue, white-on-black, black-on-orange or "
                       "black-on-white."),
        QStringLiteral("NAME"), QStringLiteral("standard"));
    const QCommandLineOption fore(QStringLiteral("fore"), QStringLiteral("Colour of lit dots."),
                                  QStringLiteral("#RRGGBB"));
    const QCommandLineOption back(QStringLiteral("back"), QStringLiteral("Colour of unlit dots."),
                                  QStringLiteral("#RRGGBB"));
    const QCommandLineOption panel(QStringLiteral("panel"), QStringLiteral("Colour of the panel."),
                                   QStringLiteral("#RRGGBB"));
    const QCommandLineOption cellSize(QStringLiteral("cell-size"),
        QStringLiteral("Edge of a dot in pixels, 0-255."), QStringLiteral("N"), QStringLiteral("3"));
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
        QStringLiteral("underline, double-underline, full-mark, full-space or insert."),
        QStringLiteral("NAME"), QStringLiteral("full-mark"));
    const QCommandLineOption cursorOverlay(QStringLiteral("cursor-overlay"),
        QStringLiteral("The cursor adds its dots to the character instead of replacing it."));
    const QCommandLineOption scale(QStringLiteral("scale"),
        QStringLiteral("Picture pixels per display pixel, 1-8, as on a high-density screen."),
        QStringLiteral("N"), QStringLiteral("1"));
    QList<QCommandLineOption> options{output, size, charset, raw, unmappable, scheme, fore, back,
                                      panel, cellSize, cellGap, dotRows, padding, cursor,
                                      cursorShape, cursorOverlay, scale};
    for (QCommandLineOption &option : options)
        if (!option.defaultValues().isEmpty())
            option.setDescription(option.description() + QStringLiteral(" Default: %1.")
                                                             .arg(option.defaultValues().first()));
    parser.addOptions(options);
    if (!parser.parse(app.arguments()))
        fail(parser.errorText());
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.positionalArguments().size() > 1)
        fail(QStringLiteral("one TEXT at most; quote text with spaces"));

    PictureSettings settings;
    const QRegularExpressionMatch grid =
        QRegularExpression(QStringLiteral("^(\\d{1,3})x(\\d{1,3})$")).match(parser.value(size));
    if (!grid.hasMatch())
        fail(QStringLiteral("--size wants COLUMNSxROWS, such as 20x4"));
    settings.grid.columns = number(grid.captured(1), 1, 255, QStringLiteral("size"));
    settings.grid.rows = number(grid.captured(2), 1, 255, QStringLiteral("size"));
    settings.grid.cellSize = number(parser.value(cellSize), 0, 255, QStringLiteral("cell-size"));
    settings.grid.cellGap = number(parser.value(cellGap), 0, 255, QStringLiteral("cell-gap"));
    settings.grid.dotRows = number(parser.value(dotRows), kMinDotRows, kMaxDotRows, QStringLiteral("dot-rows"));
    settings.scale = number(parser.value(scale), 1, 8, QStringLiteral("scale"));

    const QStringList margins = parser.value(padding).split(QLatin1Char(','));
    if (margins.size() != 1 && margins.size() != 4)
        fail(QStringLiteral("--padding wants one value or four"));
    int margin[4];
    for (int i = 0; i < 4; ++i)
        margin[i] = number(margins.at(margins.size() == 1 ? 0 : i), 0, 65535, QStringLiteral("padding"));
    settings.grid.padding = QMargins(margin[0], margin[1], margin[2], margin[3]);

    const int schemeIndex = indexIn(kSchemes, parser.value(scheme), QStringLiteral("scheme"));
    if (schemeIndex == 0)
        fail(QStringLiteral("--scheme custom: give --fore, --back and --panel instead"));
    settings.colours = kColorSchemes[schemeIndex];
    if (parser.isSet(fore))
        settings.colours.fore = colourOf(parser.value(fore), QStringLiteral("fore"));
    if (parser.isSet(back))
        settings.colours.back = colourOf(parser.value(back), QStringLiteral("back"));
    if (parser.isSet(panel))
        settings.colours.panel = colourOf(parser.value(panel), QStringLiteral("panel"));

    const QString setName = parser.value(charset).toLower();
    const CharacterSet *set = nullptr;
    for (const CharacterSet &candidate : kCharacterSets)
        if (setName == QLatin1String(candidate.name))
            set = &candidate;
    if (!set)
        fail(QStringLiteral("--charset wants builtin, a00 or a02, not \"%1\"").arg(setName));
    settings.glyphs = &set->glyphs();

    const QString unmappableText = parser.value(unmappable);
    const QByteArray unmappableCode = set->map().Encode(unmappableText);
    if (unmappableText.size() != 1 || unmappableCode.size() != 1)
        fail(QStringLiteral("--unmappable wants one character the set can show"));

    // Text as the user typed it: UTF-8, whatever the locale.
    QByteArray input;
    if (!parser.positionalArguments().isEmpty()) {
        input = parser.positionalArguments().first().toUtf8();
        if (parser.isSet(raw))
            input = unescaped(input);
    } else {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            fail(QStringLiteral("cannot read standard input"));
        input = in.readAll();
        if (!parser.isSet(raw) && input.endsWith('\n'))
            input.chop(1);
    }
    settings.cells = cellsOf(input, parser.isSet(raw), set->map(), unmappableCode.at(0),
                         QString::fromUtf8(input), settings.grid.columns, settings.grid.rows);

    if (parser.isSet(cursor)) {
        const QRegularExpressionMatch cell =
            QRegularExpression(QStringLiteral("^(\\d{1,3}),(\\d{1,3})$")).match(parser.value(cursor));
        if (!cell.hasMatch())
            fail(QStringLiteral("--cursor wants X,Y, such as 3,1"));
        const int x = number(cell.captured(1), 0, settings.grid.columns - 1, QStringLiteral("cursor"));
        const int y = number(cell.captured(2), 0, settings.grid.rows - 1, QStringLiteral("cursor"));
        settings.cursor = QPoint(x, y);
    }
    const int shape = indexIn(kCursorShapes, parser.value(cursorShape), QStringLiteral("cursor-shape"));
    settings.cursorImage = TallGlyphImage(BuiltInCursorImages()[size_t(shape)]);
    settings.cursorOverlay = parser.isSet(cursorOverlay);

    const QImage picture = drawPicture(settings);
    if (picture.isNull())
        fail(QStringLiteral("the picture is too large"));

    const QString path = parser.value(output);
    if (path == QLatin1String("-")) {
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly) || !picture.save(&out, "PPM")) {
            std::fprintf(stderr, "dotrel-render: cannot write standard output\n");
            return 1;
        }
        return 0;
    }
    const QByteArray format = path.endsWith(QLatin1String(".ppm"), Qt::CaseInsensitive) ? "PPM" : "PNG";
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, format) || !file.commit()) {
        std::fprintf(stderr, "dotrel-render: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
