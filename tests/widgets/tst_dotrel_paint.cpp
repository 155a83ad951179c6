// SPDX-License-Identifier: MIT
// What the display draws: geometry, glyphs, colours, the cursor and its blink, and OnPaint.
// Pictures are compared with the reference rasteriser of dotreltestutil.h.
#include "dotmatrixmodel.h"
#include "dotreltestutil.h"

#include <QtTest/QtTest>

using namespace uDotrel;
using namespace dotreltest;

namespace {

// Five hex bytes make a glyph, one per dot column from the left, with bit 0 as the top dot. In
// 0x7E bit 0 is clear and bits 1 to 6 are set, so the left edge of this A begins at the second dot
// row. tst_DotrelProps::largestDotsDoNotWrap finds exactly that dot lit.
const TGlyphImage kCapitalA = pattern("7E1111117E");
const TGlyphImage kYen = pattern("15167C1615");
const TGlyphImage kSmallB = pattern("7F48444438");

// The expected picture is built from these glyph images, not from the display's own font, so a
// wrong built-in glyph shows up as a difference. A test that prints any other visible character
// has to add its glyph to the reference first.
Reference referenceFor(const QList<QByteArray> &text)
{
    Reference ref;
    ref.text = text;
    ref.glyphs = {{'A', kCapitalA}, {0x5C, kYen}, {'b', kSmallB}};
    return ref;
}

// Bitmap() returns a reference to one image object whose content follows the display, as
// defaultGeometry checks. The deep copy freezes the pixels, so a picture taken here stays as it
// was when the display changes afterwards.
QImage bitmapOf(TDotrel &d)
{
    return d.Bitmap().copy();
}

// The part of \a image that is not \a panel.
QRect dotsArea(const QImage &image, QRgb panel)
{
    // Starts as a null rectangle, which union ignores, so the result is the tight bounding box of
    // the pixels that differ. It stays null when the whole image is panel. Unlit dots count too,
    // because their colour is not the panel's.
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != panel)
                area |= QRect(x, y, 1, 1);
    return area;
}

// A TColor holds red in its lowest byte and blue in its third, the reverse of QRgb. 0x0000FF is
// therefore qRgb(255, 0, 0). Expected pictures need the QRgb form, which rgbOf() supplies in
// colourWrites.
const TColor kRed = 0x0000FF;
const TColor kGreen = 0x00FF00;
const TColor kBlue = 0xFF0000;

} // namespace

// Lets addColumn and QFETCH carry an Operation inside a QVariant. The macro has to stand outside
// any namespace, which is why the anonymous one is closed before it.
Q_DECLARE_METATYPE(dotreltest::Operation)

class tst_DotrelPaint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultGeometry();
    void geometry_data();
    void geometry();
    void partialRepaint_data();
    void partialRepaint();
    void builtInGlyphs_data();
    void builtInGlyphs();
    void fontImageShowsOnlyWhenRendered();
    void colourSchemes_data();
    void colourSchemes();
    void newColourShowsOnlyAfterRendering();
    void generateOneGlyphRecoloursOnlyIt();
    void customSchemeKeepsColoursButRerenders();
    void colourWrites_data();
    void colourWrites();
    void cursorShapes_data();
    void cursorShapes();
    void cursorBlink();
    void blinkTimerRunsForWholeLife();
    void onPaintOncePerPaint();
    void oneStatePerChange();
    void fractionalDeviceRatio_data();
    void fractionalDeviceRatio();
};

// With dots of 3 and a gap of 1 the pitch is 4. A margin of one pitch surrounds the grid, so cell
// (0,0) starts at 4 and its first dot, after the cell's own gap, at 5. Cells repeat every 6
// pitches across and 8 down, which puts the next first dots at x = 5 + 24 = 29 and y = 5 + 32 =
// 37.
void tst_DotrelPaint::defaultGeometry()
{
    auto d = makeDisplay();
    const QImage image = bitmapOf(*d);
    QCOMPARE(image.size(), QSize(389, 69));

    // Reports the place and both colours on a mismatch. A failing QVERIFY2 returns only from this
    // lambda, so the checks that follow still run.
    const auto expectPixel = [&](int x, int y, QRgb colour, const char *what) {
        QVERIFY2(image.pixel(x, y) == colour,
                 qPrintable(QStringLiteral("%1 at (%2, %3) is %4, expected %5")
                                .arg(QLatin1String(what)).arg(x).arg(y)
                                .arg(colourName(image.pixel(x, y)), colourName(colour))));
    };
    expectPixel(4, 4, kStandardPanel, "gap above cell (0,0)");
    expectPixel(5, 5, kStandardBack, "first dot of cell (0,0)");
    expectPixel(7, 7, kStandardBack, "last pixel of that dot");
    expectPixel(8, 5, kStandardPanel, "gap after that dot");
    expectPixel(9, 5, kStandardBack, "second dot of cell (0,0)");
    expectPixel(28, 5, kStandardPanel, "gap of cell (1,0)");
    expectPixel(29, 5, kStandardBack, "first dot of cell (1,0)");
    // Cell (0,0) is 1 + 5 * 4 = 21 pixels wide and covers x = 4 to 24. The blank dot column before
    // cell (1,0) leaves 25 to 27 as plain panel.
    expectPixel(27, 5, kStandardPanel, "panel between cells");
    expectPixel(5, 37, kStandardBack, "first dot of cell (0,1)");

    // The same image object each time, following the bounds.
    const QImage *first = &d->Bitmap();
    // Four columns give 1 + 4 * (4 * 6 + 1) = 101 pixels. The pointer taken before the change must
    // still be valid and must show the new size, since callers may hold on to the reference.
    d->SetLCDColumns(4);
    QCOMPARE(&d->Bitmap(), first);
    QCOMPARE(first->size(), QSize(101, 69));
}

void tst_DotrelPaint::geometry_data()
{
    QTest::addColumn<int>("cellSize");
    QTest::addColumn<int>("cellGap");
    QTest::addColumn<QMargins>("padding");
    QTest::addColumn<QSize>("naturalSize");

    // With pitch = size + gap, the natural width is gap + pitch * (6 * columns + 1 + left + right)
    // and the height is gap + pitch * (8 * rows + 1 + top + bottom). For the defaults that is 1 +
    // 4 * 97 = 389 by 1 + 4 * 17 = 69.
    QTest::newRow("defaults") << 3 << 1 << QMargins() << QSize(389, 69);
    QTest::newRow("size 1, no gap") << 1 << 0 << QMargins() << QSize(97, 17);
    // A dot of size 0 still leaves a pitch of 1 from the gap, so the display keeps an area of 1 +
    // 97 by 1 + 17 with nothing but panel in it. Only when the gap is 0 as well does the area
    // vanish, as in the next row.
    QTest::newRow("size 0 shows only panel") << 0 << 1 << QMargins() << QSize(98, 18);
    QTest::newRow("size 0, no gap") << 0 << 0 << QMargins() << QSize(0, 0);
    QTest::newRow("left padding shifts the grid") << 3 << 1 << QMargins(2, 0, 0, 0) << QSize(397, 69);
    QTest::newRow("right padding only widens") << 3 << 1 << QMargins(0, 0, 2, 0) << QSize(397, 69);
    QTest::newRow("top and bottom padding") << 3 << 1 << QMargins(0, 1, 0, 2) << QSize(389, 81);
    // Padding is a number of pitches, not pixels. Here the pitch is 5, so two units on the left
    // add 10 pixels: 2 + 5 * (97 + 2) = 497, and one unit on top gives 2 + 5 * (17 + 1) = 92.
    QTest::newRow("padding counts in dot pitches") << 3 << 2 << QMargins(2, 1, 0, 0) << QSize(497, 92);
    QTest::newRow("large dots") << 6 << 2 << QMargins(1, 1, 1, 1) << QSize(794, 154);
}

void tst_DotrelPaint::geometry()
{
    QFETCH(int, cellSize);
    QFETCH(int, cellGap);
    QFETCH(QMargins, padding);
    QFETCH(QSize, naturalSize);

    // Lit characters sit at both ends of both rows, or close to them, so a grid that is shifted or
    // cut off shows up. The escape \x5C ends at the dot after it; a hex digit in that place would
    // be read as part of the escape.
    const QList<QByteArray> text{"A..............b", "..\x5C............A"};
    auto d = makeDisplay(16, 2, text);
    d->SetCellSize(quint8(cellSize));
    d->SetCellGap(quint8(cellGap));
    d->Padding()->SetLeft(padding.left());
    d->Padding()->SetTop(padding.top());
    d->Padding()->SetRight(padding.right());
    d->Padding()->SetBottom(padding.bottom());

    // The display has no parent and keeps its default sizing, so the natural size, the layout hint
    // and the actual size have to agree after every setter above.
    QCOMPARE(d->NaturalSize(), naturalSize);
    QCOMPARE(d->sizeHint(), naturalSize);
    QCOMPARE(d->size(), naturalSize);

    Reference ref = referenceFor(text);
    ref.cellSize = cellSize;
    ref.cellGap = cellGap;
    ref.padding = padding;
    const QString diff = firstDifference(bitmapOf(*d), ref.image(naturalSize));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// A paint of part of the display must draw exactly what a full paint draws there.
void tst_DotrelPaint::partialRepaint_data()
{
    // The areas follow the default geometry, where a cell covers 21 by 29 pixels and starts every
    // 24 across and 32 down, counted from (4, 4).
    QTest::addColumn<QRect>("area");

    QTest::newRow("whole display") << QRect(0, 0, 389, 69);
    // The first dot column covers x = 5 to 7 and the second dot row y = 9 to 11, so this single
    // pixel lies in the middle of a dot that is lit in the A.
    QTest::newRow("inside one dot") << QRect(6, 10, 1, 1);
    // Takes in x = 20 to 31: the last dot column of cell (0,0) at 21 to 23, the panel at 25 to 27,
    // and the first dot column of cell (1,0) at 29 to 31.
    QTest::newRow("across two cells") << QRect(20, 8, 12, 20);
    QTest::newRow("across two rows") << QRect(100, 30, 40, 12);
    QTest::newRow("panel between cells only") << QRect(25, 0, 3, 69);
    // Even with all padding at 0 there is a margin of one pitch, 4 pixels, before the first cell.
    QTest::newRow("padding only") << QRect(0, 0, 4, 4);
    QTest::newRow("bottom right corner") << QRect(350, 40, 39, 29);
}

void tst_DotrelPaint::partialRepaint()
{
    QFETCH(QRect, area);

    // Neighbouring cells differ in both directions, so painting a cell from the wrong column or
    // row cannot go unnoticed.
    const QList<QByteArray> text{"AbAbAbAbAbAbAbAb", "bAbAbAbAbAbAbAbA"};
    auto d = makeDisplay(16, 2, text);
    const QImage expected = referenceFor(text).image().copy(area);
    // grab(area) makes the widget paint just that rectangle, and the result is compared with the
    // same cut from a complete reference picture.
    const QString diff = firstDifference(d->grab(area).toImage(), expected);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void tst_DotrelPaint::builtInGlyphs_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("image");

    QTest::newRow("capital A") << 0x41 << QByteArray("7E1111117E");
    QTest::newRow("yen sign at backslash") << 0x5C << QByteArray("15167C1615");
    QTest::newRow("right arrow") << 0x7E << QByteArray("08082A1C08");
    QTest::newRow("small a") << 0x61 << QByteArray("2054545478");
    QTest::newRow("katakana A") << 0xB1 << QByteArray("01413D0907");
    QTest::newRow("last katakana mark") << 0xDF << QByteArray("0705070000");
    QTest::newRow("space is empty") << 0x20 << QByteArray("0000000000");
    QTest::newRow("line feed is empty") << 0x0A << QByteArray("0000000000");
    QTest::newRow("code 0x80 is empty") << 0x80 << QByteArray("0000000000");
    QTest::newRow("code 0xE0 is empty") << 0xE0 << QByteArray("0000000000");
}

void tst_DotrelPaint::builtInGlyphs()
{
    QFETCH(int, code);
    QFETCH(QByteArray, image);

    auto d = makeDisplay(1, 1);
    d->APrint(0, QByteArray(1, char(code)));

    Reference ref;
    ref.text = {QByteArray(1, 'x')};
    ref.glyphs = {{'x', pattern(image.constData())}};
    const QString diff = firstDifference(bitmapOf(*d), ref.image());
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// Storing a glyph image and rendering it are separate steps. Cells are drawn from the rendered
// form, so a stored image stays unseen until GenerateFont or a call with Generate set, and of
// these only the latter asks for a repaint.
void tst_DotrelPaint::fontImageShowsOnlyWhenRendered()
{
    const QList<QByteArray> text{"A.A", "bbb"};
    auto d = makeDisplay(3, 2, text);
    Reference ref = referenceFor(text);

    // Stored only: the old rendering stays, even after a repaint.
    setFontImage(*d, 'A', kYen, false);
    QCOMPARE(d->invalidations, 0);
    QVERIFY(firstDifference(bitmapOf(*d), ref.image()).isEmpty());

    d->GenerateFont('A');
    // GenerateFont changes the rendered glyph without requesting a repaint. The new glyph is
    // visible below because Bitmap() draws the current state when asked.
    QCOMPARE(d->invalidations, 0);
    ref.glyphs['A'] = kYen;
    QVERIFY(firstDifference(bitmapOf(*d), ref.image()).isEmpty());

    // With Generate every cell holding the code changes at once; bit 7 is no dot.
    d->SetFontImage('A', 0xFF, 0x80, 0xFF, 0x80, 0xFF, true);
    QCOMPARE(d->invalidations, 1);
    ref.glyphs['A'] = pattern("7F007F007F");
    const QString diff = firstDifference(bitmapOf(*d), ref.image());
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void tst_DotrelPaint::colourSchemes_data()
{
    QTest::addColumn<TLCDColor>("scheme");
    QTest::addColumn<TColor>("fore");
    QTest::addColumn<TColor>("back");
    QTest::addColumn<TColor>("panel");
    QTest::addColumn<QRgb>("foreRgb");
    QTest::addColumn<QRgb>("backRgb");
    QTest::addColumn<QRgb>("panelRgb");

    // The TColor columns have the bytes in the opposite order to the QRgb ones: 0x303020 has 0x20
    // = 32 as red, then 48 and 48. Spelling out both forms keeps a swapped red and blue from
    // cancelling out.
    QTest::newRow("standard") << lcdcStandard << TColor(0x303020) << TColor(0x70A080)
                              << TColor(0x80B090) << qRgb(32, 48, 48) << qRgb(128, 160, 112)
                              << qRgb(144, 176, 128);
    QTest::newRow("white on blue") << lcdcWhiteOnBlue << TColor(0xFFFFF0) << TColor(0xF03030)
                                   << TColor(0xFF8000) << qRgb(240, 255, 255) << qRgb(48, 48, 240)
                                   << qRgb(0, 128, 255);
    QTest::newRow("white on black") << lcdcWhiteOnBlack << TColor(0xFFFFF0) << TColor(0x603030)
                                    << TColor(0x302020) << qRgb(240, 255, 255) << qRgb(48, 48, 96)
                                    << qRgb(32, 32, 48);
    QTest::newRow("black on orange") << lcdcBlackOnOrange << TColor(0x303020) << TColor(0x2080E0)
                                     << TColor(0x3090FF) << qRgb(32, 48, 48) << qRgb(224, 128, 32)
                                     << qRgb(255, 144, 48);
    QTest::newRow("black on white") << lcdcBlackOnWhite << TColor(0x202020) << TColor(0xE8E8E8)
                                    << TColor(0xF8F8F8) << qRgb(32, 32, 32) << qRgb(232, 232, 232)
                                    << qRgb(248, 248, 248);
    QTest::newRow("yellow OLED") << lcdcOledYellow << TColor(0x00C8FF) << TColor(0x161A1C)
                                 << TColor(0x080808) << qRgb(255, 200, 0) << qRgb(28, 26, 22)
                                 << qRgb(8, 8, 8);
}

void tst_DotrelPaint::colourSchemes()
{
    QFETCH(TLCDColor, scheme);
    QFETCH(TColor, fore);
    QFETCH(TColor, back);
    QFETCH(TColor, panel);
    QFETCH(QRgb, foreRgb);
    QFETCH(QRgb, backRgb);
    QFETCH(QRgb, panelRgb);

    const QList<QByteArray> text{"A.b"};
    auto d = makeDisplay(3, 1, text);
    // A new display already has the standard scheme, and setting an unchanged scheme does nothing.
    // Moving away first makes the call under test a real change; the counter is then cleared
    // because this detour asks for a repaint too.
    if (scheme == lcdcStandard)
        d->SetLCDColor(lcdcBlackOnWhite);
    d->invalidations = 0;

    d->SetLCDColor(scheme);
    QCOMPARE(d->invalidations, 1);
    QCOMPARE(d->LCDForeColor(), fore);
    QCOMPARE(d->LCDBackColor(), back);
    QCOMPARE(d->LCDPanelColor(), panel);

    Reference ref = referenceFor(text);
    ref.fore = foreRgb;
    ref.back = backRgb;
    ref.panel = panelRgb;
    const QString diff = firstDifference(bitmapOf(*d), ref.image());
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// Colours are baked into a glyph when it is rendered. The panel colour is used in two places: the
// area around the cells, filled at paint time, and the gaps between the dots inside a cell, which
// belong to the rendered glyph.
void tst_DotrelPaint::newColourShowsOnlyAfterRendering()
{
    const QList<QByteArray> text{"Ab"};
    auto d = makeDisplay(2, 1, text);
    Reference ref = referenceFor(text);
    const QImage standard = ref.image();

    d->SetLCDForeColor(0x0000FF);
    d->SetLCDBackColor(0x00FF00);
    QCOMPARE(d->LCDColor(), lcdcCustom);
    QCOMPARE(d->invalidations, 0);
    QVERIFY(firstDifference(bitmapOf(*d), standard).isEmpty());

    // A new panel colour shows around the cells at once, inside them only once rendered.
    d->SetLCDPanelColor(0xFF0000);
    QCOMPARE(d->invalidations, 0);
    const QImage mixed = bitmapOf(*d);
    // Pixels (0, 0) and (27, 5) lie in the margin and between cells and turn blue at once. Pixels
    // (4, 4) and (8, 5) are gaps inside cell (0,0) and keep the old panel colour until
    // GenerateFont() runs.
    QCOMPARE(mixed.pixel(0, 0), qRgb(0, 0, 255));
    QCOMPARE(mixed.pixel(27, 5), qRgb(0, 0, 255));
    QCOMPARE(mixed.pixel(4, 4), kStandardPanel);
    QCOMPARE(mixed.pixel(8, 5), kStandardPanel);
    QCOMPARE(mixed.pixel(5, 5), kStandardBack);

    d->GenerateFont();
    ref.fore = qRgb(255, 0, 0);
    ref.back = qRgb(0, 255, 0);
    ref.panel = qRgb(0, 0, 255);
    const QString diff = firstDifference(bitmapOf(*d), ref.image());
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void tst_DotrelPaint::generateOneGlyphRecoloursOnlyIt()
{
    auto d = makeDisplay(2, 1, {"A"});
    // Code 200 gets the same image as A, so the two cells can differ in colour only, and the
    // reference can draw them as "AA".
    setFontImage(*d, 200, kCapitalA, true);
    d->APrint(1, QByteArray(1, char(200)));

    d->SetLCDForeColor(0x0000FF);
    d->invalidations = 0;
    d->GenerateFont(200);
    QCOMPARE(d->invalidations, 0);

    Reference ref;
    ref.text = {"AA"};
    ref.glyphs = {{'A', kCapitalA}};
    QImage expected = ref.image();
    ref.fore = qRgb(255, 0, 0);
    const QImage red = ref.image();
    // Cell (1, 0) spans x = 28 .. 48.
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 28; x < 49; ++x)
            expected.setPixel(x, y, red.pixel(x, y));
    const QString diff = firstDifference(bitmapOf(*d), expected);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// Choosing the custom scheme from another one renders all glyphs again in the present colours. The
// stored but unrendered yen image makes that visible: it appears although no colour changed.
void tst_DotrelPaint::customSchemeKeepsColoursButRerenders()
{
    const QList<QByteArray> text{"A"};
    auto d = makeDisplay(1, 1, text);
    setFontImage(*d, 'A', kYen, false);

    d->SetLCDColor(lcdcCustom);
    QCOMPARE(d->invalidations, 1);
    QCOMPARE(d->LCDForeColor(), TColor(0x303020));
    QCOMPARE(d->LCDBackColor(), TColor(0x70A080));
    QCOMPARE(d->LCDPanelColor(), TColor(0x80B090));

    Reference ref = referenceFor(text);
    ref.glyphs['A'] = kYen;
    const QString diff = firstDifference(bitmapOf(*d), ref.image());
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void tst_DotrelPaint::colourWrites_data()
{
    QTest::addColumn<Operation>("write");
    QTest::addColumn<bool>("shownFirst");
    QTest::addColumn<bool>("rendered");

    const Operation pinned = [](CountingDotrel &d) {
        d.SetLCDForeColor(kRed);
        d.SetLCDBackColor(kGreen);
        d.SetLCDPanelColor(kBlue);
    };
    // As Designer's property editor and form loaders write them.
    const Operation property = [](CountingDotrel &d) {
        d.setProperty("LCDForeColor", QVariant::fromValue(kRed));
        d.setProperty("LCDBackColor", QVariant::fromValue(kGreen));
        d.setProperty("LCDPanelColor", QVariant::fromValue(kBlue));
    };

    QTest::newRow("pinned setters before the first show: rendered by it") << pinned << false << true;
    QTest::newRow("pinned setters on a shown display: wait for a rendering") << pinned << true << false;
    QTest::newRow("pinned setters on a shown display, hidden and shown again: still waiting")
        << Operation([pinned](CountingDotrel &d) {
               pinned(d);
               // Only the first show renders waiting colours. Hiding and showing again must not
               // count as another first show.
               d.hide();
               d.show();
           })
        << true << false;
    QTest::newRow("properties on a shown display: rendered at once") << property << true << true;
}

// Colours written before the first show take effect with it; on a shown display the property
// accessors show them at once while the pinned setters wait for the next rendering.
void tst_DotrelPaint::colourWrites()
{
    QFETCH(Operation, write);
    QFETCH(bool, shownFirst);
    QFETCH(bool, rendered);

    const QList<QByteArray> text{"A."};
    auto d = makeDisplay(2, 1, text);
    if (shownFirst) {
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    }
    write(*d);
    if (!shownFirst) {
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    }
    // The count stands for a rendering that reached the screen: at least one repaint request where
    // the colours took effect, and none where they still wait.
    QCOMPARE(d->invalidations > 0, rendered);

    Reference ref = referenceFor(text);
    ref.fore = rgbOf(kRed);
    ref.back = rgbOf(kGreen);
    ref.panel = rgbOf(kBlue);
    // While the cells wait, codes 'A' and 0 keep their standard colours. ref.panel stays blue even
    // then, because the panel around the cells takes a new colour without rendering.
    if (!rendered) {
        const Reference::Colours standard{kStandardFore, kStandardBack, kStandardPanel};
        ref.glyphColours = {{'A', standard}, {0, standard}};
    }
    QString diff = firstDifference(d->grab().toImage(), ref.image());
    QVERIFY2(diff.isEmpty(), qPrintable("painted: " + diff));
    diff = firstDifference(bitmapOf(*d), ref.image());
    QVERIFY2(diff.isEmpty(), qPrintable("Bitmap: " + diff));
}

void tst_DotrelPaint::cursorShapes_data()
{
    QTest::addColumn<TLCDCursorType>("type");
    QTest::addColumn<QByteArray>("image");

    QTest::newRow("underline") << lcduUnderline << QByteArray("4040404040");
    QTest::newRow("double underline") << lcduDoubleUnderLine << QByteArray("6060606060");
    QTest::newRow("full mark") << lcduFullMark << QByteArray("7F7F7F7F7F");
    // A cursor image without dots blanks the cell, so the A beneath it must not shine through.
    QTest::newRow("full space hides the character") << lcduFullSpace << QByteArray("0000000000");
    QTest::newRow("insert") << lcduInsert << QByteArray("081C3E7F00");
}

void tst_DotrelPaint::cursorShapes()
{
    QFETCH(TLCDCursorType, type);
    QFETCH(QByteArray, image);

    const QList<QByteArray> text{"AAAA", "AAAA"};
    auto d = makeDisplay(4, 2, text);
    // With blinking off the cursor is visible in either phase, so the picture does not depend on
    // how far the blink has come. The position counts from 0: (3, 1) is the last cell of a 4 by 2
    // display.
    d->SetCursorBlink(false);
    d->SetCursorType(type);
    d->CursorPos()->SetX(3);
    d->CursorPos()->SetY(1);
    d->SetShowCursor(true);

    Reference ref = referenceFor(text);
    ref.cursorCell = QPoint(3, 1);
    ref.cursor = pattern(image.constData());
    const QString diff = firstDifference(bitmapOf(*d), ref.image());
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void tst_DotrelPaint::cursorBlink()
{
    const QList<QByteArray> text{"AAAA", "AAAA"};
    auto d = makeDisplay(4, 2, text);
    d->CursorPos()->SetX(3);
    d->CursorPos()->SetY(1);

    Reference ref = referenceFor(text);
    const QImage plain = ref.image();
    ref.cursorCell = QPoint(3, 1);
    ref.cursor = pattern("7F7F7F7F7F");
    const QImage withCursor = ref.image();
    // Turns the phase by hand, so the test waits for no timer.
    const auto tick = [&] { d->Model()->advanceBlink(); };

    // Hidden: the phase turns, but nothing asks for a repaint.
    tick();
    // Two turns bring the phase back to where it began, with the cursor dark. The checks below
    // rely on this: the plain picture comes first and one more tick shows the cursor.
    tick();
    QCOMPARE(d->invalidations, 0);

    d->SetShowCursor(true);
    d->invalidations = 0;
    QVERIFY(firstDifference(bitmapOf(*d), plain).isEmpty());
    tick();
    QCOMPARE(d->invalidations, 1);
    QVERIFY(firstDifference(bitmapOf(*d), withCursor).isEmpty());
    tick();
    QCOMPARE(d->invalidations, 2);
    QVERIFY(firstDifference(bitmapOf(*d), plain).isEmpty());

    // Without blinking the cursor stays in either phase.
    d->SetCursorBlink(false);
    QVERIFY(firstDifference(bitmapOf(*d), withCursor).isEmpty());
    tick();
    QVERIFY(firstDifference(bitmapOf(*d), withCursor).isEmpty());

    // A new cursor image shows once rendered.
    d->SetCursorImage(lcduFullMark, 0x01, 0x02, 0x04, 0x08, 0x10, false);
    QVERIFY(firstDifference(bitmapOf(*d), withCursor).isEmpty());
    d->invalidations = 0;
    // The same image was stored by the call above, yet asking for rendering must still render it
    // and request one repaint. Treating equal data as unchanged would leave the old cursor on
    // display.
    d->SetCursorImage(lcduFullMark, 0x01, 0x02, 0x04, 0x08, 0x10, true);
    QCOMPARE(d->invalidations, 1);
    ref.cursor = pattern("0102040810");
    const QString diff = firstDifference(bitmapOf(*d), ref.image());
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// The timer already runs on a display that has not been shown and whose cursor is hidden. Its
// ticks then cost no repaint; with the cursor shown, each tick asks for one.
void tst_DotrelPaint::blinkTimerRunsForWholeLife()
{
    CountingDotrel d;
    auto *timer = d.findChild<QTimer *>();
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 375);

    QSignalSpy ticks(timer, &QTimer::timeout);
    QTRY_VERIFY(ticks.count() >= 2);
    QCOMPARE(d.invalidations, 0);

    d.SetShowCursor(true);
    // Showing the cursor asks for a repaint itself, so both counters are cleared after it and
    // before the event loop runs again. Otherwise they could not be compared one to one.
    d.invalidations = 0;
    ticks.clear();
    QTRY_VERIFY(ticks.count() >= 2);
    QCOMPARE(d.invalidations, ticks.count());
}

void tst_DotrelPaint::onPaintOncePerPaint()
{
    const QList<QByteArray> text{"AAAA", "AAAA"};
    auto d = makeDisplay(4, 2, text);
    const QImage expected = referenceFor(text).image();

    QImage target(d->size(), QImage::Format_RGB32);
    // Black is not a colour of the display, so any spot left undrawn when the signal arrives shows
    // up as a difference.
    target.fill(Qt::black);
    int emitted = 0;
    QObject *sender = nullptr;
    QString drawnWhenEmitted;
    connect(d.get(), &TDotrel::OnPaint, this, [&](QObject *s) {
        ++emitted;
        sender = s;
        // The comparison runs inside the slot, while render() is still at work. That proves the
        // cells are in place before OnPaint is emitted and that a slot may draw on top of them.
        drawnWhenEmitted = firstDifference(target, expected);
    });

    d->render(&target);
    QCOMPARE(emitted, 1);
    QCOMPARE(sender, static_cast<QObject *>(d.get()));
    QVERIFY2(drawnWhenEmitted.isEmpty(), qPrintable("cells not drawn yet: " + drawnWhenEmitted));

    d->Bitmap();
    QCOMPARE(emitted, 1);

    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    QTRY_VERIFY(emitted >= 2);
    emitted = 0;
    target = QImage(); // the slot only counts from here on
    // repaint() paints before it returns, so the count can be checked at once. The paints caused
    // by showing the window are waited for above and then discarded.
    d->repaint();
    QCOMPARE(emitted, 1);
}

// Asking for the changed part and painting it share one drawing state.
void tst_DotrelPaint::oneStatePerChange()
{
    auto d = makeDisplay(4, 2, {"ab"});
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    d->repaint(); // settled: what follows is the change's own state
    QSignalSpy paints(d.get(), &TDotrel::OnPaint);
    const quint64 before = d->Model()->stateBuilds();
    d->invalidations = 0;

    d->APrint(2, "cd");
    QCOMPARE(d->invalidations, 1);
    QTRY_COMPARE(paints.count(), 1);
    // Working out the changed area and painting it both need the drawing state. Building it
    // separately for each would raise the counter by 2.
    QCOMPARE(d->Model()->stateBuilds(), before + 1);
}

// On a screen of a fractional device pixel ratio every dot and every gap is the same whole
// number of device pixels, in the display's colours only, and the dots sit in the middle.
void tst_DotrelPaint::fractionalDeviceRatio_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("cellSize");
    QTest::addColumn<int>("cellGap");
    QTest::addColumn<QMargins>("padding");

    QTest::newRow("1.25, 4 + 1") << 1.25 << 4 << 1 << QMargins();
    QTest::newRow("1.5, defaults") << 1.5 << 3 << 1 << QMargins();
    QTest::newRow("1.5, 4 + 1") << 1.5 << 4 << 1 << QMargins();
    QTest::newRow("1.5, 2 + 1, padded") << 1.5 << 2 << 1 << QMargins(2, 1, 2, 1);
    QTest::newRow("1.5, 5 + 2, padded") << 1.5 << 5 << 2 << QMargins(1, 1, 1, 1);
    QTest::newRow("1.75, 4 + 1") << 1.75 << 4 << 1 << QMargins();
}

void tst_DotrelPaint::fractionalDeviceRatio()
{
    QFETCH(qreal, ratio);
    QFETCH(int, cellSize);
    QFETCH(int, cellGap);
    QFETCH(QMargins, padding);

    auto d = makeDisplay(16, 2, {"A..............b", "..\x5C............A"});
    d->SetCellSize(quint8(cellSize));
    d->SetCellGap(quint8(cellGap));
    d->Padding()->SetLeft(padding.left());
    d->Padding()->SetTop(padding.top());
    d->Padding()->SetRight(padding.right());
    d->Padding()->SetBottom(padding.bottom());
    // The ratio makes the image larger in device pixels: 389 by 69 at 1.5 is 583.5 by 103.5,
    // rounded to 584 by 104. Setting the ratio back to 1 after rendering lets the checks count in
    // device pixels.
    QImage shot((QSizeF(d->size()) * ratio).toSize(), QImage::Format_RGB32);
    shot.setDevicePixelRatio(ratio);
    d->render(&shot);
    shot.setDevicePixelRatio(1);

    const QString uneven = unevenDots(shot, {kStandardFore, kStandardBack}, kStandardPanel);
    QVERIFY2(uneven.isEmpty(), qPrintable(uneven));
    const QRect dots = dotsArea(shot, kStandardPanel);
    // Compares the free pixels on opposite sides. One pixel of difference is allowed because an
    // odd remainder cannot be split evenly.
    QVERIFY2(qAbs(dots.left() - (shot.width() - 1 - dots.right())) <= 1
                 && qAbs(dots.top() - (shot.height() - 1 - dots.bottom())) <= 1,
             qPrintable(QStringLiteral("dots at (%1, %2)-(%3, %4) of %5x%6 pixels").arg(dots.left()).arg(dots.top())
                           .arg(dots.right()).arg(dots.bottom()).arg(shot.width()).arg(shot.height())));

    // At a place of the window that falls between device pixels.
    QWidget window;
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(kStandardPanel));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    d->setParent(&window);
    // At each ratio of the table the offsets 3 and 5 are fractional in device pixels, for example
    // 4.5 and 7.5 at 1.5. The window has the panel colour, so its own area does not count as
    // uneven dots.
    d->move(3, 5);
    window.resize(d->size() + QSize(7, 9));
    QImage inWindow((QSizeF(window.size()) * ratio).toSize(), QImage::Format_RGB32);
    inWindow.setDevicePixelRatio(ratio);
    window.render(&inWindow);
    // The window is declared after d and is destroyed first, and it would delete a child that d
    // still owns. The display is taken out before the last check, because a failing QVERIFY2
    // returns early.
    d->setParent(nullptr);
    const QString unevenInWindow = unevenDots(inWindow, {kStandardFore, kStandardBack}, kStandardPanel);
    QVERIFY2(unevenInWindow.isEmpty(), qPrintable(unevenInWindow));
}

// Supplies main(), so this test is a program of its own. The moc include after it is needed
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(tst_DotrelPaint)
#include "tst_dotrel_paint.moc"
