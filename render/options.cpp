// SPDX-License-Identifier: MIT
#include "options.h"

#include "animationformats.h"
#include "replay.h"

#include "uDotrelCharMap.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <algorithm>

using namespace uDotrel;

namespace {

// The values of the options, read one after the other. Only the first mistake is kept, as a
// user mends one at a time; after it every value reads as the lowest it may be, which nothing
// uses, since the command line is then refused.
class Reader
{
public:
    // An empty message stands for no mistake yet, so refuse() takes effect only with a text that
    // is not empty.
    bool ok() const { return m_mistake.isEmpty(); }
    QString mistake() const { return m_mistake; }

    void refuse(const QString &message)
    {
        if (ok())
            m_mistake = message;
    }

    // Number is deduced from both bounds, which therefore have to share one type: 1 and 255 give
    // an int, qint64(1) and a qint64 constant give a qint64.
    template <typename Number>
    Number number(const QString &text, Number lowest, Number highest, const QString &option)
    {
        bool ok = false;
        // Read in 64 bits and compared before it is narrowed, so for a range of 1 to 255 the text
        // 4294967297 is refused instead of wrapping round to 1.
        const qint64 value = text.toLongLong(&ok);
        if (ok && value >= lowest && value <= highest)
            return Number(value);
        // The user's text goes in last, so that a %1 typed in it is not taken for a place still to
        // be filled.
        refuse(QStringLiteral("--%1 wants a whole number from %2 to %3, not \"%4\"")
                   .arg(option).arg(lowest).arg(highest).arg(text));
        // A number within the range keeps the checks that follow a mistake on sensible ground: a
        // bad --size leaves 1 column, and the cursor's range is then 0 to 0, not 0 to -1.
        return lowest;
    }

    // The # may be left out and the digits may be of either case: "#FF8000" and "ff8000" both read
    // as 0xFF8000, which is red 255, green 128 and blue 0. Short forms such as #F80 and names such
    // as red are refused.
    TColor colour(const QString &text, const QString &option)
    {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^#?([0-9A-Fa-f]{6})$")).match(text);
        if (match.hasMatch())
            return QColorToTColor(QColor(QRgb(match.captured(1).toUInt(nullptr, 16))));
        refuse(QStringLiteral("--%1 wants a colour as #RRGGBB, not \"%2\"").arg(option, text));
        return 0;
    }

    // A name of the catalogue, or a message that lists them.
    int valueOf(TNameKind kind, const QString &text, const QString &option)
    {
        // The test asks whether the name was found, not whether its value differs from 0.
        if (const std::optional<int> value = ValueOfName(kind, text))
            return *value;
        refuse(QStringLiteral("--%1 wants one of %2, not \"%3\"")
                   .arg(option, NameChoices(kind), text));
        return 0;
    }

private:
    QString m_mistake;
};

} // namespace

QByteArray suffixOf(const QString &path)
{
    // Only what follows the last dot counts, and it is lowered, so "clip.v2.GIF" gives "gif" and
    // can be looked up in animationFormats() as it is.
    return path == QLatin1String("-") ? QByteArray() : QFileInfo(path).suffix().toLower().toLatin1();
}

namespace {

// Past these the options stop meaning anything: no picture this program draws has more pixels
// (dotmatrixpicture.h), and a terapixel is days of work.
constexpr qint64 MaxFramePixelsOption = 536870912;
// Too large for 32 bits, which is why this bound and the value read against it are qint64.
constexpr qint64 MaxTotalPixelsOption = 1000000000000;

// The animations this build writes, for messages: ".gif or .webp".
QString animationNames()
{
    QStringList names;
    for (const QByteArray &format : animationFormats())
        names << QStringLiteral(".") + QString::fromLatin1(format);
    return names.isEmpty() ? QStringLiteral("(none in this build: giflib and libwebp were not found)")
                           : names.join(QStringLiteral(" or "));
}

} // namespace

// Works in three stages. The options are declared and handed to the parser; then a syntax error,
// --help, --version or a second TEXT returns at once; then the values are read through one Reader,
// in a branch of their own with --replay and in the longer part below without it. Nothing is
// printed and the program is not ended here: the caller gets either the checked options or the
// text and code to leave with.
std::variant<RenderOptions, CommandLineExit> parseRenderOptions(const QStringList &arguments)
{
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
    // A default is what value() returns when the option is not given, while isSet() stays false.
    // The code below relies on that difference to tell a name the user chose from "dotrel.png".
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
    const QCommandLineOption replay(QStringLiteral("replay"),
        QStringLiteral("Play a recording of dotrel-lcd --record (- is standard input) into an "
                       "animation that loops, named %1: the module's pictures at their times, the "
                       "cursor blinking, identical frames merged. It takes the size and the look "
                       "from the recording; only -o, --scale, --min-frame-delay, "
                       "--max-duration, --max-frame-pixels and --max-total-pixels go with it.")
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
    // The two pixel budgets are taken from the player's own defaults, so the help and the values
    // used here follow them when they change.
    const Replay::Options replayDefaults;
    const QCommandLineOption maxFramePixels(QStringLiteral("max-frame-pixels"),
        QStringLiteral("With --replay: a recording whose frames (the module's picture at --scale) "
                       "have more pixels is refused before anything is drawn, 1-%1. The "
                       "default keeps the memory under 512 MB.")
            .arg(MaxFramePixelsOption),
        QStringLiteral("N"), QString::number(replayDefaults.maxFramePixels));
    const QCommandLineOption maxTotalPixels(QStringLiteral("max-total-pixels"),
        QStringLiteral("With --replay: the animation stops, with a warning, before the pictures "
                       "drawn (frame pixels times pictures, merged or not) pass this, 1-%1. The "
                       "default keeps a replay under about 30 seconds of CPU.")
            .arg(MaxTotalPixelsOption),
        QStringLiteral("N"), QString::number(replayDefaults.maxTotalPixels));
    // Every option has to be in this list: it is what the parser gets, and what the --replay
    // branch goes through to find options that do not go with a recording.
    QList<QCommandLineOption> all{output, size, charset, raw, unmappable, scheme, fore, back,
                                  panel, cellSize, cellGap, dotRows, padding, cursor, cursorShape,
                                  cursorOverlay, scale, replay, minFrameDelay, maxDuration,
                                  maxFramePixels, maxTotalPixels};
    // Changes the copies in the list, so it has to come before they are handed to the parser.
    // Options without a default, such as --raw and --cursor, keep their description. The constants
    // above stay as they were and still serve for isSet() and value(), which look options up by
    // name.
    for (QCommandLineOption &option : all)
        if (!option.defaultValues().isEmpty())
            option.setDescription(option.description() + QStringLiteral(" Default: %1.")
                                                             .arg(option.defaultValues().first()));
    parser.addOptions(all);

    const auto refused = [](const QString &mistake) { return CommandLineExit{2, mistake}; };
    // parse() reports an error instead of ending the program as process() would. It comes before
    // --help is looked at, so an unknown option next to --help is refused with code 2.
    if (!parser.parse(arguments))
        return refused(parser.errorText());
    // Asked before TEXT and the values are checked, so --help answers even beside a bad --size;
    // with both --help and --version, the help is given.
    if (parser.isSet(QStringLiteral("help")))
        return CommandLineExit{0, parser.helpText()};
    if (parser.isSet(QStringLiteral("version")))
        return CommandLineExit{0, QCoreApplication::applicationName() + QLatin1Char(' ')
                                      + QCoreApplication::applicationVersion() + QLatin1Char('\n')};
    // An unquoted Hello World arrives as two arguments and is refused here, not joined.
    const QStringList texts = parser.positionalArguments();
    if (texts.size() > 1)
        return refused(QStringLiteral("one TEXT at most; quote text with spaces"));

    RenderOptions options;
    // From here on mistakes are gathered in the reader instead of returned, so the order of the
    // checks decides which one the user is told.
    Reader read;
    options.output = parser.value(output);

    if (parser.isSet(replay)) {
        const QList<QCommandLineOption> withReplay{output, scale, replay, minFrameDelay,
                                                   maxDuration, maxFramePixels, maxTotalPixels};
        // An option is matched by its names, as the entries of the list have had their
        // descriptions changed. The last name is the long one: for -o and --output that is
        // "output", which suits the two dashes of the message.
        for (const QCommandLineOption &option : all)
            if (parser.isSet(option)
                && std::none_of(withReplay.begin(), withReplay.end(), [&option](const auto &other) {
                       return other.names() == option.names();
                   }))
                read.refuse(QStringLiteral("--%1 does not go with --replay, which takes the size "
                                           "and look from the recording")
                                .arg(option.names().constLast()));
        if (!texts.isEmpty())
            read.refuse(QStringLiteral("--replay draws no TEXT"));
        // Asks isSet() and not the value, which would be the default dotrel.png; without this the
        // user would be told that a name they never typed is wrong.
        if (!parser.isSet(output))
            read.refuse(QStringLiteral("--replay wants -o NAME.gif or -o NAME.webp"));
        options.recording = parser.value(replay);
        options.scale = read.number(parser.value(scale), 1, 8, QStringLiteral("scale"));
        options.minFrameDelay =
            read.number(parser.value(minFrameDelay), 20, 10000, QStringLiteral("min-frame-delay"));
        // Given in seconds and kept in milliseconds: the default 600 becomes 600000.
        options.maxDuration =
            qint64(read.number(parser.value(maxDuration), 1, 86400, QStringLiteral("max-duration")))
            * 1000;
        options.maxFramePixels = read.number(parser.value(maxFramePixels), qint64(1),
                                             MaxFramePixelsOption, QStringLiteral("max-frame-pixels"));
        options.maxTotalPixels = read.number(parser.value(maxTotalPixels), qint64(1),
                                             MaxTotalPixelsOption, QStringLiteral("max-total-pixels"));
        // Standard output has no suffix to choose a format by, so "-o -" is refused here as well
        // as names such as clip.png.
        if (!animationFormats().contains(suffixOf(options.output)))
            read.refuse(animationFormats().isEmpty()
                            ? QStringLiteral("--replay: this build writes no animations (it was "
                                             "built without giflib and libwebp)")
                            : QStringLiteral("--replay writes an animation named %1, not %2")
                                  .arg(animationNames(), options.output));
        // The branch ends here, so the fields that describe a display, such as columns and rows,
        // keep their initial values beside a recording.
        if (!read.ok())
            return refused(read.mistake());
        return options;
    }
    // The reverse of the check above: options that only a replay uses are refused, not ignored.
    // --scale and -o serve both ways and are not listed.
    for (const QCommandLineOption &option : {minFrameDelay, maxDuration, maxFramePixels, maxTotalPixels})
        if (parser.isSet(option))
            read.refuse(QStringLiteral("--%1 goes with --replay").arg(option.names().constLast()));

    // Takes "20x4" as 20 columns and 4 rows; the x has to be small. The pattern limits only the
    // digits, so 0x2 and 300x2 pass it and are refused by the ranges below. Without a match both
    // captures are empty, number() returns 1 for each, and the message about the form stays the
    // one told.
    const QRegularExpressionMatch grid =
        QRegularExpression(QStringLiteral("^(\\d{1,3})x(\\d{1,3})$")).match(parser.value(size));
    if (!grid.hasMatch())
        read.refuse(QStringLiteral("--size wants COLUMNSxROWS, such as 20x4"));
    options.columns = read.number(grid.captured(1), 1, 255, QStringLiteral("size"));
    options.rows = read.number(grid.captured(2), 1, 255, QStringLiteral("size"));
    // Read from 0, not 1, so that a zero gets the message of its own below. A text that is no
    // number also reads as 0, but then the refusal that follows changes nothing, as the first
    // mistake is kept.
    options.cellSize = read.number(parser.value(cellSize), 0, 255, QStringLiteral("cell-size"));
    if (options.cellSize == 0)
        read.refuse(QStringLiteral("--cell-size 0 makes dots of no pixels, which draw nothing; "
                                   "give 1 to 255"));
    options.cellGap = read.number(parser.value(cellGap), 0, 255, QStringLiteral("cell-gap"));
    options.dotRows = read.number(parser.value(dotRows), kMinDotRows, kMaxDotRows,
                                  QStringLiteral("dot-rows"));
    options.scale = read.number(parser.value(scale), 1, 8, QStringLiteral("scale"));

    // One value serves all four sides; four are taken as left, top, right and bottom, so "2,1,2,1"
    // gives 2 at the sides and 1 above and below. With another count, value() returns an empty
    // string past the end of the list, which number() turns into 0.
    const QStringList margins = parser.value(padding).split(QLatin1Char(','));
    if (margins.size() != 1 && margins.size() != 4)
        read.refuse(QStringLiteral("--padding wants one value or four"));
    int margin[4];
    for (int i = 0; i < 4; ++i)
        margin[i] = read.number(margins.value(margins.size() == 1 ? 0 : i), 0, 65535,
                                QStringLiteral("padding"));
    options.padding = QMargins(margin[0], margin[1], margin[2], margin[3]);

    // The number becomes the enumeration only after the catalogue has given it; an unknown name
    // becomes 0, and the options are then not returned.
    options.scheme = TLCDColor(read.valueOf(TNameKind::ColorScheme, parser.value(scheme),
                                            QStringLiteral("scheme")));
    // A scheme of one's own names all its colours.
    if (options.scheme == lcdcCustom
        && !(parser.isSet(fore) && parser.isSet(back) && parser.isSet(panel)))
        read.refuse(QStringLiteral("--scheme custom wants all of --fore, --back and --panel"));
    // The panel first: of more than one bad colour, the panel's is the one told.
    if (parser.isSet(panel))
        options.panel = read.colour(parser.value(panel), QStringLiteral("panel"));
    // Read only when given: the value of an absent colour is an empty string, which colour() would
    // refuse. A field left empty leaves the scheme's colour in force.
    if (parser.isSet(back))
        options.back = read.colour(parser.value(back), QStringLiteral("back"));
    if (parser.isSet(fore))
        options.fore = read.colour(parser.value(fore), QStringLiteral("fore"));

    options.charset = TCharacterSet(read.valueOf(TNameKind::CharacterSet, parser.value(charset),
                                                 QStringLiteral("charset")));
    // Needs the character set read just before, since the same character may have a code in one
    // set and none in another. The text has to be one UTF-16 unit and its encoding one byte, so an
    // empty value, "ab" and a character outside the basic plane are refused.
    const QString unmappableText = parser.value(unmappable);
    const QByteArray unmappableCode = CharacterSetMap(options.charset).Encode(unmappableText);
    if (unmappableText.size() != 1 || unmappableCode.size() != 1)
        read.refuse(QStringLiteral("--unmappable wants one character the set can show"));
    else
        options.unmappable = unmappableCode.at(0);

    // Comes after --size, as the cell has to lie on the display: at 16x2, X goes from 0 to 15 and
    // Y from 0 to 1, so "16,0" has the right form but is refused by its range.
    if (parser.isSet(cursor)) {
        const QRegularExpressionMatch cell =
            QRegularExpression(QStringLiteral("^(\\d{1,3}),(\\d{1,3})$")).match(parser.value(cursor));
        if (!cell.hasMatch())
            read.refuse(QStringLiteral("--cursor wants X,Y, such as 3,1"));
        const int x = read.number(cell.captured(1), 0, options.columns - 1, QStringLiteral("cursor"));
        const int y = read.number(cell.captured(2), 0, options.rows - 1, QStringLiteral("cursor"));
        options.cursor = QPoint(x, y);
    }
    options.cursorShape = TLCDCursorType(read.valueOf(
        TNameKind::CursorShape, parser.value(cursorShape), QStringLiteral("cursor-shape")));
    options.cursorOverlay = parser.isSet(cursorOverlay);
    options.raw = parser.isSet(raw);
    // An empty TEXT is still a TEXT: the field is then set and empty, while without the argument
    // it stays unset. Escapes of --raw are left in it as typed.
    if (!texts.isEmpty())
        options.text = texts.first().toUtf8();

    // The one place where the mistakes gathered since the --replay branch are looked at; a check
    // added below it would go unnoticed.
    if (!read.ok())
        return refused(read.mistake());
    return options;
}
