// SPDX-License-Identifier: MIT
// dotrel-render: a picture of a character LCD from the command line, drawn by the same core as
// the widget, for documentation and tests.

#include "animationformats.h"
#include "input.h"
#include "options.h"
#include "outputfile.h"
#include "dotmatrixpicture.h"
#include "replay.h"

#include "dotmatrixmodel.h"
#include "uDotrelCharMap.h"
#include "uDotrelGlyphs.h"
#include "uDotrelNames.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>

#include <cstdio>
#include <cstdlib>

using namespace uDotrel;

namespace {

void tellMistake(const QString &message)
{
    std::fprintf(stderr, "dotrel-render: %s\nTry 'dotrel-render --help'.\n", qPrintable(message));
}

// A mistake only the output or the input shows, told as the command line's are.
[[noreturn]] void fail(const QString &message)
{
    tellMistake(message);
    std::exit(2);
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

// The picture's format from the output's name; a stream without one gets PPM. A name that says
// a format this program cannot write is refused, stream or not: it must not get another's data.
QByteArray formatFor(const QString &path, OutputFile::Kind kind)
{
    const QByteArray suffix = suffixOf(path);
    const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
    if (!suffix.isEmpty() && writable.contains(suffix))
        return suffix;
    if (animationFormats().contains(suffix))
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

// Plays the recording of dotrel-lcd into an animation at the output, whose name the options say
// this build writes.
int replay(const RenderOptions &options)
{
    const QString &recording = *options.recording;
    const QString &path = options.output;
    std::unique_ptr<AnimationWriter> writer = makeAnimationWriter(suffixOf(path));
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
    QString warning;
    Replay::Options replayOptions;
    replayOptions.scale = options.scale;
    replayOptions.minFrameDelay = options.minFrameDelay;
    replayOptions.maxDuration = options.maxDuration;
    replayOptions.maxFramePixels = options.maxFramePixels;
    replayOptions.maxTotalPixels = options.maxTotalPixels;
    Replay::Outcome outcome;
    const bool played = Replay::play(
        &file, recording == QLatin1String("-") ? QStringLiteral("standard input") : recording,
        replayOptions,
        [&writer](const QImage &frame, qint64 duration) {
            return writer->addFrame(frame, duration);
        },
        &error, &outcome, &warning);
    if (!warning.isEmpty())
        std::fprintf(stderr, "dotrel-render: warning: %s\n", qPrintable(warning));
    const char *const raisedBy = outcome.limit == Replay::Outcome::FramePixels ? "--max-frame-pixels"
                                                                               : "--max-total-pixels";
    if (!played) {
        if (outcome.limit != Replay::Outcome::None)
            error += QStringLiteral("; %1 N raises it").arg(QLatin1String(raisedBy));
        std::fprintf(stderr, "dotrel-render: %s\n",
                     qPrintable(writer->errorString().isEmpty() ? error : writer->errorString()));
        return 1;
    }
    if (outcome.limit == Replay::Outcome::TotalPixels)
        std::fprintf(stderr,
                     "dotrel-render: warning: the animation stops at %s s of the recording, where "
                     "its pictures would pass %lld pixels; %s N raises it\n",
                     qPrintable(QString::number(double(outcome.stoppedAt) / 1000, 'f', 3)),
                     qlonglong(options.maxTotalPixels), raisedBy);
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

// Draws the display the options describe, showing TEXT or what standard input brings, into a
// picture at the output.
int draw(const RenderOptions &options)
{
    // The display is the widget's model, set up from the options; it draws itself.
    DotMatrixModel display;
    display.setSize(options.columns, options.rows);
    display.setCellSize(options.cellSize);
    display.setCellGap(options.cellGap);
    display.setDotRows(options.dotRows);
    display.setPadding(options.padding);
    display.setColorScheme(options.scheme);
    if (options.fore || options.back || options.panel)
        display.setColors(options.fore.value_or(display.foreColor()),
                          options.back.value_or(display.backColor()),
                          options.panel.value_or(display.panelColor()));
    const TCharacterMap &map = CharacterSetMap(options.charset);
    display.setGlyphImages(0, CharacterSetImages(options.charset).data(), 256);
    if (options.cursor) {
        // A picture is one moment: the cursor steadily on.
        display.setCursorPosition(options.cursor->x(), options.cursor->y());
        display.setCursorBlinks(false);
        display.setCursorVisible(true);
    }
    display.setCursorType(options.cursorShape);
    display.setCursorOverlay(options.cursorOverlay);

    if (pictureTooLarge(display, options.scale))
        fail(QStringLiteral("the picture is too large"));

    // The output is looked at before anything is read or drawn, so that a bad name costs nothing.
    const QString &path = options.output;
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
    if (options.text) {
        cells = options.raw ? cellsOfCodes(unescaped(*options.text), columns, rows, &cut)
                            : cellsOfLines(linesOf(*options.text), map, options.unmappable,
                                           columns, rows, &cut);
    } else {
        // A character takes at most four bytes in UTF-8.
        cells = options.raw
                    ? cellsOfCodes(readRaw(stdin, qsizetype(columns) * rows, &cut), columns, rows,
                                   &cut)
                    : cellsOfLines(readLines(stdin, rows, qsizetype(columns) * 4, &cut), map,
                                   options.unmappable, columns, rows, &cut);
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

    const QImage picture = drawPicture(display, options.scale);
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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dotrel-render"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DOTREL_VERSION));

    const std::variant<RenderOptions, CommandLineExit> parsed = parseRenderOptions(app.arguments());
    if (const auto *exit = std::get_if<CommandLineExit>(&parsed)) {
        if (exit->code == 0)
            std::fputs(qPrintable(exit->text), stdout);
        else
            tellMistake(exit->text);
        return exit->code;
    }
    const RenderOptions &options = std::get<RenderOptions>(parsed);
    return options.recording ? replay(options) : draw(options);
}
