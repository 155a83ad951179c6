// SPDX-License-Identifier: MIT
// Cells of any height: layout and pixels at 7, 8 and 11 dot rows, the 5-byte and tall glyph
// images, the cursor drawn over the character, and blink phases of fractional length. Pictures
// are compared with the reference rasteriser of dotreltestutil.h.
#include "dotreltestutil.h"

#include "dotmatrixmodel.h"

#include <QtTest/QtTest>

#include <cmath>
#include <limits>

using namespace uDotrel;
using namespace dotreltest;

// Table-driven checks compare what a display paints, and the picture it hands out, with a
// Reference set up to the same state. The data functions list settings with their worked-out
// results; the matching slots build a fresh display, apply one row and compare sizes, pixels,
// repaint counts or timer intervals. Blink phases are stepped through the model directly, so the
// results do not depend on waiting for the clock. Declaring TTallGlyphImage as a metatype lets the
// cursor table carry glyph images as column values.
Q_DECLARE_METATYPE(uDotrel::TTallGlyphImage)

namespace {

// One byte per column, left to right, with bit 0 the top row: 0x7E lights rows 1 to 6 and 0x11
// rows 0 and 4. Only the reference is given this image, so the display's own 'A' has to match it.
const TGlyphImage kCapitalA = pattern("7E1111117E");
const TGlyphImage kSmallB = pattern("7F48444438");
// Dots in every one of 16 rows, different in each, so a row too many or too few shows.
const TTallGlyphImage kTallGlyph{0xFFFF, 0x8001, 0xAAAA, 0x5555, 0x1248};
const TTallGlyphImage kTallCursor{0x0F0F, 0xF0F0, 0x3333, 0xCCCC, 0x8421};

void tick(TDotrel &d)
{
    d.Model()->advanceBlink();
}

// Checks both ways to the picture, a real paint through grab() and the image returned by Bitmap(),
// against one reference. An empty result means both match; otherwise the prefix names the one that
// differs, and a paint difference is reported without looking at Bitmap().
QString differenceFrom(TDotrel &d, const Reference &ref)
{
    const QString painted = firstDifference(d.grab().toImage(), ref.image(d.size()));
    if (!painted.isEmpty())
        return QStringLiteral("paint: ") + painted;
    const QString bitmap = firstDifference(d.Bitmap(), ref.image(d.size()));
    return bitmap.isEmpty() ? QString() : QStringLiteral("Bitmap: ") + bitmap;
}

} // namespace

class tst_DotrelDotRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layoutAndPixels_data();
    void layoutAndPixels();
    void fiveByteImagesRowEight_data();
    void fiveByteImagesRowEight();
    void setDotRows_data();
    void setDotRows();
    void cursorOverlay_data();
    void cursorOverlay();
    void blinkInterval_data();
    void blinkInterval();
};

void tst_DotrelDotRows::layoutAndPixels_data()
{
    QTest::addColumn<int>("dotRows");
    QTest::addColumn<int>("cellSize");
    QTest::addColumn<int>("cellGap");
    QTest::addColumn<QMargins>("padding");
    QTest::addColumn<QSize>("naturalSize");

    // 4 x 2 cells: width gap + p * 25, height gap + p * ((dotRows + 1) * 2 + 1), plus padding.
    QTest::newRow("5 x 7 at the defaults") << 7 << 3 << 1 << QMargins() << QSize(101, 69);
    // Padding counts in dot pitches, not pixels. The pitch is 2 + 1 = 3, so left 2 adds 6 to 1 + 3
    // * 25 = 76, and top 1 adds 3 to 1 + 3 * 17 = 52.
    QTest::newRow("5 x 7, padded") << 7 << 2 << 1 << QMargins(2, 1, 0, 0) << QSize(82, 55);
    QTest::newRow("5 x 8") << 8 << 3 << 1 << QMargins() << QSize(101, 77);
    // With a pitch of 4 the width is 2 + 100 + 4 * (1 + 3) = 118 and the height 2 + 4 * 19 + 4 *
    // (2 + 1) = 90.
    QTest::newRow("5 x 8, wide gaps, padded all round") << 8 << 2 << 2 << QMargins(1, 2, 3, 1)
                                                        << QSize(118, 90);
    QTest::newRow("5 x 11") << 11 << 3 << 1 << QMargins() << QSize(101, 101);
    // Without a gap the pitch is one pixel, so the size is the bare dot count: 25 across, and 12 *
    // 2 + 1 + 3 = 28 down.
    QTest::newRow("5 x 11, one-pixel dots without gaps") << 11 << 1 << 0 << QMargins(0, 1, 0, 2)
                                                         << QSize(25, 28);
    QTest::newRow("a single dot row") << 1 << 3 << 1 << QMargins() << QSize(101, 21);
    QTest::newRow("sixteen dot rows") << 16 << 2 << 1 << QMargins() << QSize(76, 106);
}

void tst_DotrelDotRows::layoutAndPixels()
{
    QFETCH(int, dotRows);
    QFETCH(int, cellSize);
    QFETCH(int, cellGap);
    QFETCH(QMargins, padding);
    QFETCH(QSize, naturalSize);

    const QList<QByteArray> text{"AbA.", ".bAb"};
    auto d = makeDisplay(4, 2, text);
    // Both tall images are set while the cell still has its default seven rows. The rows beyond
    // must be kept, or they would be absent once SetDotRows() makes room for them.
    d->SetFontImage('A', kTallGlyph, true);
    d->SetCursorImage(lcduFullMark, kTallCursor, true);
    // A steady cursor fills its cell from the first paint, so the comparison needs no blink step.
    d->SetCursorBlink(false);
    d->CursorPos()->SetX(3);
    d->CursorPos()->SetY(1);
    d->SetShowCursor(true);
    d->SetDotRows(quint8(dotRows));
    d->SetCellSize(quint8(cellSize));
    d->SetCellGap(quint8(cellGap));
    d->Padding()->SetLeft(padding.left());
    d->Padding()->SetTop(padding.top());
    d->Padding()->SetRight(padding.right());
    d->Padding()->SetBottom(padding.bottom());

    // The widget must also have resized itself to the natural size, since the pictures below are
    // compared at d->size().
    QCOMPARE(d->NaturalSize(), naturalSize);
    QCOMPARE(d->size(), naturalSize);

    Reference ref;
    ref.dotRows = dotRows;
    ref.cellSize = cellSize;
    ref.cellGap = cellGap;
    ref.padding = padding;
    ref.text = text;
    ref.glyphs = {{'A', kTallGlyph}, {'b', kSmallB}};
    ref.cursorCell = QPoint(3, 1);
    ref.cursor = kTallCursor;
    const QString diff = differenceFrom(*d, ref);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// Bit 7 of the five column bytes is the eighth row: shown by cells that have one.
void tst_DotrelDotRows::fiveByteImagesRowEight_data()
{
    QTest::addColumn<int>("rowsWhenSet");
    QTest::addColumn<int>("rowsShown");

    QTest::newRow("shown at 8 dot rows") << 8 << 8;
    QTest::newRow("no such row at 7") << 7 << 7;
    QTest::newRow("set at 7, shown after the switch to 8") << 7 << 8;
    QTest::newRow("set at 8, gone after the switch to 7") << 8 << 7;
}

void tst_DotrelDotRows::fiveByteImagesRowEight()
{
    QFETCH(int, rowsWhenSet);
    QFETCH(int, rowsShown);

    // Column 0 is fully lit, but columns 1 to 4 hold nothing except bit 7, so a dot in one of them
    // can only come from the eighth row.
    const TGlyphImage image = pattern("FF80808080");
    auto d = makeDisplay(1, 2, {"x", "x"});
    d->SetDotRows(quint8(rowsWhenSet));
    setFontImage(*d, 'x', image, true);
    d->SetDotRows(quint8(rowsShown));

    // Column 1, row 7 of cell (0, 0): one pitch in, the gap, one dot pitch across, seven down.
    const QRgb expected = rowsShown == 8 ? kStandardFore : kStandardPanel;
    // This is pixel (9, 33). With seven rows the last dot row ends at y = 31 and the next cell's
    // dots start at y = 37, so the pixel lies between the cells and shows the panel colour.
    const QRgb actual = d->Bitmap().pixel(4 + 1 + 4, 4 + 1 + 7 * 4);
    QVERIFY2(actual == expected, qPrintable(colourName(actual)));

    Reference ref;
    ref.dotRows = rowsShown;
    ref.text = {"x", "x"};
    ref.glyphs = {{'x', image}};
    const QString diff = differenceFrom(*d, ref);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void tst_DotrelDotRows::setDotRows_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("viaProperty");
    QTest::addColumn<int>("expectedRows");
    QTest::addColumn<int>("expectedHeight");
    QTest::addColumn<int>("expectedRepaints");

    QTest::newRow("zero refused") << 0 << false << 7 << 69 << 0;
    QTest::newRow("seventeen refused") << 17 << false << 7 << 69 << 0;
    QTest::newRow("unchanged value asks for no repaint") << 7 << false << 7 << 69 << 0;
    // 264 is 256 + 8, so narrowing it to eight bits before the range check would turn it into a
    // valid 8.
    QTest::newRow("property value 264 refused, not wrapped to 8") << 264 << true << 7 << 69 << 0;
    QTest::newRow("property value -1 refused") << -1 << true << 7 << 69 << 0;
    QTest::newRow("one row") << 1 << false << 1 << 21 << 1;
    // The pitch is 4, so two rows of 16-dot cells need 1 + 4 * (17 * 2 + 1) = 141 pixels.
    QTest::newRow("sixteen rows through the property") << 16 << true << 16 << 141 << 1;
}

void tst_DotrelDotRows::setDotRows()
{
    QFETCH(int, value);
    QFETCH(bool, viaProperty);
    QFETCH(int, expectedRows);
    QFETCH(int, expectedHeight);
    QFETCH(int, expectedRepaints);

    auto d = makeDisplay();
    // The property takes the int unchanged, which lets 264 and -1 reach the display; the direct
    // call narrows to quint8 here in the test, so its rows stay within 0 to 255.
    if (viaProperty)
        d->setProperty("DotRows", value);
    else
        d->SetDotRows(quint8(value));

    QCOMPARE(int(d->DotRows()), expectedRows);
    QCOMPARE(d->height(), expectedHeight);
    QCOMPARE(d->invalidations, expectedRepaints);
}

// A cursor drawn over the character: steady, it adds its dots; blinking, the cell alternates
// between every dot lit and that overlay, starting with the overlay.
void tst_DotrelDotRows::cursorOverlay_data()
{
    QTest::addColumn<int>("dotRows");
    QTest::addColumn<bool>("overlay");
    QTest::addColumn<bool>("blink");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<TTallGlyphImage>("shown");

    // The columns of 'A' with the cursor line in bit 7 added: 0x7E | 0x80 = 0xFE and 0x11 | 0x80 =
    // 0x91.
    const TTallGlyphImage aAndLine8{0xFE, 0x91, 0x91, 0x91, 0xFE};
    // At 11 rows the line moves to bit 10, so 0x7E | 0x400 = 0x47E; rows 7 to 9 stay dark.
    const TTallGlyphImage aAndLine11{0x47E, 0x411, 0x411, 0x411, 0x47E};
    const TTallGlyphImage all8{0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const TTallGlyphImage all11{0x7FF, 0x7FF, 0x7FF, 0x7FF, 0x7FF};

    QTest::newRow("steady: character and cursor line") << 8 << true << false << 0 << aAndLine8;
    QTest::newRow("steady: blink phases change nothing") << 8 << true << false << 1 << aAndLine8;
    QTest::newRow("blinking: first phase the overlay") << 8 << true << true << 0 << aAndLine8;
    QTest::newRow("blinking: second phase the whole cell") << 8 << true << true << 1 << all8;
    QTest::newRow("blinking: third phase the overlay again") << 8 << true << true << 2 << aAndLine8;
    QTest::newRow("5 x 11: overlay") << 11 << true << false << 0 << aAndLine11;
    QTest::newRow("5 x 11: whole cell") << 11 << true << true << 1 << all11;
    QTest::newRow("without overlay the cursor replaces the character")
        << 8 << false << false << 0 << TTallGlyphImage{0x80, 0x80, 0x80, 0x80, 0x80};
}

void tst_DotrelDotRows::cursorOverlay()
{
    QFETCH(int, dotRows);
    QFETCH(bool, overlay);
    QFETCH(bool, blink);
    QFETCH(int, ticks);
    QFETCH(TTallGlyphImage, shown);

    auto d = makeDisplay(2, 1, {"Ab"});
    d->SetDotRows(quint8(dotRows));
    const quint16 line = quint16(1u << (dotRows - 1)); // the cell's last row
    // The image is stored for the same shape that SetCursorType() selects next; an image set for
    // another shape would not be the one drawn.
    d->SetCursorImage(lcduUnderline, TTallGlyphImage{line, line, line, line, line}, true);
    d->SetCursorType(lcduUnderline);
    d->SetCursorBlink(blink);
    d->SetCursorOverlay(overlay);
    d->SetShowCursor(true);
    for (int i = 0; i < ticks; ++i)
        tick(*d);

    Reference ref;
    ref.dotRows = dotRows;
    ref.text = {"Ab"};
    ref.glyphs = {{'A', kCapitalA}, {'b', kSmallB}};
    ref.cursorCell = QPoint(0, 0);
    // The reference draws this image as the entire content of the cursor cell, so the table has to
    // give the combined dots and not just the cursor's.
    ref.cursor = shown;
    const QString diff = differenceFrom(*d, ref);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// Phases are whole milliseconds that keep a fractional interval on average: after n phases the
// timer has run for the interval times n, rounded, never drifting.
void tst_DotrelDotRows::blinkInterval_data()
{
    QTest::addColumn<double>("interval");
    QTest::addColumn<QList<int>>("firstPhases");
    QTest::addColumn<double>("average");

    // Each phase is the difference between two rounded totals: 409.6 gives 410, 819.2 gives 819
    // and so 409, 1228.8 gives 1229 and so 410.
    QTest::newRow("409.6 ms, an HD44780's phase at 250 kHz")
        << 409.6 << QList<int>{410, 409, 410, 409, 410, 410, 409, 410, 409, 410} << 409.6;
    QTest::newRow("a third of a millisecond over")
        << 301.0 / 3 << QList<int>{100, 101, 100, 100, 101, 100, 100, 101, 100, 100} << 301.0 / 3;
    // Totals ending in a half round up: 1.5 becomes 2, 3 leaves 1, 4.5 becomes 5 and so 2 again.
    QTest::newRow("shortest phases") << 1.5 << QList<int>{2, 1, 2, 1, 2, 1, 2, 1, 2, 1} << 1.5;
    QTest::newRow("whole milliseconds stay fixed") << 512.0 << QList<int>(10, 512) << 512.0;
    // A refused interval leaves the default of 375 ms in force, so the phases stay constant.
    QTest::newRow("zero refused") << 0.0 << QList<int>(10, 375) << 375.0;
    QTest::newRow("below one millisecond refused") << 0.5 << QList<int>(10, 375) << 375.0;
    QTest::newRow("not a number refused")
        << std::numeric_limits<double>::quiet_NaN() << QList<int>(10, 375) << 375.0;
}

void tst_DotrelDotRows::blinkInterval()
{
    QFETCH(double, interval);
    QFETCH(QList<int>, firstPhases);
    QFETCH(double, average);

    auto d = makeDisplay();
    auto *timer = d->findChild<QTimer *>();
    QVERIFY(timer);
    d->SetCursorBlinkInterval(interval);

    QList<int> phases;
    qint64 elapsed = 0;
    constexpr int kPhases = 1000;
    for (int n = 1; n <= kPhases; ++n) {
        // Read the interval before the tick, because advancing the blink sets the length of the
        // next phase.
        phases.append(timer->interval());
        elapsed += timer->interval();
        // Half a millisecond is the most that rounding a total can be off. A constant 410 for
        // 409.6 would already fail at the second phase, with 820 against 819.2.
        QVERIFY2(std::abs(double(elapsed) - n * average) <= 0.5,
                 qPrintable(QStringLiteral("%1 ms after %2 phases").arg(elapsed).arg(n)));
        tick(*d);
    }
    // The bound alone would accept other roundings of a tie, so the opening phases are also
    // compared exactly.
    QCOMPARE(phases.mid(0, firstPhases.size()), firstPhases);
}

QTEST_MAIN(tst_DotrelDotRows)
#include "tst_dotrel_dotrows.moc"
