// SPDX-License-Identifier: MIT
// dotrel-render as a user runs it: the picture it writes against the reference rasteriser, its
// help, its answers to bad options, input that does not end and outputs that must not be replaced;
// the replay's budgets of pixels.
#include "animationdecoder.h"
#include "dotreltestutil.h"

#include <QtCore/QBuffer>
#include <QtCore/QDirIterator>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <QtTest/QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Sanitizers reserve more address space than any cap would allow.
#if defined(__SANITIZE_ADDRESS__)
#define DOTREL_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define DOTREL_TEST_SANITIZED 1
#endif
#endif

using namespace uDotrel;
using namespace dotreltest;

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run finished(QProcess &process)
{
    Run run;
    if (!process.waitForFinished(20000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

Run render(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(QStringLiteral(DOTREL_RENDER), arguments);
    process.write(input);
    process.closeWriteChannel();
    return finished(process);
}

// With its address space capped where the build allows, so that reading without bound fails
// at once instead of filling the machine.
void startCapped(QProcess &process, const QStringList &arguments)
{
#ifndef DOTREL_TEST_SANITIZED
    const QString prlimit = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
    if (!prlimit.isEmpty()) {
        process.start(prlimit, QStringList{QStringLiteral("--as=1073741824"), QStringLiteral("--"),
                                           QStringLiteral(DOTREL_RENDER)}
                                   + arguments);
        return;
    }
#endif
    process.start(QStringLiteral(DOTREL_RENDER), arguments);
}

bool isFifo(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
}

bool isCharacterDevice(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISCHR(status.st_mode);
}

// Everything under \a directory, links unfollowed: names, kinds, link targets, hard link
// counts and contents.
QStringList snapshot(const QString &directory)
{
    QStringList entries;
    QDirIterator it(directory, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QString entry = info.filePath() + QLatin1Char(' ');
        struct stat status = {};
        ::lstat(QFile::encodeName(info.filePath()).constData(), &status);
        if (S_ISLNK(status.st_mode)) {
            char target[4096];
            const ssize_t length = ::readlink(QFile::encodeName(info.filePath()).constData(),
                                              target, sizeof target);
            entry += QStringLiteral("link to ") + QString::fromLocal8Bit(target, qMax<ssize_t>(length, 0));
        } else if (S_ISDIR(status.st_mode)) {
            entry += QStringLiteral("directory");
        } else {
            QFile file(info.filePath());
            entry += QStringLiteral("%1 names: ").arg(qulonglong(status.st_nlink))
                     + (file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().toHex())
                                                       : QStringLiteral("unreadable"));
        }
        entries << entry;
    }
    entries.sort();
    return entries;
}

QImage picture(const QStringList &arguments, const QByteArray &input = {})
{
    Run run = render(arguments + QStringList{QStringLiteral("-o"), QStringLiteral("-")}, input);
    if (run.exitCode != 0)
        qWarning("dotrel-render failed: %s", run.err.constData());
    return QImage::fromData(run.out, "PPM");
}

// A module that shows "Hi" and turns its display on and off every 40 ms: a frame each time.
QByteArray flashingRecording(const QByteArray &size, int toggles)
{
    QByteArray text = "dotrel-recording 1\nsize " + size
                      + "\nrom A00\ncolours 203030 80a070 90b080\n0 i 0 30\n0 d 0 48\n0 d 0 69\n";
    for (int i = 0; i < toggles; ++i)
        text += QByteArray::number(i * 40) + (i % 2 ? " i 0 08\n" : " i 0 0c\n");
    return text + QByteArray::number(toggles * 40) + " end\n";
}

} // namespace

Q_DECLARE_METATYPE(dotreltest::Reference)
// What already lies at the name dotrel-render is told to write.
enum class Occupant { LinkToFile, DanglingLink, Directory, NoDirectory, HardLinkedFile, ReadOnlyDirectory };
Q_DECLARE_METATYPE(Occupant)

class tst_DotrelRender : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pictures_data();
    void pictures();
    void doubleScaleIsTheSamePictureCrisp();
    void formatByName_data();
    void formatByName();
    void helpListsEveryOptionVersionTellsIt();
    void badInput_data();
    void badInput();
    void endlessInputIsCut_data();
    void endlessInputIsCut();
    void cutInputWarnsOnce_data();
    void cutInputWarnsOnce();
    void fifoStaysAFifo_data();
    void fifoStaysAFifo();
    void fifoNamedForAnotherFormatGetsNothing();
    void replayRefuses_data();
    void replayRefuses();
    void replayBudget_data();
    void replayBudget();
    void deviceStaysADevice_data();
    void deviceStaysADevice();
    void refusedOutput_data();
    void refusedOutput();
};

void tst_DotrelRender::pictures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<Reference>("expected");

    const TGlyphImage a = pattern("7E1111117E");
    const TGlyphImage b = pattern("7F48444438");
    const TGlyphImage yen = pattern("15167C1615");
    const TGlyphImage katakanaA = pattern("01413D0907");

    Reference plain;
    plain.text = {"Ab..............", "..A............."};
    plain.glyphs = {{'A', a}, {'b', b}};
    QTest::newRow("text, one line a row") << QStringList{QStringLiteral("Ab\n  A")} << QByteArray()
                                          << plain;
    QTest::newRow("text from standard input") << QStringList{} << QByteArray("Ab\n  A\n") << plain;

    Reference mapped;
    mapped.codes = {QByteArray("\x5C\xB1?", 3)};
    mapped.glyphs = {{0x5C, yen}, {0xB1, katakanaA}, {'?', pattern("0201510906")}};
    QTest::newRow("mapped through the built-in set: yen, katakana, unmappable")
        << QStringList{QStringLiteral("--size"), QStringLiteral("3x1"),
                       QString::fromUtf8("¥ｱ€")}
        << QByteArray() << mapped;
    QTest::newRow("the built-in set by its old name")
        << QStringList{QStringLiteral("--charset"), QStringLiteral("builtin"), QStringLiteral("--size"),
                       QStringLiteral("3x1"), QString::fromUtf8("¥ｱ€")}
        << QByteArray() << mapped;

    Reference sharp;
    sharp.codes = {QByteArray("\x7E")};
    sharp.glyphs = {{0x7E, pattern("0201020402")}};
    QTest::newRow("the SHARP PC-E500's glyphs, mapped as the built-in set")
        << QStringList{QStringLiteral("--charset"), QStringLiteral("sharp-pc-e500"),
                       QStringLiteral("--size"), QStringLiteral("1x1"), QString::fromUtf8("→")}
        << QByteArray() << sharp;

    Reference be;
    be.codes = {QByteArray("\xA0")};
    be.glyphs = {{0xA0, pattern("7F49494933")}};
    QTest::newRow("a WS0010 font table by name, with its map: Cyrillic Be")
        << QStringList{QStringLiteral("--charset"), QStringLiteral("ws0010-ft10"),
                       QStringLiteral("--size"), QStringLiteral("1x1"), QString::fromUtf8("Б")}
        << QByteArray() << be;

    Reference raw;
    raw.codes = {QByteArray("A\0b", 3), QByteArray("A\0\0", 3)};
    raw.glyphs = {{'A', a}, {'b', b}};
    QTest::newRow("raw codes run on from row to row")
        << QStringList{QStringLiteral("--raw"), QStringLiteral("--size"), QStringLiteral("3x2"),
                       QStringLiteral("A\\x00bA")}
        << QByteArray() << raw;

    Reference geometry = plain;
    geometry.cellSize = 2;
    geometry.cellGap = 0;
    geometry.padding = QMargins(1, 2, 3, 4);
    geometry.fore = rgbOf(0x0000FF);
    geometry.back = qRgb(0xE8, 0xE8, 0xE8);
    geometry.panel = qRgb(0xF8, 0xF8, 0xF8);
    QTest::newRow("geometry, padding, a scheme and a colour")
        << QStringList{QStringLiteral("--cell-size"), QStringLiteral("2"), QStringLiteral("--cell-gap"),
                       QStringLiteral("0"), QStringLiteral("--padding"), QStringLiteral("1,2,3,4"),
                       QStringLiteral("--scheme"), QStringLiteral("black-on-white"),
                       QStringLiteral("--fore"), QStringLiteral("#ff0000"), QStringLiteral("Ab\n  A")}
        << QByteArray() << geometry;

    Reference custom = plain;
    custom.fore = qRgb(0x10, 0x20, 0x30);
    custom.back = qRgb(0x40, 0x50, 0x60);
    custom.panel = qRgb(0x70, 0x80, 0x90);
    QTest::newRow("a custom scheme of three colours")
        << QStringList{QStringLiteral("--scheme"), QStringLiteral("custom"), QStringLiteral("--fore"),
                       QStringLiteral("#102030"), QStringLiteral("--back"), QStringLiteral("#405060"),
                       QStringLiteral("--panel"), QStringLiteral("#708090"), QStringLiteral("Ab\n  A")}
        << QByteArray() << custom;

    Reference cursor = plain;
    cursor.cursorCell = QPoint(2, 1);
    cursor.cursor = pattern("4040404040");
    QTest::newRow("underline cursor replaces the character")
        << QStringList{QStringLiteral("--cursor"), QStringLiteral("2,1"), QStringLiteral("--cursor-shape"),
                       QStringLiteral("underline"), QStringLiteral("Ab\n  A")}
        << QByteArray() << cursor;
    Reference overlay = cursor;
    overlay.cursor = pattern("7E5151517E");
    QTest::newRow("cursor over the character")
        << QStringList{QStringLiteral("--cursor"), QStringLiteral("2,1"), QStringLiteral("--cursor-shape"),
                       QStringLiteral("underline"), QStringLiteral("--cursor-overlay"),
                       QStringLiteral("Ab\n  A")}
        << QByteArray() << overlay;
}

void tst_DotrelRender::pictures()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(Reference, expected);

    const QImage image = picture(arguments, input);
    QVERIFY(!image.isNull());
    const QString difference = firstDifference(image, expected.image());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// A picture for a high-density screen is the same picture with every pixel doubled.
void tst_DotrelRender::doubleScaleIsTheSamePictureCrisp()
{
    const QStringList arguments{QStringLiteral("--cursor"), QStringLiteral("1,0"), QStringLiteral("Ab")};
    const QImage single = picture(arguments);
    const QImage doubled = picture(arguments + QStringList{QStringLiteral("--scale"), QStringLiteral("2")});
    QCOMPARE(doubled.size(), single.size() * 2);
    const QImage expected = single.scaled(single.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QString difference = firstDifference(doubled, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void tst_DotrelRender::formatByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format"); // empty: refused

    QTest::newRow("png") << QStringLiteral("shot.png") << QByteArray("png");
    QTest::newRow("ppm in capitals") << QStringLiteral("shot.PPM") << QByteArray("ppm");
    QTest::newRow("bmp") << QStringLiteral("shot.bmp") << QByteArray("bmp");
    QTest::newRow("jpg") << QStringLiteral("shot.jpg") << QByteArray("jpeg");
    QTest::newRow("gif, which Qt reads but does not write") << QStringLiteral("shot.gif") << QByteArray();
    QTest::newRow("webp, if Qt writes it here")
        << QStringLiteral("shot.webp")
        << (QImageWriter::supportedImageFormats().contains("webp") ? QByteArray("webp")
                                                                  : QByteArray());
    QTest::newRow("an extension of no format") << QStringLiteral("shot.xyz") << QByteArray();
    QTest::newRow("no extension") << QStringLiteral("shot") << QByteArray();
}

void tst_DotrelRender::formatByName()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);

    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    const Run run = render({QStringLiteral("-o"), path, QStringLiteral("A")});
    if (format.isEmpty()) {
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("format"), run.err.constData());
        QCOMPARE(snapshot(dir.path()), QStringList());
        return;
    }
    QCOMPARE(run.exitCode, 0);
    QImageReader reader(path);
    QCOMPARE(reader.format(), format);
    QCOMPARE(reader.size(), QSize(389, 69));
}

void tst_DotrelRender::helpListsEveryOptionVersionTellsIt()
{
    const Run run = render({QStringLiteral("--help")});
    QCOMPARE(run.exitCode, 0);
    for (const char *option : {"--output", "--size", "--charset", "--raw", "--unmappable", "--scheme",
                               "--fore", "--back", "--panel", "--cell-size", "--cell-gap", "--dot-rows",
                               "--padding", "--cursor", "--cursor-shape", "--cursor-overlay", "--scale",
                               "--replay", "--min-frame-delay", "--max-duration", "--max-frame-pixels",
                               "--max-total-pixels", "--version"})
        QVERIFY2(run.out.contains(option), option);

    const Run version = render({QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    QVERIFY2(QRegularExpression(QStringLiteral("^dotrel-render \\d+\\.\\d+\\.\\d+\n$"))
                 .match(QString::fromUtf8(version.out)).hasMatch(),
             version.out.constData());
}

void tst_DotrelRender::badInput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("unknown option") << QStringList{QStringLiteral("--colour")} << QByteArray("colour");
    QTest::newRow("size without rows") << QStringList{QStringLiteral("--size"), QStringLiteral("20x")}
                                       << QByteArray("--size");
    QTest::newRow("no columns") << QStringList{QStringLiteral("--size"), QStringLiteral("0x2")}
                                << QByteArray("--size");
    QTest::newRow("dot rows past 16") << QStringList{QStringLiteral("--dot-rows"), QStringLiteral("17")}
                                      << QByteArray("--dot-rows");
    QTest::newRow("cell size past a byte") << QStringList{QStringLiteral("--cell-size"), QStringLiteral("256")}
                                           << QByteArray("--cell-size");
    QTest::newRow("colour without six digits") << QStringList{QStringLiteral("--fore"), QStringLiteral("#fff")}
                                               << QByteArray("--fore");
    QTest::newRow("unknown scheme") << QStringList{QStringLiteral("--scheme"), QStringLiteral("pink")}
                                    << QByteArray("--scheme");
    QTest::newRow("custom scheme without all its colours")
        << QStringList{QStringLiteral("--scheme"), QStringLiteral("custom"), QStringLiteral("--fore"),
                       QStringLiteral("#102030"), QStringLiteral("--back"), QStringLiteral("#405060")}
        << QByteArray("--panel");
    QTest::newRow("unknown set") << QStringList{QStringLiteral("--charset"), QStringLiteral("cp437")}
                                 << QByteArray("--charset wants one of sc1602b, sharp-pc-e500, a00, a02, ks0073, sed1278f-0b, st7066u-0b, winstar-cyrillic, ws0010-ft00, ws0010-ft01, ws0010-ft10, ws0010-ft11, not");
    QTest::newRow("unknown cursor shape")
        << QStringList{QStringLiteral("--cursor-shape"), QStringLiteral("block")}
        << QByteArray("--cursor-shape wants one of underline, double-underline, full-mark");
    QTest::newRow("cursor off the grid") << QStringList{QStringLiteral("--cursor"), QStringLiteral("16,0")}
                                         << QByteArray("--cursor");
    QTest::newRow("of two mistakes, the size's")
        << QStringList{QStringLiteral("--cursor"), QStringLiteral("99,0"), QStringLiteral("--size"),
                       QStringLiteral("20x0")}
        << QByteArray("--size wants a whole number from 1 to 255, not \"0\"\nTry");
    QTest::newRow("three margins") << QStringList{QStringLiteral("--padding"), QStringLiteral("1,2,3")}
                                   << QByteArray("--padding");
    QTest::newRow("broken escape") << QStringList{QStringLiteral("--raw"), QStringLiteral("\\x4")}
                                   << QByteArray("\\xHH");
    QTest::newRow("escape with a minus sign") << QStringList{QStringLiteral("--raw"), QStringLiteral("\\x-1")}
                                              << QByteArray("\\xHH");
    QTest::newRow("escape with a plus sign") << QStringList{QStringLiteral("--raw"), QStringLiteral("\\x+f")}
                                             << QByteArray("\\xHH");
    QTest::newRow("escape with a space") << QStringList{QStringLiteral("--raw"), QStringLiteral("\\x 1")}
                                         << QByteArray("\\xHH");
    QTest::newRow("escape of another letter") << QStringList{QStringLiteral("--raw"), QStringLiteral("\\y41")}
                                              << QByteArray("\\xHH");
    QTest::newRow("dots of no pixels")
        << QStringList{QStringLiteral("--cell-size"), QStringLiteral("0"), QStringLiteral("--cell-gap"),
                       QStringLiteral("0"), QStringLiteral("x")}
        << QByteArray("draw nothing");
    QTest::newRow("two texts") << QStringList{QStringLiteral("a"), QStringLiteral("b")}
                               << QByteArray("one TEXT");
    QTest::newRow("picture too large")
        << QStringList{QStringLiteral("--size"), QStringLiteral("255x255"), QStringLiteral("--cell-size"),
                       QStringLiteral("255"), QStringLiteral("x")}
        << QByteArray("too large");
}

void tst_DotrelRender::badInput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("never.png"));
    const Run run = render(arguments + QStringList{QStringLiteral("-o"), path});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), run.err.constData());
    QVERIFY2(!QFile::exists(path), "nothing written");
}

void tst_DotrelRender::endlessInputIsCut_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("fromYes"); // else /dev/zero

    QTest::newRow("raw codes from /dev/zero") << QStringList{QStringLiteral("--raw")} << false;
    QTest::newRow("one endless line from /dev/zero") << QStringList{} << false;
    QTest::newRow("endless lines from yes") << QStringList{} << true;
}

void tst_DotrelRender::endlessInputIsCut()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, fromYes);

    QProcess yes;
    QProcess process;
    if (fromYes) {
        yes.setStandardOutputProcess(&process);
        yes.start(QStringLiteral("yes"));
    } else {
        process.setStandardInputFile(QStringLiteral("/dev/zero"));
    }
    startCapped(process, arguments + QStringList{QStringLiteral("-o"), QStringLiteral("-")});
    const Run run = finished(process);
    yes.kill();
    yes.waitForFinished();
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.startsWith("dotrel-render: warning: ") && run.err.count('\n') == 1,
             run.err.constData());
    QCOMPARE(QImage::fromData(run.out, "PPM").size(), QSize(389, 69));
}

// Input that does not fit is drawn as far as it fits, with one warning; input that fits, without.
void tst_DotrelRender::cutInputWarnsOnce_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("fitting"); // the same picture from input that fits
    QTest::addColumn<bool>("cut");

    const QString size = QStringLiteral("--size");
    const QString raw = QStringLiteral("--raw");
    QTest::newRow("TEXT, a row too long")
        << QStringList{size, QStringLiteral("3x2"), QStringLiteral("ABCD\nE")} << QByteArray()
        << QStringList{size, QStringLiteral("3x2"), QStringLiteral("ABC\nE")} << true;
    QTest::newRow("TEXT, more lines than rows")
        << QStringList{size, QStringLiteral("3x1"), QStringLiteral("A\nB")} << QByteArray()
        << QStringList{size, QStringLiteral("3x1"), QStringLiteral("A")} << true;
    QTest::newRow("TEXT, raw codes past the last cell")
        << QStringList{raw, size, QStringLiteral("2x1"), QStringLiteral("AB\\x43")} << QByteArray()
        << QStringList{raw, size, QStringLiteral("2x1"), QStringLiteral("AB")} << true;
    QTest::newRow("TEXT, a newline at the end")
        << QStringList{size, QStringLiteral("3x1"), QStringLiteral("A\n")} << QByteArray()
        << QStringList{size, QStringLiteral("3x1"), QStringLiteral("A")} << false;
    QTest::newRow("input, a row too long")
        << QStringList{size, QStringLiteral("3x2")} << QByteArray("ABCD\nE\n")
        << QStringList{size, QStringLiteral("3x2"), QStringLiteral("ABC\nE")} << true;
    QTest::newRow("input, a row longer than the display can take ends the reading")
        << QStringList{size, QStringLiteral("1x2")} << QByteArray("ABCDE\nF\n")
        << QStringList{size, QStringLiteral("1x2"), QStringLiteral("A")} << true;
    QTest::newRow("input, more lines than rows")
        << QStringList{size, QStringLiteral("3x1")} << QByteArray("A\nB\n")
        << QStringList{size, QStringLiteral("3x1"), QStringLiteral("A")} << true;
    QTest::newRow("input, raw codes past the last cell")
        << QStringList{raw, size, QStringLiteral("2x1")} << QByteArray("ABC")
        << QStringList{raw, size, QStringLiteral("2x1"), QStringLiteral("AB")} << true;
    QTest::newRow("input, the last row full and a newline at the end")
        << QStringList{size, QStringLiteral("3x2")} << QByteArray("A\nBCD\n")
        << QStringList{size, QStringLiteral("3x2"), QStringLiteral("A\nBCD")} << false;
    QTest::newRow("input, four-byte characters filling a row")
        << QStringList{QStringLiteral("--charset"), QStringLiteral("a02"), size, QStringLiteral("2x1")}
        << QByteArray("\xF0\x9F\x98\x80\xF0\x9F\x98\x80\n")
        << QStringList{QStringLiteral("--charset"), QStringLiteral("a02"), size, QStringLiteral("2x1"),
                       QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80")}
        << false;
}

void tst_DotrelRender::cutInputWarnsOnce()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, fitting);
    QFETCH(bool, cut);

    const Run run = render(arguments + QStringList{QStringLiteral("-o"), QStringLiteral("-")}, input);
    QCOMPARE(run.exitCode, 0);
    if (cut)
        QVERIFY2(run.err.startsWith("dotrel-render: warning: ") && run.err.count('\n') == 1,
                 run.err.constData());
    else
        QCOMPARE(run.err, QByteArray());
    const QImage image = QImage::fromData(run.out, "PPM");
    QVERIFY(!image.isNull());
    const QString difference = firstDifference(image, picture(fitting));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// A FIFO is written in place, its format PPM unless its name says otherwise.
void tst_DotrelRender::fifoStaysAFifo_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");

    QTest::newRow("no extension: PPM") << QStringLiteral("picture") << QByteArray("ppm");
    QTest::newRow("named .png") << QStringLiteral("picture.png") << QByteArray("png");
}

void tst_DotrelRender::fifoStaysAFifo()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);

    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QProcess reader;
    reader.start(QStringLiteral("cat"), {path});
    QVERIFY(reader.waitForStarted());

    QCOMPARE(render({QStringLiteral("-o"), path, QStringLiteral("A")}).exitCode, 0);
    QVERIFY(isFifo(path));
    QVERIFY(reader.waitForFinished(20000));
    QByteArray received = reader.readAllStandardOutput();
    QBuffer buffer(&received);
    QImageReader image(&buffer);
    QCOMPARE(image.format(), format);
    const QString difference = firstDifference(image.read(), picture({QStringLiteral("A")}));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// A stream named for a format that cannot be written is refused, not filled with PPM.
void tst_DotrelRender::fifoNamedForAnotherFormatGetsNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.gif"));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QProcess reader;
    reader.start(QStringLiteral("cat"), {path});
    QVERIFY(reader.waitForStarted());

    const Run run = render({QStringLiteral("-o"), path, QStringLiteral("A")});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("--replay"), run.err.constData());
    // The reader waits for a writer; one that writes nothing lets it end.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    ::close(fd);
    QVERIFY(reader.waitForFinished(20000));
    QCOMPARE(reader.readAllStandardOutput(), QByteArray());
}

void tst_DotrelRender::replayRefuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("a still picture's name")
        << QStringList{QStringLiteral("-o"), QStringLiteral("out.png")}
        << QByteArray("--replay writes an animation named .gif or .webp");
    QTest::newRow("a name of no format")
        << QStringList{QStringLiteral("-o"), QStringLiteral("out.xyz")}
        << QByteArray("--replay writes an animation named");
    QTest::newRow("a size of its own")
        << QStringList{QStringLiteral("-o"), QStringLiteral("out.gif"), QStringLiteral("--size"),
                       QStringLiteral("20x4")}
        << QByteArray("--size does not go with --replay");
    QTest::newRow("text to draw")
        << QStringList{QStringLiteral("-o"), QStringLiteral("out.gif"), QStringLiteral("Hi")}
        << QByteArray("--replay draws no TEXT");
    QTest::newRow("frames too short")
        << QStringList{QStringLiteral("-o"), QStringLiteral("out.webp"),
                       QStringLiteral("--min-frame-delay"), QStringLiteral("5")}
        << QByteArray("--min-frame-delay wants a whole number from 20 to 10000");
    QTest::newRow("a frame of no pixels")
        << QStringList{QStringLiteral("-o"), QStringLiteral("out.gif"),
                       QStringLiteral("--max-frame-pixels"), QStringLiteral("0")}
        << QByteArray("--max-frame-pixels wants a whole number from 1 to");
}

// Bad options end with status 2 before the recording is read or anything is written.
void tst_DotrelRender::replayRefuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    QFile recording(dir.filePath(QStringLiteral("session.rec")));
    QVERIFY(recording.open(QIODevice::WriteOnly));
    recording.write("dotrel-recording 1\nsize 16x2\nrom A00\ncolours 203030 80a070 90b080\n"
                    "0 end\n");
    recording.close();
    for (QString &argument : arguments)
        if (argument.startsWith(QStringLiteral("out.")))
            argument = dir.filePath(argument);
    const QStringList before = snapshot(dir.path());
    const Run run = render(QStringList{QStringLiteral("--replay"), recording.fileName()} + arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), run.err.constData());
    QCOMPARE(snapshot(dir.path()), before);
}

// An 8x1 module's frame is 197x41 = 8077 pixels; ten toggles make ten frames of 40 ms.
void tst_DotrelRender::replayBudget_data()
{
    QTest::addColumn<QByteArray>("size");
    QTest::addColumn<int>("toggles");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message"); // empty: nothing on standard error
    QTest::addColumn<int>("frames");         // 0: no file

    const QString framePixels = QStringLiteral("--max-frame-pixels");
    const QString totalPixels = QStringLiteral("--max-total-pixels");
    QTest::newRow("ten minutes of a 255x255 module: refused before drawing")
        << QByteArray("255x255") << 15000 << QStringList() << 1
        << QByteArray("6125x9185 = 56258125 pixels, over the limit of 10000000 a frame; "
                      "--max-frame-pixels N raises it")
        << 0;
    QTest::newRow("a frame one pixel over its budget")
        << QByteArray("8x1") << 10 << QStringList{framePixels, QStringLiteral("8076")} << 1
        << QByteArray("--max-frame-pixels N raises it") << 0;
    QTest::newRow("a frame exactly its budget")
        << QByteArray("8x1") << 10 << QStringList{framePixels, QStringLiteral("8077")} << 0
        << QByteArray() << 10;
    QTest::newRow("a total that cannot take one frame")
        << QByteArray("8x1") << 10 << QStringList{totalPixels, QStringLiteral("8076")} << 1
        << QByteArray("over the limit of 8076 in all; --max-total-pixels N raises it") << 0;
    QTest::newRow("a total of four frames cuts the animation after them")
        << QByteArray("8x1") << 10 << QStringList{totalPixels, QStringLiteral("32308")} << 0
        << QByteArray("dotrel-render: warning: the animation stops at 0.160 s of the recording, "
                      "where its pictures would pass 32308 pixels; --max-total-pixels N raises it\n")
        << 4;
    QTest::newRow("a total of all ten frames")
        << QByteArray("8x1") << 10 << QStringList{totalPixels, QStringLiteral("80770")} << 0
        << QByteArray() << 10;
}

// Refused, exit 1 and nothing written; or cut, a warning and an animation of the frames that fit,
// each as long as it showed.
void tst_DotrelRender::replayBudget()
{
#ifndef DOTREL_HAVE_GIFLIB
    QSKIP("this build reads no GIF back");
#else
    QFETCH(QByteArray, size);
    QFETCH(int, toggles);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);
    QFETCH(int, frames);

    QTemporaryDir dir;
    QFile recording(dir.filePath(QStringLiteral("session.rec")));
    QVERIFY(recording.open(QIODevice::WriteOnly));
    recording.write(flashingRecording(size, toggles));
    recording.close();
    const QString path = dir.filePath(QStringLiteral("out.gif"));
    QProcess process;
    startCapped(process, QStringList{QStringLiteral("--replay"), recording.fileName(),
                                     QStringLiteral("-o"), path}
                             + arguments);
    const Run run = finished(process);
    QCOMPARE(run.exitCode, exitCode);
    if (message.isEmpty())
        QCOMPARE(run.err, QByteArray());
    else
        QVERIFY2(run.err.contains(message), run.err.constData());
    if (frames == 0) {
        QVERIFY2(!QFile::exists(path), "nothing written");
        return;
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString error;
    const QList<AnimationDecoder::Frame> decoded = AnimationDecoder::decodeGif(file.readAll(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(decoded.size(), frames);
    for (const AnimationDecoder::Frame &frame : decoded) {
        QCOMPARE(frame.image.size(), QSize(197, 41));
        QCOMPARE(frame.duration, 40);
    }
#endif
}

void tst_DotrelRender::deviceStaysADevice_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("/dev/null takes it") << QStringLiteral("/dev/null") << 0;
    QTest::newRow("/dev/full has no room") << QStringLiteral("/dev/full") << 1;
}

void tst_DotrelRender::deviceStaysADevice()
{
    QFETCH(QString, device);
    QFETCH(int, exitCode);

    QVERIFY(isCharacterDevice(device));
    const Run run = render({QStringLiteral("-o"), device, QStringLiteral("A")});
    QCOMPARE(run.exitCode, exitCode);
    if (exitCode != 0)
        QVERIFY2(run.err.contains(device.toUtf8()), run.err.constData());
    QVERIFY(isCharacterDevice(device));
}

void tst_DotrelRender::refusedOutput_data()
{
    QTest::addColumn<Occupant>("occupant");
    QTest::addColumn<QByteArray>("reason");

    QTest::newRow("symbolic link to a file") << Occupant::LinkToFile << QByteArray("symbolic link");
    QTest::newRow("symbolic link to nothing yet") << Occupant::DanglingLink << QByteArray("symbolic link");
    QTest::newRow("directory") << Occupant::Directory << QByteArray("directory");
    QTest::newRow("missing directory") << Occupant::NoDirectory << QByteArray("does not exist");
    QTest::newRow("file with two names") << Occupant::HardLinkedFile << QByteArray("hard links");
    QTest::newRow("directory we may not write") << Occupant::ReadOnlyDirectory
                                                << QByteArray("Permission denied");
}

// Nothing under the directory changes: no target rewritten, no link replaced, nothing left over.
void tst_DotrelRender::refusedOutput()
{
    QFETCH(Occupant, occupant);
    QFETCH(QByteArray, reason);

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("out.png"));
    const QByteArray name = QFile::encodeName(path);
    const QString target = dir.filePath(QStringLiteral("target"));
    const auto keep = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write("keep") == 4;
    };
    switch (occupant) {
    case Occupant::LinkToFile:
        QVERIFY(keep(target));
        QVERIFY(QFile::link(target, path));
        break;
    case Occupant::DanglingLink:
        QVERIFY(QFile::link(target, path));
        break;
    case Occupant::Directory:
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out.png")));
        break;
    case Occupant::NoDirectory:
        path = dir.filePath(QStringLiteral("missing/out.png"));
        break;
    case Occupant::HardLinkedFile:
        QVERIFY(keep(target));
        QCOMPARE(::link(QFile::encodeName(target).constData(), name.constData()), 0);
        break;
    case Occupant::ReadOnlyDirectory:
        if (::geteuid() == 0)
            QSKIP("root may write into any directory");
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("locked")),
                                      QFile::ReadOwner | QFile::ExeOwner));
        path = dir.filePath(QStringLiteral("locked/out.png"));
        break;
    }
    const QStringList before = snapshot(dir.path());

    const Run run = render({QStringLiteral("-o"), path, QStringLiteral("A")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(path.toUtf8()) && run.err.contains(reason), run.err.constData());
    QCOMPARE(snapshot(dir.path()), before);
}

QTEST_MAIN(tst_DotrelRender)
#include "tst_dotrel_render.moc"
