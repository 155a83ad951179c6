// SPDX-License-Identifier: MIT
// The rendering core on its own, without a widget: a display state drawn into images, whole and
// in parts, at higher pixel densities, and what it reports as changed since the last paint.
// Pictures are compared with the reference rasteriser of dotreltestutil.h.
#include "dotmatrixrenderer.h"
#include "dotreltestutil.h"
#include "glyphsheet.h"

#include <QtGui/QPainter>
#include <QtTest/QtTest>

#include <functional>
#include <vector>

using namespace uDotrel;
using namespace dotreltest;

namespace {

// These are TColor values; they pass through rgbOf() before being compared with the QRgb pixels of
// an image.
constexpr TColor kFore = 0x303020;
constexpr TColor kBack = 0x70A080;
constexpr TColor kPanel = 0x80B090;
constexpr TColor kRed = 0x0000FF;
// None of the scene's colours, so a pixel that still has it was not painted.
const QRgb kUntouched = qRgb(255, 0, 255);

// A display state and what it borrows: cells and renderings.
struct Scene
{
    // Row by row, one code per cell. A DotMatrixState only points to these arrays, so the scene
    // has to outlive each state taken from it.
    std::vector<quint8> cells;
    std::array<TGlyphRendering, 256> glyphs{};
    // Geometry, panel colour and cursor, which tests alter directly. Its pointers to cells and
    // glyphs are left alone here; state() sets them in the copy it returns.
    DotMatrixState base;

    // A line longer than the grid is cut and a shorter one leaves blanks. The number of lines is
    // not cut, so text must not have more of them than there are rows.
    Scene(int columns, int rows, const QList<QByteArray> &text)
    {
        // Has to be set before the first at(), which uses the column count to find a cell.
        base.columns = columns;
        base.rows = rows;
        base.panel = kPanel;
        cells.assign(size_t(columns) * size_t(rows), ' ');
        for (int y = 0; y < text.size(); ++y)
            for (int x = 0; x < columns && x < text.at(y).size(); ++x)
                at(x, y) = quint8(text.at(y).at(x));
        // All 256 codes get the same colours, so by default two glyphs differ in their dots alone.
        // Codes given no image below, such as the '.' in the texts, keep the one they start with.
        for (TGlyphRendering &glyph : glyphs) {
            glyph.fore = kFore;
            glyph.back = kBack;
            glyph.panel = kPanel;
        }
        setGlyph('A', TallGlyphImage(pattern("7E1111117E")));
        setGlyph('a', TallGlyphImage(pattern("7E1111117E"))); // another code, the same dots
        setGlyph('b', TallGlyphImage(pattern("7F48444438")));
        setGlyph('Z', TallGlyphImage(pattern("6151494543")));
        // 0x7FF sets eleven bits, so this frame reaches down to dot row 10 and its inner dot sits
        // in row 8. Only an 11-row cell shows all of it; shorter cells have to cut it off.
        setGlyph('T', TTallGlyphImage{0x7FF, 0x401, 0x501, 0x401, 0x7FF});
        // The cursor starts as a copy of the blank's rendering, which gives it the same back and
        // panel colours; only its dots and fore colour are its own.
        base.cursor = glyphs[' '];
        // Bit 7 is the eighth dot row, so the line shows in cells of 8 or more rows and not in a
        // 7-row cell.
        base.cursor.image = TTallGlyphImage{0x80, 0x80, 0x80, 0x80, 0x80};
        base.cursor.fore = kRed;
    }

    // Replaces the dots and keeps the colours.
    void setGlyph(quint8 code, const TTallGlyphImage &image) { glyphs[code].image = image; }
    // No bounds are checked. In a grid of 6 columns, at(2, 1) is element 1 * 6 + 2 = 8.
    quint8 &at(int x, int y) { return cells[size_t(y) * size_t(base.columns) + size_t(x)]; }
    void showCursor(int x, int y)
    {
        base.cursorShown = true;
        base.cursorCell = QPoint(x, y);
    }

    // A changed cell or glyph is visible through a state taken earlier, because it shares the
    // arrays. A changed base is not: tests call state() again after altering geometry, cursor or
    // serial.
    DotMatrixState state() const
    {
        DotMatrixState state = base;
        state.cells = cells.data();
        state.glyphs = glyphs.data();
        return state;
    }

    // The same picture drawn by the reference at \a scale times the resolution.
    Reference reference(int scale = 1) const
    {
        const auto colours = [](const TGlyphRendering &r) {
            return Reference::Colours{rgbOf(r.fore), rgbOf(r.back), rgbOf(r.panel)};
        };
        Reference ref;
        // Only the dot and the gap are multiplied. The padding is counted in dots and grows along
        // with them.
        ref.cellSize = base.cellSize * scale;
        ref.cellGap = base.cellGap * scale;
        ref.dotRows = base.dotRows;
        ref.padding = base.padding;
        ref.panel = rgbOf(base.panel);
        for (int y = 0; y < base.rows; ++y)
            ref.codes.append(QByteArray(reinterpret_cast<const char *>(cells.data()) + y * base.columns,
                                        base.columns));
        // The counter is an int because a quint8 would wrap round at 255 and never end the loop.
        for (int code = 0; code < 256; ++code) {
            ref.glyphs.insert(quint8(code), glyphs[code].image);
            ref.glyphColours.insert(quint8(code), colours(glyphs[code]));
        }
        if (base.cursorShown) {
            ref.cursorCell = base.cursorCell;
            ref.cursor = base.cursor.image;
            ref.cursorColours = colours(base.cursor);
        }
        return ref;
    }
};

using Change = std::function<void(Scene &)>;

QRect scaled(const QRect &r, int scale)
{
    // Position and size are scaled separately. QRect's bottom-right corner is the last pixel
    // inside, so scaling the corners would come out too small. (7, 5, 33, 21) doubled is (14, 10,
    // 66, 42).
    return QRect(r.topLeft() * scale, r.size() * scale);
}

// Paints \a exposed (logical pixels) of a display of \a size, as a front-end's paint event would.
void paintInto(QImage &image, DotMatrixRenderer &renderer, const DotMatrixState &state, QSize size,
               const QRegion &exposed)
{
    QPainter painter(&image);
    // One paint() call per rectangle, and none for an empty region, in which case the image stays
    // as it was.
    for (const QRect &rect : exposed)
        renderer.paint(painter, rect, QRect(QPoint(), size), size, state);
}

// An image of \a size logical pixels at \a ratio, filled with a colour no display uses.
QImage canvas(QSize size, qreal ratio = 1)
{
    // The size in device pixels is rounded: 149 x 77 at 1.5 is 223.5 x 115.5 and becomes 224 x
    // 116.
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_RGB32);
    // With the ratio set, a QPainter on the image works in logical pixels, as it would on a dense
    // screen.
    image.setDevicePixelRatio(ratio);
    image.fill(kUntouched);
    return image;
}

// Empty when \a image holds no colour but \a allowed, otherwise the first stranger.
QString strangerColour(const QImage &image, const QList<QRgb> &allowed)
{
    for (int y = 0; y < image.height(); ++y) {
        // Reads the pixels as QRgb, so the image must have a 32-bit format such as the one
        // canvas() uses.
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (!allowed.contains(line[x]))
                return QStringLiteral("%1 at (%2, %3)").arg(colourName(line[x])).arg(x).arg(y);
    }
    return QString();
}

// The area of one cell's dots with the gaps around them, in logical pixels. Dots repeat every
// cellSize + cellGap pixels, a cell takes 6 dots across and dotRows + 1 down, and the panel's edge
// is one dot wider than the padding. With dots of 3, gaps of 1 and 8 rows, cell (1, 0) starts at 4
// * 1 + 6 * 4 = 28, y is 4, and the size is 21 x 33.
QRect cellRect(const DotMatrixState &s, int x, int y)
{
    const int p = s.cellSize + s.cellGap;
    return QRect(p * (s.padding.left() + 1) + x * 6 * p, p * (s.padding.top() + 1) + y * (s.dotRows + 1) * p,
                 5 * p + s.cellGap, s.dotRows * p + s.cellGap);
}

} // namespace

// Lets QtTest carry a Change through its data tables. The macro has to stand at global scope,
// after the alias and before the first column of that type.
Q_DECLARE_METATYPE(Change)

class tst_DotMatrixRenderer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wholePicture_data();
    void wholePicture();
    void partialExposes_data();
    void partialExposes();
    void highDensity_data();
    void highDensity();
    void changedRegion_data();
    void changedRegion();
    void changedRegionAtFractionalRatio();
    void serialVouchesForTheCells();
    void newSerialBringsWholePictureUpToDate_data();
    void newSerialBringsWholePictureUpToDate();
    void glyphSheetHoldsEveryGlyph();
    void glyphSheetRebuildsOnlyForNewGlyphs_data();
    void glyphSheetRebuildsOnlyForNewGlyphs();
    void glyphSheetKeepsWithinItsSide();
};

void tst_DotMatrixRenderer::wholePicture_data()
{
    QTest::addColumn<int>("dotRows");
    QTest::addColumn<int>("cellSize");
    QTest::addColumn<int>("cellGap");
    QTest::addColumn<QMargins>("padding");
    QTest::addColumn<int>("columns");

    QTest::newRow("5 x 7 at the defaults") << 7 << 3 << 1 << QMargins() << 6;
    QTest::newRow("5 x 8, padded") << 8 << 2 << 1 << QMargins(1, 2, 0, 1) << 6;
    QTest::newRow("5 x 11") << 11 << 3 << 1 << QMargins() << 6;
    // With no gap the dots touch, so a glyph is drawn at one pixel per dot.
    QTest::newRow("5 x 8 without gaps") << 8 << 1 << 0 << QMargins(0, 1, 1, 0) << 6;
    QTest::newRow("dots of no size: the panel only") << 8 << 0 << 2 << QMargins() << 6;
    // 1110 x 2320 pixels a glyph: drawn dot by dot, and the picture is over the budget.
    QTest::newRow("glyphs too large to keep") << 8 << 100 << 40 << QMargins() << 2;
}

void tst_DotMatrixRenderer::wholePicture()
{
    QFETCH(int, dotRows);
    QFETCH(int, cellSize);
    QFETCH(int, cellGap);
    QFETCH(QMargins, padding);
    QFETCH(int, columns);

    // Where the table asks for two columns, Scene cuts these lines to "Ab" and "TZ"; the cursor at
    // (1, 1) is inside the grid either way.
    Scene scene(columns, 2, {"AbT.Za", "TZ bA."});
    scene.base.dotRows = dotRows;
    scene.base.cellSize = cellSize;
    scene.base.cellGap = cellGap;
    scene.base.padding = padding;
    scene.showCursor(1, 1);
    const DotMatrixState state = scene.state();
    const QSize size = state.naturalSize();
    const QImage expected = scene.reference().image(size);

    DotMatrixRenderer renderer;
    // Left unfilled: render() has to write every pixel itself, the panel's edges included.
    QImage rendered(size, QImage::Format_RGB32);
    renderer.render(rendered, state);
    QString diff = firstDifference(rendered, expected);
    QVERIFY2(diff.isEmpty(), qPrintable("render: " + diff));

    // The same renderer goes on to paint, so what render() left in it must not disturb the result.
    // A pixel that paint() misses keeps the canvas colour and shows up as a difference.
    QImage painted = canvas(size);
    paintInto(painted, renderer, state, size, QRect(QPoint(), size));
    diff = firstDifference(painted, expected);
    QVERIFY2(diff.isEmpty(), qPrintable("paint: " + diff));
}

// Exposes in turn; each draws exactly its part, nothing around it.
void tst_DotMatrixRenderer::partialExposes_data()
{
    QTest::addColumn<QList<QRect>>("exposes");

    // 6 x 2 cells of 5 x 8 dots at the default geometry: 149 x 77 pixels.
    QTest::newRow("inside one dot") << QList<QRect>{{6, 10, 1, 1}};
    // Columns 20 to 31 take in the end of the first cell, which stops at 24, the panel between,
    // and the start of the second cell at 28.
    QTest::newRow("across two cells") << QList<QRect>{{20, 8, 12, 20}};
    QTest::newRow("across two rows") << QList<QRect>{{30, 30, 40, 12}};
    // The first cell ends at 24 and the second begins at 28, so these three columns meet no dots
    // at all.
    QTest::newRow("the panel between cells only") << QList<QRect>{{25, 0, 3, 77}};
    // Only 29 x 27 pixels of this lie on the display; the rest falls on the canvas beyond it.
    QTest::newRow("reaching past the display") << QList<QRect>{{120, 50, 100, 100}};
    // The later parts are painted from what the renderer kept after the earlier ones, and the
    // overlaps must come out unchanged.
    QTest::newRow("one after another, overlapping")
        << QList<QRect>{{0, 0, 30, 30}, {20, 20, 60, 40}, {70, 0, 79, 77}};
}

void tst_DotMatrixRenderer::partialExposes()
{
    QFETCH(QList<QRect>, exposes);

    Scene scene(6, 2, {"AbT.Za", "TZ bA."});
    scene.base.dotRows = 8;
    scene.showCursor(2, 0);
    const DotMatrixState state = scene.state();
    const QSize size = state.naturalSize();
    // The exposes in the table are chosen for exactly this geometry. If a default changes, this
    // fails first, before the rows lose their meaning.
    QCOMPARE(size, QSize(149, 77));

    // A canvas larger than the display: what lies beyond it must stay untouched too.
    DotMatrixRenderer renderer;
    QImage painted = canvas(size + QSize(20, 20));
    QImage expected = canvas(size + QSize(20, 20));
    const QImage reference = scene.reference().image(size);
    QPainter into(&expected);
    for (const QRect &exposed : exposes) {
        paintInto(painted, renderer, state, size, exposed);
        // The renderer gets the uncut rectangle and has to do this clipping itself.
        const QRect shown = exposed & QRect(QPoint(), size);
        into.drawImage(shown.topLeft(), reference, shown);
    }
    // The painter has to let go of the image before its pixels are read.
    into.end();
    const QString diff = firstDifference(painted, expected);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// On a screen of whole-multiple density the picture is the one of a display with every length
// multiplied; at any density it holds only the display's own colours.
void tst_DotMatrixRenderer::highDensity_data()
{
    QTest::addColumn<int>("dotRows");
    QTest::addColumn<int>("cellSize");
    QTest::addColumn<int>("cellGap");
    QTest::addColumn<QMargins>("padding");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QRect>("exposed"); // null: the whole display

    QTest::newRow("5 x 7, twice") << 7 << 3 << 1 << QMargins() << 2.0 << QRect();
    QTest::newRow("5 x 8, padded, twice") << 8 << 2 << 1 << QMargins(1, 1, 2, 1) << 2.0 << QRect();
    QTest::newRow("5 x 11, three times") << 11 << 1 << 1 << QMargins() << 3.0 << QRect();
    // Doubled, the part starts at (14, 10) and measures 66 x 42 device pixels, cutting through
    // dots on its sides.
    QTest::newRow("part of 5 x 8 with odd edges, twice") << 8 << 3 << 1 << QMargins() << 2.0
                                                         << QRect(7, 5, 33, 21);
    QTest::newRow("part of glyphs too large to keep, twice") << 8 << 100 << 40 << QMargins() << 2.0
                                                             << QRect(100, 100, 300, 200);
    // The reference takes whole scales only, so this row is checked for its colours and not
    // against a picture.
    QTest::newRow("one and a half times") << 8 << 3 << 1 << QMargins() << 1.5 << QRect();
}

void tst_DotMatrixRenderer::highDensity()
{
    QFETCH(int, dotRows);
    QFETCH(int, cellSize);
    QFETCH(int, cellGap);
    QFETCH(QMargins, padding);
    QFETCH(qreal, ratio);
    QFETCH(QRect, exposed);

    // No cursor is shown in this test, which is why its red is absent from the colours allowed at
    // the end.
    Scene scene(6, 2, {"AbT.Za", "TZ bA."});
    scene.base.dotRows = dotRows;
    scene.base.cellSize = cellSize;
    scene.base.cellGap = cellGap;
    scene.base.padding = padding;
    const DotMatrixState state = scene.state();
    const QSize size = state.naturalSize();
    const QRect area = exposed.isNull() ? QRect(QPoint(), size) : exposed;

    // Only as large as the exposed part needs: some of these displays are huge.
    DotMatrixRenderer renderer;
    // The canvas runs from the display's origin to the far corner of the part. QRect::right() is
    // the last pixel inside, hence the + 1: the part with odd edges needs 40 x 26 logical pixels.
    QImage painted = canvas(QSize(area.right() + 1, area.bottom() + 1), ratio);
    paintInto(painted, renderer, state, size, area);

    const int scale = int(ratio);
    // A fractional size is cut down to whole pixels, 223 x 115 for 149 x 77 at 1.5, because the
    // canvas was rounded up and its last line and column are only half covered by the display.
    const QRect device = scale == ratio ? scaled(area, scale)
                                        : QRect(0, 0, int(area.width() * ratio), int(area.height() * ratio));
    const QImage shown = painted.copy(device);
    if (scale == ratio) {
        const QImage expected = scene.reference(scale).image(size * scale, device);
        const QString diff = firstDifference(shown, expected);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
    // Checked at whole ratios as well. A blend of two colours, as smooth scaling would produce,
    // fails here, and so does a pixel that was never painted.
    const QString stranger = strangerColour(shown, {rgbOf(kFore), rgbOf(kBack), rgbOf(kPanel)});
    QVERIFY2(stranger.isEmpty(), qPrintable("not one of the display's colours: " + stranger));
}

// After a paint, the region that differs from it: what a front-end asks to repaint. Repainting
// only that region must give the new picture.
void tst_DotMatrixRenderer::changedRegion_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QList<QPoint>>("cells"); // that must be in the region, nothing but their rows
    QTest::addColumn<bool>("exact");          // the region is exactly those cells
    QTest::addColumn<bool>("whole");          // the region is the whole display
    QTest::addColumn<qreal>("ratio");

    const Change nothing = [](Scene &) {};
    QTest::newRow("nothing changed") << nothing << QList<QPoint>{} << true << false << 1.0;
    QTest::newRow("one cell") << Change([](Scene &s) { s.at(2, 1) = 'Z'; })
                              << QList<QPoint>{{2, 1}} << true << false << 1.0;
    QTest::newRow("one cell, twice the density") << Change([](Scene &s) { s.at(4, 2) = 'b'; })
                                                 << QList<QPoint>{{4, 2}} << true << false << 2.0;
    QTest::newRow("the same code written again") << Change([](Scene &s) { s.at(0, 0) = 'A'; })
                                                 << QList<QPoint>{} << true << false << 1.0;
    // Codes count by what they look like: 'a' has the dots and colours of 'A', so there is nothing
    // to repaint.
    QTest::newRow("another code with the same dots") << Change([](Scene &s) { s.at(0, 0) = 'a'; })
                                                     << QList<QPoint>{} << true << false << 1.0;
    QTest::newRow("cells in two rows") << Change([](Scene &s) { s.at(5, 0) = 'A'; s.at(1, 2) = 'T'; })
                                       << QList<QPoint>{{5, 0}, {1, 2}} << true << false << 1.0;
    // Not exact: the region may also take in the cells between the two, as long as it stays within
    // row 1.
    QTest::newRow("cells apart in one row") << Change([](Scene &s) { s.at(1, 1) = 'A'; s.at(4, 1) = 'A'; })
                                            << QList<QPoint>{{1, 1}, {4, 1}} << false << false << 1.0;
    // The cells keep their codes here. The change has to be found through the glyph, in each cell
    // that shows a 'b'.
    QTest::newRow("a glyph recoloured") << Change([](Scene &s) { s.glyphs['b'].fore = kRed; })
                                        << QList<QPoint>{{1, 0}, {3, 1}, {5, 2}} << false << false << 1.0;
    // Both the cell the cursor left and the one it went to need repainting.
    QTest::newRow("cursor moved") << Change([](Scene &s) { s.showCursor(3, 2); })
                                  << QList<QPoint>{{0, 1}, {3, 2}} << true << false << 1.0;
    QTest::newRow("cursor image changed") << Change([](Scene &s) { s.base.cursor.image.fill(0xFF); })
                                          << QList<QPoint>{{0, 1}} << true << false << 2.0;
    // The character under the cursor comes back, so its cell counts as changed although its code
    // did not.
    QTest::newRow("cursor hidden") << Change([](Scene &s) { s.base.cursorShown = false; })
                                   << QList<QPoint>{{0, 1}} << true << false << 1.0;

    // No cells are listed for changes of the whole display; the test puts the full rectangle in as
    // the expected region.
    const QList<QPoint> all;
    QTest::newRow("dot size") << Change([](Scene &s) { s.base.cellSize = 3; }) << all << true << true << 1.0;
    QTest::newRow("dot gap") << Change([](Scene &s) { s.base.cellGap = 2; }) << all << true << true << 1.0;
    QTest::newRow("dot rows") << Change([](Scene &s) { s.base.dotRows = 11; }) << all << true << true << 1.0;
    QTest::newRow("padding") << Change([](Scene &s) { s.base.padding = QMargins(0, 2, 0, 0); }) << all
                             << true << true << 1.0;
    QTest::newRow("panel colour") << Change([](Scene &s) { s.base.panel = kRed; }) << all << true << true
                                  << 2.0;
}

void tst_DotMatrixRenderer::changedRegion()
{
    QFETCH(Change, change);
    QFETCH(QList<QPoint>, cells);
    QFETCH(bool, exact);
    QFETCH(bool, whole);
    QFETCH(qreal, ratio);

    Scene scene(6, 3, {"AbZ..T", "T.AbZ.", ".ZZ.Ab"});
    // Dots of 2 and this padding differ from the values the table sets, so those rows make real
    // changes.
    scene.base.dotRows = 8;
    scene.base.cellSize = 2;
    scene.base.padding = QMargins(1, 1, 0, 0);
    scene.showCursor(0, 1);

    DotMatrixRenderer renderer;
    QSize size = scene.state().naturalSize();
    // A renderer that has painted nothing yet must report the whole display, not an empty region.
    QCOMPARE(renderer.changedRegion(scene.state(), size), QRegion(QRect(QPoint(), size)));
    QImage painted = canvas(size, ratio);
    paintInto(painted, renderer, scene.state(), size, QRect(QPoint(), size));

    change(scene);
    const DotMatrixState state = scene.state();
    // A change of geometry can alter the display's size. The old picture is then of no use and a
    // canvas of the new size takes its place.
    if (state.naturalSize() != size) {
        size = state.naturalSize();
        painted = canvas(size, ratio);
    }
    const QRegion changed = renderer.changedRegion(state, size);
    QRegion expected;
    QRegion rows;
    for (const QPoint &cell : cells) {
        expected += cellRect(state, cell.x(), cell.y());
        // A band across the full width at the height of the cell's row, the most that an inexact
        // region may cover.
        rows += QRect(0, cellRect(state, 0, cell.y()).top(), size.width(), cellRect(state, 0, 0).height());
    }
    if (whole)
        expected = QRect(QPoint(), size);
    if (exact) {
        QCOMPARE(changed, expected);
    } else {
        // An inexact region is held between two limits: it contains every changed cell and stays
        // inside the rows of those cells.
        QVERIFY2((expected - changed).isEmpty(), "a changed cell is missing from the region");
        QVERIFY2((changed - rows).isEmpty(), "the region reaches rows where nothing changed");
    }

    const int scale = int(ratio);
    // Painted over the old picture, so any changed pixel outside the region stays old and the
    // comparison with the full new picture finds it.
    paintInto(painted, renderer, state, size, changed);
    const QString diff = firstDifference(painted, scene.reference(scale).image(size * scale));
    QVERIFY2(diff.isEmpty(), qPrintable("repainting the region: " + diff));
    // Painting the region must also bring the renderer's own record up to date, or a front-end
    // would be asked to repaint forever.
    QVERIFY2(renderer.changedRegion(state, size).isEmpty(), "still changed after the repaint");
}

// Every code's rendering and the cursor's lie where origin() says, as the reference draws them in
// a cell; codes with the same dots share one place.
// At 1.5 the cells lie elsewhere than 1.5 times their natural places: the region must still
// cover them, so that repainting it gives the new picture.
void tst_DotMatrixRenderer::changedRegionAtFractionalRatio()
{
    Scene scene(12, 2, {"AbZ..T", "T.AbZ."});
    scene.base.cellSize = 2; // a pitch of 4.5 device pixels becomes 4
    scene.base.padding = QMargins(1, 1, 1, 1);
    const QSize size = scene.state().naturalSize();
    DotMatrixRenderer renderer;
    QImage painted = canvas(size, 1.5);
    paintInto(painted, renderer, scene.state(), size, QRect(QPoint(), size));

    // Cells far to the right, where the shift is large: column 11 starts 66 dots after column 0,
    // and half a device pixel less per dot adds up to 33 pixels.
    scene.at(11, 1) = 'Z';
    scene.at(9, 0) = 'b';
    const QRegion changed = renderer.changedRegion(scene.state(), size);
    // Reporting the whole display would make the comparison below pass without showing anything
    // about where the cells are.
    QVERIFY(!changed.isEmpty() && changed != QRegion(QRect(QPoint(), size)));
    paintInto(painted, renderer, scene.state(), size, changed);

    // The reference draws whole scales only, so a renderer without any history supplies the
    // expected picture.
    DotMatrixRenderer fresh;
    QImage expected = canvas(size, 1.5);
    paintInto(expected, fresh, scene.state(), size, QRect(QPoint(), size));
    const QString diff = firstDifference(painted, expected);
    QVERIFY2(diff.isEmpty(), qPrintable("repainting the region: " + diff));
}

// A state whose serial the picture already shows is not looked at again: that is what makes a
// paint with no change one copy. A new serial is.
void tst_DotMatrixRenderer::serialVouchesForTheCells()
{
    Scene scene(6, 2, {"AbZ..T", "T.AbZ."});
    // Other tests leave the serial at its default, and there changed cells are found without a new
    // one. Once a serial is set, whoever alters the cells has to change it as well.
    scene.base.serial = 7;
    const QSize size = scene.state().naturalSize();
    const QRect whole(QPoint(), size);
    DotMatrixRenderer renderer;
    QImage painted = canvas(size);
    paintInto(painted, renderer, scene.state(), size, whole);
    const QImage before = scene.reference().image(size);

    scene.at(2, 1) = 'T'; // behind the serial's back
    QVERIFY(renderer.changedRegion(scene.state(), size).isEmpty());
    // The old picture is expected even from a full paint, since the serial says that nothing has
    // changed.
    paintInto(painted, renderer, scene.state(), size, whole);
    QString diff = firstDifference(painted, before);
    QVERIFY2(diff.isEmpty(), qPrintable("the same serial: " + diff));

    scene.base.serial = 8;
    // The new serial causes a comparison, not a full repaint: just the cell altered earlier is
    // reported.
    QCOMPARE(renderer.changedRegion(scene.state(), size), QRegion(cellRect(scene.state(), 2, 1)));
    paintInto(painted, renderer, scene.state(), size, whole);
    diff = firstDifference(painted, scene.reference().image(size));
    QVERIFY2(diff.isEmpty(), qPrintable("a new serial: " + diff));
}

void tst_DotMatrixRenderer::newSerialBringsWholePictureUpToDate_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("natural density") << 1.0;
    QTest::newRow("twice the density") << 2.0;
    QTest::newRow("one and a half") << 1.5;
}

// A paint of one cell under a new serial leaves no other changed cell stale for later paints of
// the same state, which copy the picture without comparing.
void tst_DotMatrixRenderer::newSerialBringsWholePictureUpToDate()
{
    QFETCH(qreal, ratio);
    Scene scene(6, 3, {"AbZ..T", "T.AbZ.", ".ZZ.Ab"});
    scene.base.serial = 1;
    const QSize size = scene.state().naturalSize();
    const QRect whole(QPoint(), size);
    DotMatrixRenderer renderer;
    QImage painted = canvas(size, ratio);
    paintInto(painted, renderer, scene.state(), size, whole);

    // Two cells in opposite corners change and the cursor appears in a third, while the next paint
    // exposes the first corner only.
    scene.at(0, 0) = 'T';
    scene.at(5, 2) = 'A';
    scene.showCursor(3, 1);
    scene.base.serial = 2;
    paintInto(painted, renderer, scene.state(), size, cellRect(scene.state(), 0, 0));
    // Empty although the canvas still lacks two of the changes: the question is about the
    // renderer's own picture, which that small paint must have completed.
    QVERIFY(renderer.changedRegion(scene.state(), size).isEmpty());
    paintInto(painted, renderer, scene.state(), size, whole);

    DotMatrixRenderer fresh;
    QImage expected = canvas(size, ratio);
    paintInto(expected, fresh, scene.state(), size, whole);
    const QString diff = firstDifference(painted, expected);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void tst_DotMatrixRenderer::glyphSheetHoldsEveryGlyph()
{
    Scene scene(1, 1, {});
    scene.showCursor(0, 0);
    GlyphSheet sheet;
    // The arguments are the state, the scale in device pixels per logical pixel, and the longest
    // side the sheet's image may have.
    QCOMPARE(sheet.update(scene.state(), 2, 2048), GlyphSheet::Update::Rebuilt);
    QCOMPARE(sheet.origin('A'), sheet.origin('a'));
    QVERIFY(sheet.origin('A') != sheet.origin('b'));

    const QRect cell = scaled(cellRect(scene.state(), 0, 0), 2);
    // A place in the sheet covers the cell's dots with their surrounding gaps, at the sheet's
    // scale.
    QCOMPARE(sheet.glyphSize(), cell.size());
    for (const int index : {int('A'), int('b'), int('T'), int(' '), GlyphSheet::kCursor}) {
        // A display of one cell showing just this glyph. The cursor has an index of its own beside
        // the codes and is drawn over a blank.
        Scene one(1, 1, {index == GlyphSheet::kCursor ? QByteArray(" ") : QByteArray(1, char(index))});
        if (index == GlyphSheet::kCursor)
            one.showCursor(0, 0);
        const QImage expected = one.reference(2).image().copy(cell);
        const QString difference = firstDifference(sheet.image().copy(QRect(sheet.origin(index), cell.size())),
                                                   expected);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("index %1: %2").arg(index).arg(difference)));
    }
}

void tst_DotMatrixRenderer::glyphSheetRebuildsOnlyForNewGlyphs_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("scale");
    QTest::addColumn<bool>("rebuilt");

    QTest::newRow("nothing") << Change([](Scene &) {}) << 1 << false;
    QTest::newRow("cells") << Change([](Scene &s) { s.at(0, 0) = 'Z'; }) << 1 << false;
    // The cursor's glyph stays in the sheet while it is hidden, so a blinking cursor costs no
    // rebuild.
    QTest::newRow("cursor hidden, as blinking does") << Change([](Scene &s) { s.base.cursorShown = false; }) << 1
                                                     << false;
    QTest::newRow("cursor moved") << Change([](Scene &s) { s.showCursor(1, 0); }) << 1 << false;
    QTest::newRow("cursor of another shape")
        << Change([](Scene &s) { s.base.cursor.image = TTallGlyphImage{0x7F, 0x7F, 0x7F, 0x7F, 0x7F}; }) << 1 << true;
    QTest::newRow("a glyph") << Change([](Scene &s) { s.setGlyph('b', TallGlyphImage(pattern("0102040810"))); })
                             << 1 << true;
    // The scene shows no blank, but the sheet holds every code, shown or not.
    QTest::newRow("a colour") << Change([](Scene &s) { s.glyphs[' '].back = kRed; }) << 1 << true;
    QTest::newRow("dots") << Change([](Scene &s) { s.base.cellSize = 2; }) << 1 << true;
    QTest::newRow("dot rows") << Change([](Scene &s) { s.base.dotRows = 8; }) << 1 << true;
    QTest::newRow("twice the resolution") << Change([](Scene &) {}) << 2 << true;
}

// A front-end asks every frame: the sheet, and so its texture, is made again only when the
// glyphs' pixels change.
void tst_DotMatrixRenderer::glyphSheetRebuildsOnlyForNewGlyphs()
{
    QFETCH(Change, change);
    QFETCH(int, scale);
    QFETCH(bool, rebuilt);

    Scene scene(2, 1, {"Ab"});
    scene.showCursor(0, 0);
    GlyphSheet sheet;
    QCOMPARE(sheet.update(scene.state(), 1, 2048), GlyphSheet::Update::Rebuilt);
    change(scene);
    QCOMPARE(sheet.update(scene.state(), scale, 2048),
             rebuilt ? GlyphSheet::Update::Rebuilt : GlyphSheet::Update::Unchanged);
    // Asking again with the same state and scale must find the sheet current, after a rebuild as
    // well.
    QCOMPARE(sheet.update(scene.state(), scale, 2048), GlyphSheet::Update::Unchanged);
}

// Glyphs that do not fit in an image of the given side are refused, and stay refused without
// being drawn again until they change.
void tst_DotMatrixRenderer::glyphSheetKeepsWithinItsSide()
{
    Scene scene(1, 1, {});
    // The second column keeps the codes apart when a 7-row cell cuts bit 7 off the first: 0x05 and
    // 0x85 then share their first column, but have 0 and 8 in the second.
    for (int code = 0; code < 256; ++code) // every code its own place
        scene.glyphs[code].image = TTallGlyphImage{quint16(code), quint16(code >> 4), 0, 0, 0};
    GlyphSheet sheet;
    QCOMPARE(sheet.update(scene.state(), 1, 480), GlyphSheet::Update::Rebuilt);
    QVERIFY2(sheet.image().width() <= 480 && sheet.image().height() <= 480,
             qPrintable(QStringLiteral("%1 x %2").arg(sheet.image().width()).arg(sheet.image().height())));

    // At 5 x 7 dots a glyph takes 21 x 29 pixels, so a side of 200 has room for 9 across and 6
    // down, 54 places for 256 different glyphs.
    QCOMPARE(sheet.update(scene.state(), 1, 200), GlyphSheet::Update::TooLarge);
    QVERIFY(sheet.image().isNull());
    // The refusal is repeated as TooLarge and not as Unchanged, so a caller that asks each frame
    // keeps learning that there is no image to use.
    QCOMPARE(sheet.update(scene.state(), 1, 200), GlyphSheet::Update::TooLarge);

    // One-pixel dots without gaps make a glyph 5 x 7 pixels. That gives 40 x 28 places within the
    // same side, so an earlier refusal must not stick once the glyphs change.
    scene.base.cellSize = 1;
    scene.base.cellGap = 0;
    QCOMPARE(sheet.update(scene.state(), 1, 200), GlyphSheet::Update::Rebuilt);
}

QTEST_MAIN(tst_DotMatrixRenderer)
#include "tst_dotmatrixrenderer.moc"
