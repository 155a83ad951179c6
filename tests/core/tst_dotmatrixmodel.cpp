// SPDX-License-Identifier: MIT
// The display's model on its own, with no widget anywhere (this test links only Dotrel::Core):
// an HD44780 driving it, the record of what changed, and the drawing state built once per change.
#include "dotmatrixmodel.h"
#include "uHD44780.h"

#include <QtGui/QPainter>
#include <QtTest/QtTest>

#include <functional>

using namespace uDotrel;

namespace {

using Operation = std::function<void(DotMatrixModel &)>;
using Reading = std::function<QVariant(const DotMatrixModel &)>;

// The result is a union, so touching or overlapping rectangles compare equal to the same area
// built in other pieces. An empty list gives an empty region.
QRegion cells(std::initializer_list<QRect> rects)
{
    QRegion region;
    for (const QRect &rect : rects)
        region += rect;
    return region;
}

// Takes one byte per column, blanks included. An expected row must therefore be padded to the
// model's full width, or cut to it, before it is compared.
QByteArray rowOf(const DotMatrixModel &model, int y)
{
    QByteArray row;
    for (int x = 0; x < model.columns(); ++x)
        row += char(model.codeAt(x, y));
    return row;
}

// The model's whole picture as \a renderer paints it.
QImage paintedBy(DotMatrixRenderer &renderer, const DotMatrixModel &model)
{
    const QSize size = model.naturalSize();
    QImage image(size, QImage::Format_RGB32);
    // A new QImage holds arbitrary memory. Filling it makes a pixel the renderer leaves out come
    // out the same in each run.
    image.fill(Qt::magenta);
    QPainter painter(&image);
    // The whole image is both the exposed part and the display's rectangle, so this asks for a
    // complete picture at natural size.
    renderer.paint(painter, image.rect(), image.rect(), size, model.state());
    return image;
}

// The bytes go to whichever RAM the last address instruction selected, DDRAM or CGRAM, and the
// chip's address moves on after each one. The loop runs over the array's length, so zero bytes are
// sent too.
void write(THD44780 &chip, const QByteArray &text)
{
    for (char c : text)
        chip.WriteData(quint8(c));
}

} // namespace

// Each slot builds its own models, so nothing carries over from one test to the next. A slot with
// a _data partner runs once per row of that table, and the rows carry the operations as functions
// to be called on the model.
class tst_DotMatrixModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chipDrivesBareModel();
    void chipFollowsTheModelsSize();
    void changeRecordNamesTheCellsTouched_data();
    void changeRecordNamesTheCellsTouched();
    void stateIsBuiltOncePerChange();
    void everyChangeReachesAPaintedPicture_data();
    void everyChangeReachesAPaintedPicture();
    void propertySignalTellsRealChanges_data();
    void propertySignalTellsRealChanges();
};

// Text, a CGRAM glyph and the cursor reach the model through the registers alone.
void tst_DotMatrixModel::chipDrivesBareModel()
{
    DotMatrixModel model;
    THD44780 chip(&model);
    // The size is given to the chip, not to the model; the two checks below show that the chip
    // hands it on.
    chip.SetSize(20, 4);
    QCOMPARE(model.columns(), 20);
    QCOMPARE(model.rows(), 4);

    chip.WriteInstruction(0x38); // 8-bit, two lines, 5 x 8
    chip.WriteInstruction(0x0E); // display and cursor on
    // Clearing also sets the DDRAM address to 0, which is why "Hi" lands at the start of row 0
    // with no address instruction before it.
    chip.WriteInstruction(0x01);
    write(chip, "Hi");
    // Row 3 continues the controller's second line, which starts at 0x40: 0x40 + 20 columns =
    // 0x54.
    chip.WriteInstruction(0x80 | 0x54); // row 3 of a 20 x 4 module
    // The escape ends at the x, which is no hex digit, so this sends two bytes: code 1 and the
    // letter x.
    write(chip, "\x01x");

    // Read before the pattern is written, so that the test can tell a glyph that was really
    // replaced from one that looked like this all along.
    const TTallGlyphImage before = model.glyphImage(1);
    // A pattern takes eight bytes, one per dot row, so pattern 1 starts at CGRAM address 8.
    chip.WriteInstruction(0x40 | 8); // CGRAM pattern 1
    // The length is passed because the data holds zero bytes, at which a plain C string would end.
    // Bit 4 is the leftmost dot of a row, while the model's image holds columns with bit 0 on top:
    // 0x10 in row 0 becomes 0x01 in column 0, and 0x01 in row 4 becomes 0x10 in column 4.
    write(chip, QByteArray("\x10\x08\x04\x02\x01\x00\x00\x1F", 8));
    // Without this the address would still point into CGRAM. 0x54 + 2 is column 2 of row 3, where
    // the cursor is expected below.
    chip.WriteInstruction(0x80 | 0x56); // back to DDRAM, after "\x01x"

    QCOMPARE(rowOf(model, 0), QByteArray("Hi").leftJustified(20, ' '));
    QCOMPARE(rowOf(model, 3), QByteArray("\x01x").leftJustified(20, ' '));
    // A 7-row cell leaves out the pattern's eighth row.
    const TTallGlyphImage diagonal{0x01, 0x02, 0x04, 0x08, 0x10};
    QVERIFY(before != diagonal);
    QCOMPARE(model.glyphImage(1), diagonal);
    // The controller decodes character codes 8 to 15 as the same eight CGRAM patterns as 0 to 7,
    // so code 9 must have changed along with code 1.
    QCOMPARE(model.glyphImage(9), diagonal);
    QVERIFY(model.cursorVisible());
    QCOMPARE(QPoint(model.cursorX(), model.cursorY()), QPoint(2, 3));
}

// Attached to a model that has a size, the chip takes it; after someone else resized the model
// it draws the module's RAM in the new layout.
void tst_DotMatrixModel::chipFollowsTheModelsSize()
{
    DotMatrixModel model;
    // The size is set before the chip is attached; the chip has to pick it up in its constructor,
    // as no SetSize follows.
    model.setSize(8, 2);
    THD44780 chip(&model);
    QCOMPARE(chip.Columns(), 8);
    QCOMPARE(chip.Rows(), 2);

    chip.WriteInstruction(0x38);
    chip.WriteInstruction(0x0C);
    // Twelve characters for eight columns: "ijkl" goes into the module's RAM past the visible part
    // and is not in the model's row.
    write(chip, "abcdefghijkl");
    QCOMPARE(rowOf(model, 0), QByteArray("abcdefgh"));

    // The chip is not told of this. The text that comes into view can only be drawn from its RAM,
    // since the eight-column model never held it.
    model.setColumns(12);
    // Address 2 holds the c, so the write replaces one character. That the rest of the row is
    // right too shows that the whole row was redrawn and not just the cell written.
    chip.WriteInstruction(0x80 | 2);
    write(chip, "C");
    QCOMPARE(rowOf(model, 0), QByteArray("abCdefghijkl"));
}

void tst_DotMatrixModel::changeRecordNamesTheCellsTouched_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QRegion>("changed");
    // Whether changed() is emitted, which is once for an operation that did something and not at
    // all for one that fell outside the grid or was refused.
    QTest::addColumn<bool>("announced");

    // On a 4 x 3 grid.
    QTest::newRow("a run into the next row")
        << Operation([](DotMatrixModel &m) { m.writeAt(2, "ABCD"); })
        << cells({QRect(2, 0, 2, 1), QRect(0, 1, 2, 1)}) << true;
    // writeAt counts cells row by row: 10 = 2 * 4 + 2 is column 2 of row 2. Two cells are left
    // there, so "CDE" is dropped and does not wrap round to the top.
    QTest::newRow("a run cut at the last cell")
        << Operation([](DotMatrixModel &m) { m.writeAt(10, "ABCDE"); })
        << cells({QRect(2, 2, 2, 1)}) << true;
    // Here the arguments are column and row. The B is dropped, where writeAt would have carried it
    // into row 2.
    QTest::newRow("a row print cut at the row's end")
        << Operation([](DotMatrixModel &m) { m.writeLine(3, 1, "AB"); })
        << cells({QRect(3, 1, 1, 1)}) << true;
    // 4 * 3 = 12 cells have the indexes 0 to 11, so 12 is the first one outside.
    QTest::newRow("a write past the grid")
        << Operation([](DotMatrixModel &m) { m.writeAt(12, "A"); }) << QRegion() << false;
    QTest::newRow("a row print below the grid")
        << Operation([](DotMatrixModel &m) { m.writeLine(0, 3, "A"); }) << QRegion() << false;
    QTest::newRow("a scroll moves every row")
        << Operation([](DotMatrixModel &m) { m.scrollUp(1); })
        << cells({QRect(0, 0, 4, 3)}) << true;
    // Row 0 lies above the insertion and must stay out of the record.
    QTest::newRow("an inserted row touches it and those below")
        << Operation([](DotMatrixModel &m) { m.insertLines(1, 1); })
        << cells({QRect(0, 1, 4, 2)}) << true;
    QTest::newRow("a cleared row")
        << Operation([](DotMatrixModel &m) { m.clearLine(2); })
        << cells({QRect(0, 2, 4, 1)}) << true;
    // Four rows are more than the grid's three. The call must leave the text alone and record
    // nothing.
    QTest::newRow("a refused scroll")
        << Operation([](DotMatrixModel &m) { m.scrollDown(4); }) << QRegion() << false;
}

void tst_DotMatrixModel::changeRecordNamesTheCellsTouched()
{
    QFETCH(Operation, operation);
    QFETCH(QRegion, changed);
    QFETCH(bool, announced);

    DotMatrixModel model;
    model.setSize(4, 3);
    // Each row gets its own letter, so that moving rows really alters the cells.
    model.writeAt(0, "xxxxyyyyzzzz");
    // Closes the record of the set-up. Otherwise the region checked below would also hold the
    // cells filled just above.
    model.endFrame();
    // Created after the set-up, so that only signals of the operation itself are counted.
    QSignalSpy changes(&model, &DotMatrixModel::changed);

    operation(model);
    QCOMPARE(model.changedCells(), changed);
    QCOMPARE(model.changes().testFlag(DotMatrixModel::CellsChanged), !changed.isEmpty());
    // One signal per operation, however many rows it touched: the run into the next row covers two
    // rectangles and still announces once.
    QCOMPARE(changes.count(), announced ? 1 : 0);
}

// Views that each ask for the state after a change share one build of it.
void tst_DotMatrixModel::stateIsBuiltOncePerChange()
{
    DotMatrixModel model;
    model.setCursorVisible(true);
    model.setCursorBlinks(false);
    // Gives this cursor shape no dots. Laid over a character it then adds nothing, which lets the
    // cursor cell be compared with the plain glyph further down.
    model.setCursorImage(lcduFullMark, TTallGlyphImage{});
    const DotMatrixState *first = &model.state();
    // The count is taken after the first state() call, so that the first build is not mistaken for
    // a repeated one.
    const quint64 builds = model.stateBuilds();
    model.state();
    QCOMPARE(model.stateBuilds(), builds);

    // The cursor overlays the character under it: a write there shows in the cursor cell too.
    model.setCursorOverlay(true);
    // The overlay setting and two writes are three changes with no state() between them; they must
    // cost a single build together.
    model.writeAt(0, "A");
    model.writeAt(1, "B");
    const DotMatrixState &state = model.state();
    model.state();
    // The model refills one state object, so a reference taken earlier stays valid and shows the
    // new contents after the next state() call.
    QCOMPARE(&state, first);
    QCOMPARE(model.stateBuilds(), builds + 1);
    const TGlyphRendering &a = model.glyphRendering('A');
    QCOMPARE(state.renderingAt(0, 0).image, a.image);

    // Unchanged values are no change.
    model.setCursorType(model.cursorType());
    // The cursor is at (0, 0) already, so neither of these two setters may mark the state as out
    // of date.
    model.setCursorPosition(0, 0);
    model.state();
    QCOMPARE(model.stateBuilds(), builds + 1);
}

void tst_DotMatrixModel::everyChangeReachesAPaintedPicture_data()
{
    QTest::addColumn<Operation>("operation");

    // Quiet changes included: they reach the picture at the next paint without announcing it.
    QTest::newRow("text") << Operation([](DotMatrixModel &m) { m.writeLine(3, 1, "Z"); });
    QTest::newRow("rows scrolled") << Operation([](DotMatrixModel &m) { m.scrollUp(1); });
    QTest::newRow("glyph replaced") << Operation([](DotMatrixModel &m) {
        m.setGlyphImage('A', TTallGlyphImage{1, 2, 4, 8, 16});
    });
    QTest::newRow("colour, then glyphs rendered") << Operation([](DotMatrixModel &m) {
        m.setForeColor(0x0000FF);
        m.renderGlyphs();
    });
    QTest::newRow("one glyph rendered anew") << Operation([](DotMatrixModel &m) {
        m.setBackColor(0x00FF00);
        m.renderGlyph('B');
    });
    QTest::newRow("cursor column") << Operation([](DotMatrixModel &m) { m.setCursorX(5); });
    // The state() call in the middle has the state built for the first phase. advanceBlink() must
    // then make it stale, or the old phase would be painted.
    QTest::newRow("blink phase") << Operation([](DotMatrixModel &m) {
        m.setCursorBlinks(true);
        m.state(); // a view looked in between
        m.advanceBlink();
    });
    QTest::newRow("overlaid cursor's character") << Operation([](DotMatrixModel &m) {
        m.setCursorOverlay(true);
        m.state();
        m.writeAt(1, "B");
    });
    // Bit 6 in each column is dot row 6, the bottom line of a 7-row cell.
    const TTallGlyphImage line{0x40, 0x40, 0x40, 0x40, 0x40};
    QTest::newRow("second cursor shown") << Operation([line](DotMatrixModel &m) {
        m.setSecondCursor(true, 3, 1, line, false);
    });
    // The second cursor is read into a state at column 3 before it moves, so the picture must both
    // restore that cell and draw column 4.
    QTest::newRow("second cursor moved") << Operation([line](DotMatrixModel &m) {
        m.setSecondCursor(true, 3, 1, line, false);
        m.state();
        m.setSecondCursor(true, 4, 1, line, false);
    });
    // The first cursor is hidden, so the blink phase can reach the picture through the second
    // cursor alone.
    QTest::newRow("second cursor's blink phase") << Operation([line](DotMatrixModel &m) {
        m.setCursorVisible(false);
        m.setSecondCursor(true, 3, 1, line, true);
        m.state();
        m.advanceBlink();
    });
    QTest::newRow("overlaid second cursor's character") << Operation([line](DotMatrixModel &m) {
        m.setCursorOverlay(true);
        m.setSecondCursor(true, 3, 1, line, false);
        m.state();
        m.writeAt(8 + 3, "A");
    });
}

// A renderer that painted the model before shows each change as a model that was never drawn
// before it shows it.
void tst_DotMatrixModel::everyChangeReachesAPaintedPicture()
{
    QFETCH(Operation, operation);

    const auto setUp = [](DotMatrixModel &m) {
        m.setSize(8, 2);
        // Sixteen characters fill both rows. The second row is the first shifted by one, so a
        // scroll changes every cell of row 0.
        m.writeAt(0, "ABABABABBABABABA");
        m.setCursorVisible(true);
        m.setCursorBlinks(false);
        m.setCursorPosition(1, 0);
    };
    DotMatrixModel shown;
    setUp(shown);
    DotMatrixRenderer renderer;
    // The picture is thrown away; the call is here for what the renderer keeps of it. A change it
    // fails to notice afterwards would leave old pixels in the next picture.
    paintedBy(renderer, shown);
    shown.endFrame();
    operation(shown);

    DotMatrixModel unseen;
    setUp(unseen);
    operation(unseen);
    DotMatrixRenderer fresh;
    // Both models went through the same steps, so a difference can only come from what the first
    // one or its renderer kept from the earlier paint.
    QCOMPARE(paintedBy(renderer, shown), paintedBy(fresh, unseen));
}

// Each property's signal comes once per real change, with the new value, whichever setter or rule
// changed it; the same change again tells nothing.
void tst_DotMatrixModel::propertySignalTellsRealChanges_data()
{
    // The bare name of the signal, without parentheses, as it is looked up in the meta-object.
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<Operation>("setUp");
    QTest::addColumn<Operation>("change");
    QTest::addColumn<Reading>("read");

    const Operation nothing = [](DotMatrixModel &) {};
    const auto row = [&](const char *name, const char *signal, Operation change, Reading read,
                         Operation setUp = {}) {
        // Calling an empty std::function throws, so a row without a set-up gets one that does
        // nothing.
        QTest::newRow(name) << QByteArray(signal) << (setUp ? setUp : nothing) << change << read;
    };
    const Reading columns = [](const DotMatrixModel &m) { return m.columns(); };
    const Reading cursorX = [](const DotMatrixModel &m) { return m.cursorX(); };
    const Reading cursorY = [](const DotMatrixModel &m) { return m.cursorY(); };
    const Reading fore = [](const DotMatrixModel &m) { return QVariant::fromValue(m.foreColor()); };
    const Reading panel = [](const DotMatrixModel &m) { return QVariant::fromValue(m.panelColor()); };
    const Reading scheme = [](const DotMatrixModel &m) { return QVariant::fromValue(m.colorScheme()); };
    // Both rows are read, since some of the changes below touch row 1 only.
    const Reading text = [](const DotMatrixModel &m) { return rowOf(m, 0) + rowOf(m, 1); };

    row("columns by a resize", "columnsChanged", [](DotMatrixModel &m) { m.setSize(20, 2); }, columns);
    row("dot rows", "dotRowsChanged", [](DotMatrixModel &m) { m.setDotRows(8); },
        [](const DotMatrixModel &m) { return m.dotRows(); });
    row("padding", "paddingChanged", [](DotMatrixModel &m) { m.setPadding(QMargins(1, 2, 3, 4)); },
        [](const DotMatrixModel &m) { return QVariant::fromValue(m.padding()); });
    row("fore colour by a scheme", "foreColorChanged",
        [](DotMatrixModel &m) { m.setColorScheme(lcdcWhiteOnBlue); }, fore);
    row("panel colour by all three", "panelColorChanged",
        [](DotMatrixModel &m) { m.setColors(1, 2, 3); }, panel);
    // Only one colour is set, yet the scheme that the model reports has to change with it.
    row("scheme by a colour stored quietly", "colorSchemeChanged",
        [](DotMatrixModel &m) { m.setBackColor(0x123456); }, scheme);
    row("cursor column stored quietly", "cursorXChanged", [](DotMatrixModel &m) { m.setCursorX(9); },
        cursorX);
    row("cursor row of a hidden cursor", "cursorYChanged",
        [](DotMatrixModel &m) { m.setCursorPosition(0, 1); }, cursorY);
    // Column 12 no longer exists in four columns. The signal comes from the rule that keeps the
    // cursor inside the grid, with no cursor setter called.
    row("cursor column pulled in by a resize", "cursorXChanged",
        [](DotMatrixModel &m) { m.setColumns(4); }, cursorX,
        [](DotMatrixModel &m) { m.setCursorPosition(12, 0); });
    row("cursor moved once for both coordinates", "cursorPositionChanged",
        [](DotMatrixModel &m) { m.setCursorPosition(3, 1); },
        [](const DotMatrixModel &m) { return QPoint(m.cursorX(), m.cursorY()); });
    row("cursor shape", "cursorTypeChanged", [](DotMatrixModel &m) { m.setCursorType(lcduInsert); },
        [](const DotMatrixModel &m) { return QVariant::fromValue(m.cursorType()); });
    row("blink interval", "blinkIntervalChanged", [](DotMatrixModel &m) { m.setBlinkInterval(250.5); },
        [](const DotMatrixModel &m) { return m.blinkInterval(); });
    row("codes by a write", "codesChanged", [](DotMatrixModel &m) { m.writeAt(3, "Hi"); }, text);
    // Clearing a blank row would be no change, so the set-up puts text there first.
    row("codes by clearing a row", "codesChanged", [](DotMatrixModel &m) { m.clearLine(1); }, text,
        [](DotMatrixModel &m) { m.writeLine(0, 1, "Hi"); });
    row("codes cut by a resize", "codesChanged", [](DotMatrixModel &m) { m.setRows(1); }, text,
        [](DotMatrixModel &m) { m.writeLine(0, 1, "Hi"); });
}

void tst_DotMatrixModel::propertySignalTellsRealChanges()
{
    QFETCH(QByteArray, signal);
    QFETCH(Operation, setUp);
    QFETCH(Operation, change);
    QFETCH(Reading, read);

    DotMatrixModel model;
    setUp(model);
    const QMetaObject &meta = DotMatrixModel::staticMetaObject;
    QMetaMethod method;
    // Searches the signals and methods that DotMatrixModel declares itself, not those it inherits,
    // and stops at the first of that name. If there is none, the method stays invalid and the
    // check below fails with the name as its message.
    for (int i = meta.methodOffset(); i < meta.methodCount() && !method.isValid(); ++i)
        if (meta.method(i).name() == signal)
            method = meta.method(i);
    QVERIFY2(method.methodType() == QMetaMethod::Signal, signal.constData());
    QSignalSpy spy(&model, method);
    const QVariant before = read(model);

    change(model);
    QCOMPARE(spy.count(), 1);
    const QVariant after = read(model);
    // Guards the table: a row whose change leaves the value as it was would prove nothing.
    QVERIFY(after != before);
    // A signal without arguments has no value to compare; for it only the count is checked.
    if (!spy.first().isEmpty())
        QCOMPARE(spy.first().first(), after);

    // The value is in place by now, so the count must stay at one.
    change(model);
    QCOMPARE(spy.count(), 1);
}

// Starts a QCoreApplication only. That is enough here because all painting goes into QImages. The
// moc output is included below since the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_DotMatrixModel)
#include "tst_dotmatrixmodel.moc"
