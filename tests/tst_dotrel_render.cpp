// dotrel-render as a user runs it: the picture it writes against the reference rasteriser, its
// help, and its answers to bad options.
#include "dotreltestutil.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

using namespace uDotrel;
using namespace dotreltest;

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run render(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(QStringLiteral(DOTREL_RENDER), arguments);
    process.write(input);
    process.closeWriteChannel();
    Run run;
    if (!process.waitForFinished(20000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QImage picture(const QStringList &arguments, const QByteArray &input = {})
{
    Run run = render(arguments + QStringList{QStringLiteral("-o"), QStringLiteral("-")}, input);
    if (run.exitCode != 0)
        qWarning("dotrel-render failed: %s", run.err.constData());
    return QImage::fromData(run.out, "PPM");
}

} // namespace

Q_DECLARE_METATYPE(dotreltest::Reference)

class tst_DotrelRender : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pictures_data();
    void pictures();
    void doubleScaleIsTheSamePictureCrisp();
    void writesPngByName();
    void helpListsEveryOption();
    void badInput_data();
    void badInput();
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

void tst_DotrelRender::writesPngByName()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shot.png"));
    QCOMPARE(render({QStringLiteral("-o"), path, QStringLiteral("A")}).exitCode, 0);
    QImage image;
    QVERIFY(image.load(path, "PNG"));
    QCOMPARE(image.size(), QSize(389, 69));
}

void tst_DotrelRender::helpListsEveryOption()
{
    const Run run = render({QStringLiteral("--help")});
    QCOMPARE(run.exitCode, 0);
    for (const char *option : {"--output", "--size", "--charset", "--raw", "--unmappable", "--scheme",
                               "--fore", "--back", "--panel", "--cell-size", "--cell-gap", "--dot-rows",
                               "--padding", "--cursor", "--cursor-shape", "--cursor-overlay", "--scale"})
        QVERIFY2(run.out.contains(option), option);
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
    QTest::newRow("unknown set") << QStringList{QStringLiteral("--charset"), QStringLiteral("cp437")}
                                 << QByteArray("--charset");
    QTest::newRow("cursor off the grid") << QStringList{QStringLiteral("--cursor"), QStringLiteral("16,0")}
                                         << QByteArray("--cursor");
    QTest::newRow("three margins") << QStringList{QStringLiteral("--padding"), QStringLiteral("1,2,3")}
                                   << QByteArray("--padding");
    QTest::newRow("broken escape") << QStringList{QStringLiteral("--raw"), QStringLiteral("\\x4")}
                                   << QByteArray("\\xHH");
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

QTEST_MAIN(tst_DotrelRender)
#include "tst_dotrel_render.moc"
