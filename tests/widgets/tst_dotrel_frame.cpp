// SPDX-License-Identifier: MIT
// The display paints from a composed picture that it updates cell by cell. These tests drive it
// through sequences of changes and partial exposes and compare every paint with the reference
// rasteriser, which follows each change in the test's own terms.
#include <QtTest>

#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include "dotreltestutil.h"

#include "dotmatrixmodel.h"

using namespace uDotrel;
using namespace dotreltest;

namespace {

using Expectation = std::function<void(Reference &)>;

// One move in a scenario. paintsMatchReference() applies change to the display and expect to the
// reference, then grabs the exposed area and compares. The display and the reference live on
// through the whole list, so a step also tests what earlier, partial paints left behind.
struct Step
{
    Operation change;
    Expectation expect; // what the change does to the picture
    QRect exposed;      // an empty rectangle exposes the whole display
};

// A default QRect is empty, which the runner replaces with the display's full rectangle.
const QRect kWhole;
// Used for repaints that must reproduce the last picture, and for changes that must not be visible
// yet.
const Expectation kSame = [](Reference &) {};
const Operation kNothing = [](CountingDotrel &) {};

const TGlyphImage kFullMark = pattern("7F7F7F7F7F");
const Reference::Colours kStandard{kStandardFore, kStandardBack, kStandardPanel};

void tick(CountingDotrel &d)
{
    d.Model()->advanceBlink();
}

// The returned function runs after this call has ended, so it captures the position and image by
// value.
Expectation cursorAt(int x, int y, const Dots &image)
{
    return [=](Reference &ref) {
        ref.cursorCell = QPoint(x, y);
        ref.cursor = image;
    };
}

const Expectation kNoCursor = [](Reference &ref) { ref.cursorCell.reset(); };

// Overwrites as many bytes as text holds, which keeps the row's length as long as the text fits
// after x.
Expectation write(int x, int y, const QByteArray &text)
{
    return [=](Reference &ref) { ref.text[y].replace(x, text.size(), text); };
}

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class tst_DotrelFrame : public QObject
{
    Q_OBJECT

private slots:
    void paintsMatchReference_data();
    void paintsMatchReference();
    void hugeGeometryThroughViewport();
};

void tst_DotrelFrame::paintsMatchReference_data()
{
    QTest::addColumn<QList<Step>>("steps");

    // Address 26 is row 1, column 10 of 16. That cell starts at x = 4 + 10 * 24 = 244, outside the
    // 30 pixels exposed, so the last step fails if the change was forgotten once that paint was
    // done.
    QTest::newRow("text changed outside the last exposed area") << QList<Step>{
        {kNothing, kSame, kWhole},
        {[](CountingDotrel &d) { d.APrint(26, "XY"); }, write(10, 1, "XY"), QRect(0, 0, 30, 30)},
        {kNothing, kSame, kWhole},
    };
    // Cell 0 spans x = 4 to 27, and the first expose covers only 10 to 24 of it. The second cuts
    // through cells 0 and 1, and the last shows them whole, so a cell must not count as up to date
    // with only its exposed part drawn.
    QTest::newRow("exposes that each cover part of a cell") << QList<Step>{
        {[](CountingDotrel &d) { d.LPrint(0, 0, "QQQQ"); }, write(0, 0, "QQQQ"), QRect(10, 10, 15, 3)},
        {[](CountingDotrel &d) { d.LPrint(0, 0, "WWWW"); }, write(0, 0, "WWWW"), QRect(20, 5, 30, 30)},
        {kNothing, kSame, QRect(0, 0, 60, 40)},
    };
    // The blink starts with the cursor hidden, hence kSame on the first step. Moving the cursor
    // during the visible phase must both draw it at column 5 and bring the character back at
    // column 2.
    QTest::newRow("cursor blinking") << QList<Step>{
        {[](CountingDotrel &d) { d.SetShowCursor(true); d.CursorPos()->SetX(2); }, kSame, kWhole},
        {tick, cursorAt(2, 0, kFullMark), kWhole},
        {tick, kNoCursor, QRect(40, 0, 40, 40)},
        {tick, cursorAt(2, 0, kFullMark), kWhole},
        {[](CountingDotrel &d) { d.CursorPos()->SetX(5); }, cursorAt(5, 0, kFullMark), kWhole},
        {[](CountingDotrel &d) { d.SetShowCursor(false); }, kNoCursor, kWhole},
    };
    // Colours are written with red in the low byte, so 0x0000FF is red. Setting one leaves
    // existing renderings alone; GenerateFont('A') redraws that character with the colours then in
    // force, and 'A' keeps its old background when only 'b' is regenerated.
    QTest::newRow("new colour only where re-rendered") << QList<Step>{
        {[](CountingDotrel &d) { d.SetLCDForeColor(0x0000FF); }, kSame, kWhole},
        {[](CountingDotrel &d) { d.GenerateFont('A'); },
         [](Reference &ref) { ref.glyphColours['A'] = {qRgb(255, 0, 0), kStandardBack, kStandardPanel}; },
         kWhole},
        {[](CountingDotrel &d) { d.SetLCDBackColor(0x00FF00); d.GenerateFont('b'); },
         [](Reference &ref) { ref.glyphColours['b'] = {qRgb(255, 0, 0), qRgb(0, 255, 0), kStandardPanel}; },
         kWhole},
    };
    // 0x123456 reads as red 0x56, green 0x34, blue 0x12. GenerateFont() without a character
    // renders them all again, so the per-glyph colours are dropped from the reference.
    QTest::newRow("panel colour") << QList<Step>{
        {kNothing, kSame, kWhole},
        {[](CountingDotrel &d) { d.SetLCDPanelColor(0x123456); },
         [](Reference &ref) {
             ref.panel = qRgb(0x56, 0x34, 0x12); // around the cells only: renderings keep theirs
             ref.glyphColours = {{'A', kStandard}, {'b', kStandard}};
         },
         kWhole},
        {[](CountingDotrel &d) { d.GenerateFont(); }, [](Reference &ref) { ref.glyphColours.clear(); },
         kWhole},
    };
    // Unlike a single colour, a scheme takes effect on the characters at once. The switch back
    // exposes only the left 100 of 389 pixels, so the rest must still be refreshed by the last
    // step.
    QTest::newRow("scheme switch and back") << QList<Step>{
        {[](CountingDotrel &d) { d.SetLCDColor(lcdcWhiteOnBlue); },
         [](Reference &ref) {
             ref.fore = qRgb(0xF0, 0xFF, 0xFF);
             ref.back = qRgb(0x30, 0x30, 0xF0);
             ref.panel = qRgb(0x00, 0x80, 0xFF);
         },
         kWhole},
        {[](CountingDotrel &d) { d.SetLCDColor(lcdcStandard); },
         [](Reference &ref) {
             ref.fore = kStandardFore;
             ref.back = kStandardBack;
             ref.panel = kStandardPanel;
         },
         QRect(0, 0, 100, 69)},
        {kNothing, kSame, kWhole},
    };
    // These steps alter the display's size, so the old picture cannot be reused. Added columns
    // appear as '.' cells, which have no entry in ref.glyphs.
    QTest::newRow("geometry and grid changes") << QList<Step>{
        {[](CountingDotrel &d) { d.SetCellSize(1); d.SetCellGap(0); },
         [](Reference &ref) { ref.cellSize = 1; ref.cellGap = 0; }, kWhole},
        {[](CountingDotrel &d) { d.SetLCDColumns(20); },
         [](Reference &ref) { for (QByteArray &row : ref.text) row += "...."; }, kWhole},
        {[](CountingDotrel &d) { d.SetCellSize(3); d.SetCellGap(2); },
         [](Reference &ref) { ref.cellSize = 3; ref.cellGap = 2; }, kWhole},
        {[](CountingDotrel &d) { d.Padding()->SetLeft(2); d.Padding()->SetTop(1); },
         [](Reference &ref) { ref.padding = QMargins(2, 1, 0, 0); }, kWhole},
        {[](CountingDotrel &d) { d.SetLCDRows(1); }, [](Reference &ref) { ref.text.removeLast(); },
         kWhole},
    };
    // With false as the last argument the image is stored but the picture stays as it was; with
    // true it shows. That paint exposes part of the first 'A' only, and the final step checks the
    // others.
    QTest::newRow("glyph image replaced") << QList<Step>{
        {[](CountingDotrel &d) { d.SetFontImage('A', 1, 2, 4, 8, 16, false); }, kSame, kWhole},
        {[](CountingDotrel &d) { d.SetFontImage('A', 1, 2, 4, 8, 16, true); },
         [](Reference &ref) { ref.glyphs['A'] = pattern("0102040810"); }, QRect(0, 0, 24, 33)},
        {kNothing, kSame, kWhole},
    };
    // Rows 8 to 11 of a tall glyph appear and go with the cell's height.
    static const TTallGlyphImage tall{0x7FF, 0x401, 0x501, 0x401, 0x7FF};
    // The lambda can use tall without capturing it because it is static. 0x401 lights rows 0 and
    // 10, so at 7 or 8 dot rows only its top dot remains.
    QTest::newRow("dot rows grow and shrink") << QList<Step>{
        {[](CountingDotrel &d) { d.SetFontImage('b', tall, true); },
         [](Reference &ref) { ref.glyphs['b'] = tall; }, kWhole},
        {[](CountingDotrel &d) { d.SetDotRows(11); }, [](Reference &ref) { ref.dotRows = 11; }, kWhole},
        {[](CountingDotrel &d) { d.SetDotRows(8); }, [](Reference &ref) { ref.dotRows = 8; },
         QRect(0, 30, 100, 40)},
        {[](CountingDotrel &d) { d.SetDotRows(7); }, [](Reference &ref) { ref.dotRows = 7; }, kWhole},
    };
    // The overlay is computed from the character currently in the cell. Printing 'b' under the
    // visible overlay must therefore change it: 0x7F | 0x80 = 0xFF, 0x48 | 0x80 = 0xC8, 0x44 |
    // 0x80 = 0xC4 and 0x38 | 0x80 = 0xB8.
    QTest::newRow("cursor drawn over the character") << QList<Step>{
        {[](CountingDotrel &d) {
             d.SetDotRows(8);
             d.SetCursorType(lcduUnderline);
             d.SetCursorImage(lcduUnderline, 0x80, 0x80, 0x80, 0x80, 0x80, true);
             d.SetCursorOverlay(true);
             d.SetShowCursor(true);
         },
         [](Reference &ref) {
             ref.dotRows = 8;
             cursorAt(0, 0, pattern("FE919191FE"))(ref); // 'A' and the cursor line
         },
         kWhole},
        {tick, cursorAt(0, 0, pattern("FFFFFFFFFF")), kWhole},
        {tick, cursorAt(0, 0, pattern("FE919191FE")), QRect(0, 0, 20, 20)},
        {[](CountingDotrel &d) { d.LPrint(0, 0, "b"); }, [](Reference &ref) {
             write(0, 0, "b")(ref);
             ref.cursor = pattern("FFC8C4C4B8");
         },
         kWhole},
    };
}

void tst_DotrelFrame::paintsMatchReference()
{
    QFETCH(QList<Step>, steps);

    const QList<QByteArray> text{"AbAbAbAbAbAbAbAb", "bAbAbAbAbAbAbAbA"};
    auto d = makeDisplay(16, 2, text);
    Reference ref;
    ref.text = text;
    ref.glyphs = {{'A', pattern("7E1111117E")}, {'b', pattern("7F48444438")},
                  {'Q', pattern("3E4151215E")}, {'W', pattern("3F4038403F")},
                  {'X', pattern("6314081463")}, {'Y', pattern("0708700807")}};
    for (int i = 0; i < steps.size(); ++i) {
        steps[i].change(*d);
        steps[i].expect(ref);
        // Taken after the change, because a step may have resized the display.
        const QRect exposed = steps[i].exposed.isEmpty() ? d->rect() : steps[i].exposed;
        const QImage painted = d->grab(exposed).toImage();
        const QString diff = firstDifference(painted, ref.image(d->size(), exposed));
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("step %1: %2").arg(i).arg(diff)));
    }
}

// 255 x 255 cells of 2805 x 3825 pixels each: far too large to compose whole, so the display
// paints what the viewport shows, dot by dot where a rendering is too large to keep.
void tst_DotrelFrame::hugeGeometryThroughViewport()
{
    QScrollArea area;
    area.resize(300, 200);
    auto *d = new CountingDotrel;
    // This display is created directly, so its blink timer is stopped here to keep the picture
    // still during the test.
    d->findChild<QTimer *>()->stop();
    d->SetLCDColumns(255);
    d->SetLCDRows(255);
    d->SetCellSize(255);
    d->SetCellGap(255);
    d->APrint(0, "A"); // 7E 11 11 11 7E: column 0 unlit in row 0, lit in row 1
    // The scroll area takes ownership of the display here and deletes it when the test ends.
    area.setWidget(d);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));

    QVERIFY2(d->Bitmap().isNull(), "a picture of this size cannot be allocated");

    // Cell (0, 0) starts at one pitch (510); its first dot column at 510 + 255.
    const int dotLeft = 510 + 255;
    // The scroll bars have their range only once the area is laid out, so they are moved after the
    // window is exposed. The offset leaves 100 pixels of margin before the first dot.
    area.horizontalScrollBar()->setValue(dotLeft - 100);
    area.verticalScrollBar()->setValue(dotLeft - 100);
    // grab() takes display coordinates, so the image's pixel (0, 0) is display pixel (665, 665);
    // at() below subtracts this origin.
    const QPoint origin(dotLeft - 100, dotLeft - 100);
    // Tall enough to reach the second dot row; the viewport itself shows the top of it.
    const QImage shown = d->grab(QRect(origin, QSize(400, 700))).toImage();
    const auto at = [&](int x, int y) { return shown.pixel(QPoint(x, y) - origin); };
    QCOMPARE(at(dotLeft - 10, dotLeft - 10), kStandardPanel);           // gap before the first dot
    QCOMPARE(at(dotLeft + 10, dotLeft + 10), kStandardBack);            // row 0: unlit
    // Row 1 begins one pitch of 510 further down, so this probe is at y = 1285, within the grabbed
    // range of 665 to 1364 but below the 200-pixel window.
    QCOMPARE(at(dotLeft + 10, dotLeft + 510 + 10), kStandardFore);      // row 1: lit
    QCOMPARE(at(dotLeft + 255 + 10, dotLeft + 10), kStandardPanel);     // gap between columns
}

QTEST_MAIN(tst_DotrelFrame)
#include "tst_dotrel_frame.moc"
