// SPDX-License-Identifier: MIT
// Values nobody tries by hand: the largest grid, a 10 MB text, padding up to INT_MAX, the largest
// dots and pictures too large to allocate. Each has a clear outcome; none may crash, overflow or
// take memory without bound.
#include "dotreltestutil.h"
#include "uDotrelNames.h"

#include <QtCore/QFile>
#include <QtTest/QtTest>

#include <climits>

using namespace uDotrel;
using namespace dotreltest;

Q_DECLARE_METATYPE(dotreltest::Operation)

namespace {

const TGlyphImage kCapitalA = pattern("7E1111117E");
const TGlyphImage kCapitalX = pattern("6314081463");
const TGlyphImage kSmallB = pattern("7F48444438");

// Codes 1..251 in turn, so every stored byte says where in the text it came from.
QByteArray numberedText(qsizetype size)
{
    QByteArray text(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        text[i] = char(1 + i % 251);
    return text;
}

QList<QByteArray> blankGrid(int columns, int rows)
{
    return QList<QByteArray>(rows, QByteArray(columns, '\0'));
}

// Resident memory in kB from /proc/self/status, or -1.
qint64 statusValue(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Makes the peak resident size start again from the current one; false where Linux does not allow.
bool resetPeakResident()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

} // namespace

class tst_DotrelHostile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lastCellOfLargestGrid();
    void tenMegabyteText_data();
    void tenMegabyteText();
    void hugePadding_data();
    void hugePadding();
    void largestDotsStayBounded();
    void tooLargeBitmapIsNull_data();
    void tooLargeBitmapIsNull();
    void enumPropertiesRefuseOtherInts_data();
    void enumPropertiesRefuseOtherInts();
};

// Nothing lies past the last cell of the largest grid, and the last cell is drawn where the
// geometry puts it.
void tst_DotrelHostile::lastCellOfLargestGrid()
{
    auto d = makeDisplay(255, 255);
    d->LPrint(254, 254, "XY");
    // One past the last cell is column 0 of a row that does not exist.
    d->APrint(65025, "Q");
    d->LPrint(0, 255, "Q");
    QCOMPARE(d->CharAt(0, 0), quint8(0));
    QCOMPARE(d->CharAt(0, 254), quint8(0));

    // 1 + 4 x 1531 by 1 + 4 x 2041 pixels.
    QCOMPARE(d->size(), QSize(6125, 8165));
    Reference ref;
    ref.codes = blankGrid(255, 255);
    ref.codes[254][254] = 'X';
    ref.glyphs = {{'X', kCapitalX}};
    const QRect corner(6060, 8100, 65, 65);
    const QString diff = firstDifference(d->grab(corner).toImage(), ref.image(d->size(), corner));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// What fits is stored, from the text's start; nothing else changes.
void tst_DotrelHostile::tenMegabyteText_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("rowPrint");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("stored");

    QTest::newRow("16 x 2 from the first cell") << 16 << 2 << false << 0 << 32;
    QTest::newRow("255 x 255 from the first cell") << 255 << 255 << false << 0 << 65025;
    QTest::newRow("255 x 255 from the last cell") << 255 << 255 << false << 65024 << 1;
    QTest::newRow("255 x 255 from the highest address") << 255 << 255 << false << 65535 << 0;
    QTest::newRow("row print into the last row") << 255 << 255 << true << 254 * 255 + 3 << 252;
}

void tst_DotrelHostile::tenMegabyteText()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(bool, rowPrint);
    QFETCH(int, address);
    QFETCH(int, stored);

    static const QByteArray text = numberedText(10 << 20);
    auto d = makeDisplay(columns, rows);
    if (rowPrint)
        d->LPrint(quint8(address % columns), quint8(address / columns), text);
    else
        d->APrint(quint16(address), text);

    QCOMPARE(d->invalidations, 1);
    for (int a = 0; a < columns * rows; ++a) {
        const bool written = a >= address && a < address + stored;
        const quint8 expected = written ? quint8(text[a - address]) : 0;
        const quint8 actual = d->CharAt(quint8(a % columns), quint8(a / columns));
        if (actual != expected)
            QFAIL(qPrintable(QStringLiteral("cell address %1 holds %2, expected %3")
                                 .arg(a).arg(actual).arg(expected)));
    }
}

// The natural size is capped, never wrapped, and what can still be seen is drawn where the
// unbounded geometry puts it.
void tst_DotrelHostile::hugePadding_data()
{
    QTest::addColumn<QMargins>("padding");
    QTest::addColumn<int>("dots"); // CellSize and CellGap
    QTest::addColumn<QSize>("naturalSize");

    const int cap = QWIDGETSIZE_MAX;
    // 69 + 4 x top: the largest top that fits, and one more.
    const int fits = (cap - 69) / 4;
    QTest::newRow("left at INT_MAX") << QMargins(INT_MAX, 0, 0, 0) << 0 << QSize(cap, 69);
    QTest::newRow("all four at INT_MAX with the largest dots")
        << QMargins(INT_MAX, INT_MAX, INT_MAX, INT_MAX) << 255 << QSize(cap, cap);
    QTest::newRow("top just within the cap") << QMargins(0, fits, 0, 0) << 0 << QSize(389, 69 + 4 * fits);
    QTest::newRow("top one beyond the cap") << QMargins(0, fits + 1, 0, 0) << 0 << QSize(389, cap);
    QTest::newRow("right and bottom at INT_MAX")
        << QMargins(0, 0, INT_MAX, INT_MAX) << 0 << QSize(cap, cap);
}

void tst_DotrelHostile::hugePadding()
{
    QFETCH(QMargins, padding);
    QFETCH(int, dots);
    QFETCH(QSize, naturalSize);

    const QList<QByteArray> text{"A..............b", "b..............A"};
    auto d = makeDisplay(16, 2, text);
    if (dots) {
        d->SetCellSize(quint8(dots));
        d->SetCellGap(quint8(dots));
    }
    d->Padding()->SetLeft(padding.left());
    d->Padding()->SetTop(padding.top());
    d->Padding()->SetRight(padding.right());
    d->Padding()->SetBottom(padding.bottom());
    QCOMPARE(d->NaturalSize(), naturalSize);
    QCOMPARE(d->size(), naturalSize);

    Reference ref;
    ref.text = text;
    ref.glyphs = {{'A', kCapitalA}, {'b', kSmallB}};
    if (dots) {
        ref.cellSize = dots;
        ref.cellGap = dots;
    }
    ref.padding = padding;
    const QSize size = d->size();
    const QSize corner = size.boundedTo(QSize(120, 90));
    const QPoint farCorner(size.width() - corner.width(), size.height() - corner.height());
    for (const QRect &part : {QRect(QPoint(0, 0), corner), QRect(farCorner, corner)}) {
        const QString diff = firstDifference(d->grab(part).toImage(), ref.image(size, part));
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("part at (%1, %2): %3")
                                                .arg(part.x()).arg(part.y()).arg(diff)));
    }
}

// 255 x 255 cells of 2805 x 3825 pixels each: no rendering of that size is kept per glyph, and
// no picture of the whole display is composed.
void tst_DotrelHostile::largestDotsStayBounded()
{
    auto d = makeDisplay(255, 255);
    d->APrint(0, numberedText(65025));
    const bool measured = resetPeakResident();
    const qint64 before = statusValue("VmRSS:");

    d->SetCellSize(255);
    d->SetCellGap(255);
    for (int scheme = lcdcWhiteOnBlue; scheme <= lcdcBlackOnWhite; ++scheme)
        d->SetLCDColor(TLCDColor(scheme));
    d->SetFontImage(1, 0x7F, 0, 0x7F, 0, 0x7F, true);
    d->SetShowCursor(true);
    d->SetCursorBlink(false);
    d->CursorPos()->SetX(1);
    QCOMPARE(d->size(), QSize(255 + 510 * 1531, 255 + 510 * 2041));
    QVERIFY(d->Bitmap().isNull());
    for (int i = 0; i < 16; ++i) {
        const QImage part = d->grab(QRect(i * 48000, i * 64000, 400, 300)).toImage();
        QCOMPARE(part.size(), QSize(400, 300));
    }

    // Cell (1, 0) shows the full cursor: its first dot 255 pixels into the cell.
    const QImage cursorCell = d->grab(QRect(510 + 3060 + 255, 510 + 255, 10, 10)).toImage();
    QCOMPARE(cursorCell.pixel(5, 5), rgbOf(0x202020));

    if (!measured || before < 0)
        QSKIP("peak resident memory is not measurable here");
    // Rendering every glyph at this size would take 261 x 43 MB; the display needs a few MB,
    // and stays below the bound even with a sanitizer's quarantine of freed memory.
    const qint64 grownKb = statusValue("VmHWM:") - before;
    QVERIFY2(grownKb < 256 * 1024, qPrintable(QStringLiteral("peak grew by %1 MB").arg(grownKb / 1024)));
}

void tst_DotrelHostile::tooLargeBitmapIsNull_data()
{
    QTest::addColumn<Operation>("enlarge");

    QTest::newRow("largest grid with the largest dots") << Operation([](CountingDotrel &d) {
        d.SetLCDColumns(255);
        d.SetLCDRows(255);
        d.SetCellSize(255);
        d.SetCellGap(255);
    });
    QTest::newRow("padding to the cap in both directions") << Operation([](CountingDotrel &d) {
        d.Padding()->SetRight(INT_MAX);
        d.Padding()->SetBottom(INT_MAX);
    });
    QTest::newRow("as wide as the cap") << Operation([](CountingDotrel &d) {
        d.Padding()->SetLeft(INT_MAX);
    });
}

// And once the display is small again, the picture is back.
void tst_DotrelHostile::tooLargeBitmapIsNull()
{
    QFETCH(Operation, enlarge);

    const QList<QByteArray> text{"A", "b"};
    auto d = makeDisplay(1, 2, text);
    const QImage before = d->Bitmap().copy();
    enlarge(*d);
    QVERIFY(d->Bitmap().isNull());

    d->SetLCDColumns(1);
    d->SetLCDRows(2);
    d->SetCellSize(3);
    d->SetCellGap(1);
    TPadding none;
    d->SetPadding(&none);
    const QString diff = firstDifference(d->Bitmap(), before);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// Form loaders and scripts write enumerations through the property system with whatever int they
// hold: such a value must be refused, not loaded as an enumeration that cannot hold it.
void tst_DotrelHostile::enumPropertiesRefuseOtherInts_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<int>("value");

    const int schemes = int(uDotrel::NameEntries(uDotrel::TNameKind::ColorScheme).size());
    QTest::newRow("colour scheme one past the last") << QByteArray("LCDColor") << schemes;
    QTest::newRow("colour scheme 42") << QByteArray("LCDColor") << 42;
    QTest::newRow("colour scheme negative") << QByteArray("LCDColor") << -1;
    QTest::newRow("cursor shape INT_MIN") << QByteArray("CursorType") << INT_MIN;
    QTest::newRow("alignment INT_MAX") << QByteArray("Align") << INT_MAX;
}

void tst_DotrelHostile::enumPropertiesRefuseOtherInts()
{
    QFETCH(QByteArray, property);
    QFETCH(int, value);

    auto d = makeDisplay();
    const QVariant before = d->property(property.constData());
    d->setProperty(property.constData(), value);
    QCOMPARE(d->property(property.constData()), before);
    QCOMPARE(d->invalidations, 0);
}

QTEST_MAIN(tst_DotrelHostile)
#include "tst_dotrel_hostile.moc"
