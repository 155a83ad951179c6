// SPDX-License-Identifier: MIT
// The setters: what an unchanged value costs, which changes ask for a repaint, padding, alignment
// within a parent, the pop-up menu, touch, and values at the ends of their ranges; the NOTIFY
// signals, the QColor colours and the text property.
#include "dotreltestutil.h"

#include "dotmatrixmodel.h"
#include "uHD44780.h"

#include <QtGui/QContextMenuEvent>
#include <QtTest/QtTest>
#include <QtWidgets/QMenu>

#include <climits>

using namespace uDotrel;
using namespace dotreltest;

// Lets the test tables hold an Operation in a QVariant; it has to stand outside any namespace.
Q_DECLARE_METATYPE(dotreltest::Operation)

namespace {

// The setup of rows that start from a display as makeDisplay() leaves it.
const Operation kNothing = [](CountingDotrel &) {};

// A chip driving the display, switched on with two lines and the cursor shown.
const Operation kChip = [](CountingDotrel &d) {
    // The second argument makes the display the parent, so the chip is deleted with it and
    // chipOf() can find it among its children. In the HD44780 instruction set 0x38 selects two
    // lines, 0x0E switches on display and cursor, 0x06 makes the address step forward, and 0x01
    // clears.
    auto *chip = new THD44780(&d, &d);
    for (quint8 instruction : {0x38, 0x0E, 0x06, 0x01})
        chip->WriteInstruction(instruction);
};

// Needs a display on which kChip has run. Without a chip findChild returns null and the
// dereference is undefined.
THD44780 &chipOf(CountingDotrel &d)
{
    return *d.findChild<THD44780 *>();
}

} // namespace

class tst_DotrelProps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unchangedValueDoesNothing_data();
    void unchangedValueDoesNothing();
    void changeRequestsRepaint_data();
    void changeRequestsRepaint();
    void paddingRefusesNegatives();
    void alignInParent_data();
    void alignInParent();
    void autoSizeAfterChange_data();
    void autoSizeAfterChange();
    void clientAlignedFillsWithPanel();
    void popupMenuOnContextMenu();
    void touchFollowsGestures();
    void hugePaddingIsCapped();
    void largestDotsDoNotWrap();
    void everyPropertyNotifies();
    void notifiesOncePerChange_data();
    void notifiesOncePerChange();
    void qtColoursAreTheSameColours();
    void textRoundTrip_data();
    void textRoundTrip();
    void textKeepsCodesTheMapCannotShow();
};

void tst_DotrelProps::unchangedValueDoesNothing_data()
{
    QTest::addColumn<Operation>("setup");
    QTest::addColumn<Operation>("setter");

    const auto row = [](const char *name, Operation setup, Operation setter) {
        QTest::newRow(name) << setup << setter;
    };
    // The rows without a setup repeat the starting values: gap 1, dots of 3, 16 columns, 2 rows
    // and the standard colours. If such a default changes, its row here has to change too, or it
    // tests a real change instead.
    row("CellGap", kNothing, [](CountingDotrel &d) { d.SetCellGap(1); });
    row("CellSize", kNothing, [](CountingDotrel &d) { d.SetCellSize(3); });
    row("CursorType", kNothing, [](CountingDotrel &d) { d.SetCursorType(lcduFullMark); });
    row("CursorBlink", kNothing, [](CountingDotrel &d) { d.SetCursorBlink(true); });
    row("ShowCursor", [](CountingDotrel &d) { d.SetShowCursor(true); },
        [](CountingDotrel &d) { d.SetShowCursor(true); });
    row("LCDColor", kNothing, [](CountingDotrel &d) { d.SetLCDColor(lcdcStandard); });
    // Writing any single colour turns the scheme into custom, so the setter then asks for what is
    // already set. Coming from another scheme, the same call does render, as
    // customSchemeKeepsColoursButRerenders shows.
    row("LCDColor custom while custom", [](CountingDotrel &d) { d.SetLCDForeColor(0xFF); },
        [](CountingDotrel &d) { d.SetLCDColor(lcdcCustom); });
    row("LCDForeColor", kNothing, [](CountingDotrel &d) { d.SetLCDForeColor(0x303020); });
    row("LCDBackColor", kNothing, [](CountingDotrel &d) { d.SetLCDBackColor(0x70A080); });
    row("LCDPanelColor", kNothing, [](CountingDotrel &d) { d.SetLCDPanelColor(0x80B090); });
    row("LCDColumns", kNothing, [](CountingDotrel &d) { d.SetLCDColumns(16); });
    row("LCDRows", kNothing, [](CountingDotrel &d) { d.SetLCDRows(2); });
    row("Padding value", [](CountingDotrel &d) { d.Padding()->SetLeft(2); },
        [](CountingDotrel &d) { d.Padding()->SetLeft(2); });
    // Equality is judged by the four values, not by the object. The argument lives only as long as
    // the lambda.
    row("Padding from an equal object", [](CountingDotrel &d) { d.Padding()->SetTop(1); },
        [](CountingDotrel &d) {
            TPadding same;
            same.SetTop(1);
            d.SetPadding(&same);
        });
    // Passing the display its own padding object must not disturb the values while they are read
    // and written in the same place.
    row("Padding its own object", kNothing, [](CountingDotrel &d) { d.SetPadding(d.Padding()); });
    // Left at a size of its own, the display would snap back if these applied the sizing rule.
    row("Align", [](CountingDotrel &d) { d.resize(500, 100); },
        [](CountingDotrel &d) { d.SetAlign(alNone); });
    row("AutoSize", [](CountingDotrel &d) { d.resize(500, 100); },
        [](CountingDotrel &d) { d.SetAutoSize(true); });
}

// No rendering (a stored but unrendered glyph image stays unseen), no resize, no repaint.
void tst_DotrelProps::unchangedValueDoesNothing()
{
    QFETCH(Operation, setup);
    QFETCH(Operation, setter);

    auto d = makeDisplay(16, 2, {"A"});
    setup(*d);
    // The tell-tale: a full block stored for the A on display but not rendered. If the setter
    // rendered any glyphs, the block would replace the A and the pictures would differ. It is
    // stored after the setup, so that nothing there can render it.
    setFontImage(*d, 'A', pattern("7F7F7F7F7F"), false);
    const QImage before = d->Bitmap().copy();
    const QSize size = d->size();
    const QSize natural = d->NaturalSize();
    const TLCDColor scheme = d->LCDColor();
    // Created after the setup, so changes made there are not counted. The repaint counter is
    // cleared next for the same reason.
    QSignalSpy paddingChanges(d->Padding(), &TPadding::OnChange);
    d->invalidations = 0;

    setter(*d);
    QCOMPARE(d->invalidations, 0);
    QCOMPARE(d->size(), size);
    QCOMPARE(d->NaturalSize(), natural);
    QCOMPARE(d->LCDColor(), scheme);
    QCOMPARE(paddingChanges.count(), 0);
    const QString diff = firstDifference(d->Bitmap(), before);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// The numbers are exact, not minimums. A change that affects size, layout and picture together
// still has to end in a single request.
void tst_DotrelProps::changeRequestsRepaint_data()
{
    QTest::addColumn<Operation>("change");
    QTest::addColumn<int>("repaints");

    const auto row = [](const char *name, Operation change, int repaints) {
        QTest::newRow(name) << change << repaints;
    };
    row("CellGap", [](CountingDotrel &d) { d.SetCellGap(2); }, 1);
    row("CellSize", [](CountingDotrel &d) { d.SetCellSize(0); }, 1);
    row("CursorType", [](CountingDotrel &d) { d.SetCursorType(lcduInsert); }, 1);
    row("CursorBlink", [](CountingDotrel &d) { d.SetCursorBlink(false); }, 1);
    row("ShowCursor", [](CountingDotrel &d) { d.SetShowCursor(true); }, 1);
    row("LCDColor", [](CountingDotrel &d) { d.SetLCDColor(lcdcWhiteOnBlue); }, 1);
    row("LCDColumns", [](CountingDotrel &d) { d.SetLCDColumns(20); }, 1);
    row("LCDRows", [](CountingDotrel &d) { d.SetLCDRows(4); }, 1);
    row("Padding value", [](CountingDotrel &d) { d.Padding()->SetBottom(3); }, 1);
    // Setting the four sides one after the other must not ask four times; the display takes them
    // over as one change.
    row("Padding from another object, four values at once", [](CountingDotrel &d) {
        TPadding other;
        other.SetLeft(1);
        other.SetTop(2);
        other.SetRight(3);
        other.SetBottom(4);
        d.SetPadding(&other);
    }, 1);
    row("font image rendered", [](CountingDotrel &d) { d.SetFontImage(65, 1, 2, 3, 4, 5, true); }, 1);
    row("cursor image rendered",
        [](CountingDotrel &d) { d.SetCursorImage(lcduInsert, 1, 2, 3, 4, 5, true); }, 1);

    // These wait for the next rendering or repaint that something else causes.
    row("LCDForeColor", [](CountingDotrel &d) { d.SetLCDForeColor(0xFF); }, 0);
    row("LCDBackColor", [](CountingDotrel &d) { d.SetLCDBackColor(0xFF); }, 0);
    row("LCDPanelColor", [](CountingDotrel &d) { d.SetLCDPanelColor(0xFF); }, 0);
    row("font image stored", [](CountingDotrel &d) { d.SetFontImage(65, 1, 2, 3, 4, 5, false); }, 0);
    row("cursor image stored",
        [](CountingDotrel &d) { d.SetCursorImage(lcduInsert, 1, 2, 3, 4, 5, false); }, 0);
    // Rendering alone asks for nothing. A caller that wants the new glyphs on screen has to cause
    // the repaint, or use SetFontImage with Generate set.
    row("all glyphs rendered", [](CountingDotrel &d) { d.GenerateFont(); }, 0);
    row("one glyph rendered", [](CountingDotrel &d) { d.GenerateFont(65); }, 0);
    // The cursor of a new display is hidden, so its move leaves the picture as it is.
    row("cursor moved", [](CountingDotrel &d) { d.CursorPos()->SetX(3); }, 0);
    row("snapshot taken", [](CountingDotrel &d) { d.Bitmap(); }, 0);
}

void tst_DotrelProps::changeRequestsRepaint()
{
    QFETCH(Operation, change);
    QFETCH(int, repaints);

    auto d = makeDisplay();
    change(*d);
    QCOMPARE(d->invalidations, repaints);
}

void tst_DotrelProps::paddingRefusesNegatives()
{
    auto d = makeDisplay();
    TPadding *padding = d->Padding();
    QSignalSpy changes(padding, &TPadding::OnChange);

    // A negative value is ignored, not turned into a change: the old value stays, no signal is
    // emitted and the size is kept. INT_MIN covers the one value that cannot be negated in an int.
    padding->SetLeft(-1);
    padding->SetBottom(INT_MIN);
    QCOMPARE(padding->Left(), 0);
    QCOMPARE(padding->Bottom(), 0);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(d->size(), QSize(389, 69));
    QCOMPARE(d->invalidations, 0);

    // Two units at the default pitch of 4 add 8 pixels: 389 + 8 = 397. The signal carries the
    // padding object itself as its argument.
    padding->SetLeft(2);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).value<QObject *>(), static_cast<QObject *>(padding));
    QCOMPARE(d->size(), QSize(397, 69));

    // After a wider dot pitch the same padding is wider too.
    d->SetCellGap(2);
    QCOMPARE(d->size(), QSize(2 + 5 * 97 + 5 * 2, 2 + 5 * 17));
}

void tst_DotrelProps::alignInParent_data()
{
    QTest::addColumn<TAlign>("align");
    QTest::addColumn<bool>("autoSize");
    QTest::addColumn<QRect>("inSmallParent");
    QTest::addColumn<QRect>("inLargeParent");

    // The display starts at (10, 20) with a size of its own, 300 x 100; its parent grows from
    // 500 x 300 to 600 x 400.
    QTest::newRow("none: natural size in place")
        << alNone << true << QRect(10, 20, 389, 69) << QRect(10, 20, 389, 69);
    QTest::newRow("top: width follows parent")
        << alTop << true << QRect(0, 0, 500, 69) << QRect(0, 0, 600, 69);
    // The bottom edge is held, so y is the parent's height less the natural height: 300 - 69 =
    // 231, then 400 - 69 = 331. The right-aligned row works the same way across: 500 - 389 = 111
    // and 600 - 389 = 211.
    QTest::newRow("bottom: width follows parent")
        << alBottom << true << QRect(0, 231, 500, 69) << QRect(0, 331, 600, 69);
    QTest::newRow("left: height follows parent")
        << alLeft << true << QRect(0, 0, 389, 300) << QRect(0, 0, 389, 400);
    QTest::newRow("right: height follows parent")
        << alRight << true << QRect(111, 0, 389, 300) << QRect(211, 0, 389, 400);
    QTest::newRow("client fills parent")
        << alClient << true << QRect(0, 0, 500, 300) << QRect(0, 0, 600, 400);
    // With custom alignment, switching auto size on does not resize the display. A later change of
    // the natural size does, as the custom rows of autoSizeAfterChange_data show.
    QTest::newRow("custom leaves bounds alone")
        << alCustom << true << QRect(10, 20, 300, 100) << QRect(10, 20, 300, 100);
    QTest::newRow("none without auto size keeps bounds")
        << alNone << false << QRect(10, 20, 300, 100) << QRect(10, 20, 300, 100);
    // Without auto size the alignment still sets the position and the side it stretches; only the
    // other side keeps its own 100 or 300 pixels instead of the natural size.
    QTest::newRow("top without auto size keeps height")
        << alTop << false << QRect(0, 0, 500, 100) << QRect(0, 0, 600, 100);
    QTest::newRow("left without auto size keeps width")
        << alLeft << false << QRect(0, 0, 300, 300) << QRect(0, 0, 300, 400);
}

void tst_DotrelProps::alignInParent()
{
    QFETCH(TAlign, align);
    QFETCH(bool, autoSize);
    QFETCH(QRect, inSmallParent);
    QFETCH(QRect, inLargeParent);

    // The parent is declared before the display, so the display is destroyed first and is not
    // deleted a second time as a child.
    QWidget parent;
    parent.resize(500, 300);
    auto d = makeDisplay(16, 2, {}, &parent);
    // Auto size has to be off before the bounds are set, or the rule would pull the display back
    // to 389 by 69 and the rows could not tell kept bounds from natural ones.
    d->SetAutoSize(false);
    d->setGeometry(10, 20, 300, 100);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    // Switching auto size on applies the rule to the aligned bounds.
    d->SetAlign(align);
    d->SetAutoSize(autoSize);
    QCOMPARE(d->geometry(), inSmallParent);

    parent.resize(600, 400);
    // The window system may apply the new size late. The display's bounds are read only after the
    // parent has arrived at 600 by 400.
    QTRY_COMPARE(parent.size(), QSize(600, 400));
    QCOMPARE(d->geometry(), inLargeParent);
}

void tst_DotrelProps::autoSizeAfterChange_data()
{
    QTest::addColumn<TAlign>("align");
    QTest::addColumn<bool>("autoSize");
    QTest::addColumn<bool>("inParent");
    QTest::addColumn<Operation>("change");
    QTest::addColumn<QRect>("after");

    // The display starts at (10, 20) with a size of its own, 300 x 100, in a shown 600 x 400
    // parent or on its own. A direct resize passes the auto-size rule; a new natural size is
    // taken wherever the alignment does not dictate the size.
    const Operation resize = [](CountingDotrel &d) { d.resize(250, 50); };
    const Operation columns = [](CountingDotrel &d) { d.SetLCDColumns(20); };
    const Operation rows = [](CountingDotrel &d) { d.SetLCDRows(4); };
    const auto row = [](const char *name, TAlign align, bool autoSize, bool inParent,
                        Operation change, QRect after) {
        QTest::newRow(name) << align << autoSize << inParent << change << after;
    };
    // Under auto size a direct resize is corrected to what the alignment allows: the natural size
    // with none, the parent's width with top. Custom alignment accepts the requested size.
    row("resize: none with auto size keeps its natural size",
        alNone, true, true, resize, QRect(10, 20, 389, 69));
    row("resize: none without auto size takes the new size",
        alNone, false, true, resize, QRect(10, 20, 250, 50));
    row("resize: top with auto size keeps parent width and natural height",
        alTop, true, true, resize, QRect(0, 0, 600, 69));
    row("resize: custom with auto size takes the new size",
        alCustom, true, true, resize, QRect(10, 20, 250, 50));

    // Twenty columns are 1 + 4 * (6 * 20 + 1) = 485 pixels wide, and four rows are 1 + 4 * (8 * 4
    // + 1) = 133 high. The rows below use the same two numbers.
    row("columns: none takes the natural size", alNone, true, true, columns, QRect(10, 20, 485, 69));
    row("columns: top keeps parent width", alTop, true, true, columns, QRect(0, 0, 600, 69));
    row("rows: left keeps parent height", alLeft, true, true, rows, QRect(0, 0, 389, 400));
    row("rows: client keeps filling the parent", alClient, true, true, rows, QRect(0, 0, 600, 400));
    row("columns: custom takes the natural size", alCustom, true, true, columns,
        QRect(10, 20, 485, 69));
    row("rows: custom takes the natural size", alCustom, true, true, rows, QRect(10, 20, 389, 133));
    // Dots of 1 with a gap of 1 have a pitch of 2, so the display shrinks to 1 + 2 * 97 = 195 by 1
    // + 2 * 17 = 35.
    row("cell size: custom takes the natural size", alCustom, true, true,
        [](CountingDotrel &d) { d.SetCellSize(1); }, QRect(10, 20, 195, 35));
    row("padding: custom takes the natural size", alCustom, true, true,
        [](CountingDotrel &d) { d.Padding()->SetBottom(1); }, QRect(10, 20, 389, 73));
    row("columns: custom without auto size keeps its bounds", alCustom, false, true, columns,
        QRect(10, 20, 300, 100));
    // Without a parent there is nothing to align to. Top, left and client then dictate no size, so
    // the natural size applies in both directions and the display stays at (10, 20).
    row("columns, no parent: top takes the natural size", alTop, true, false, columns,
        QRect(10, 20, 485, 69));
    row("rows, no parent: left takes the natural size", alLeft, true, false, rows,
        QRect(10, 20, 389, 133));
    row("rows, no parent: client takes the natural size", alClient, true, false, rows,
        QRect(10, 20, 389, 133));
    row("columns, no parent: custom takes the natural size", alCustom, true, false, columns,
        QRect(10, 20, 485, 69));
}

void tst_DotrelProps::autoSizeAfterChange()
{
    QFETCH(TAlign, align);
    QFETCH(bool, autoSize);
    QFETCH(bool, inParent);
    QFETCH(Operation, change);
    QFETCH(QRect, after);

    QWidget parent;
    parent.resize(600, 400);
    // The parent object exists in all rows but is handed over and shown only when the row asks for
    // it. A display without a parent is not shown here at all.
    auto d = makeDisplay(16, 2, {}, inParent ? &parent : nullptr);
    d->SetAutoSize(false);
    d->setGeometry(10, 20, 300, 100);
    // Alignment comes before auto size, as in alignInParent, so the starting bounds of 300 by 100
    // are still in place when the rule is switched on.
    d->SetAlign(align);
    d->SetAutoSize(autoSize);
    if (inParent) {
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
    }

    change(*d);
    QCOMPARE(d->geometry(), after);
}

// The natural size is 389 by 69, so most of the 500 by 300 area lies outside the grid. Bitmap()
// must cover the actual bounds, and the reference gets the same size so that the area beyond the
// grid is compared too.
void tst_DotrelProps::clientAlignedFillsWithPanel()
{
    QWidget parent;
    parent.resize(500, 300);
    const QList<QByteArray> text{"A..............A", "A..............A"};
    auto d = makeDisplay(16, 2, text, &parent);
    d->SetAlign(alClient);
    QCOMPARE(d->size(), QSize(500, 300));

    Reference ref;
    ref.text = text;
    ref.glyphs = {{'A', pattern("7E1111117E")}};
    const QString diff = firstDifference(d->Bitmap(), ref.image(QSize(500, 300)));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void tst_DotrelProps::popupMenuOnContextMenu()
{
    auto d = makeDisplay();
    // Without a menu the event stays unaccepted, which lets a parent widget answer it.
    QContextMenuEvent unanswered(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    QCoreApplication::sendEvent(d.get(), &unanswered);
    QVERIFY(!unanswered.isAccepted());

    QMenu menu;
    menu.addAction(QStringLiteral("Save to &Clipboard"));
    d->SetPopupMenu(&menu);
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    // sendEvent has to return with the menu still open, since its visibility is checked
    // afterwards. A menu run in a blocking loop would hold the test here until someone closed it.
    QCoreApplication::sendEvent(d.get(), &request);
    QVERIFY(request.isAccepted());
    QTRY_VERIFY(menu.isVisible());
    menu.close();
}

void tst_DotrelProps::touchFollowsGestures()
{
    auto d = makeDisplay();
    QVERIFY(!d->testAttribute(Qt::WA_AcceptTouchEvents));
    // The attribute depends on whether the set of gestures is empty, and it has to be cleared
    // again with the last gesture, not just set by the first.
    d->SetTouchGestures({Qt::PinchGesture, Qt::SwipeGesture});
    QVERIFY(d->testAttribute(Qt::WA_AcceptTouchEvents));
    d->SetTouchGestures({});
    QVERIFY(!d->testAttribute(Qt::WA_AcceptTouchEvents));
}

void tst_DotrelProps::hugePaddingIsCapped()
{
    auto d = makeDisplay();
    // INT_MAX units times a pitch of 4 do not fit in an int, and neither does the sum of both
    // sides. The size must come out as the widget limit, not as a small or negative number, while
    // the untouched height stays 69.
    d->Padding()->SetLeft(INT_MAX);
    d->Padding()->SetRight(INT_MAX);
    QCOMPARE(d->NaturalSize(), QSize(QWIDGETSIZE_MAX, 69));
    QCOMPARE(d->size(), QSize(QWIDGETSIZE_MAX, 69));

    d->Padding()->SetTop(INT_MAX);
    QCOMPARE(d->size(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // Four bytes for each pixel of this area would come to about 10^15 bytes. The display answers
    // with a null image, so a caller of Bitmap() has to expect one.
    QVERIFY(d->Bitmap().isNull());
}

// A dot pitch above 255 must not wrap round in a byte.
void tst_DotrelProps::largestDotsDoNotWrap()
{
    auto d = makeDisplay(16, 2, {"A"});
    d->SetCellSize(255);
    d->SetCellGap(255);
    // The pitch is 255 + 255 = 510, which a byte would cut to 254. The size is 49725 by 8925
    // pixels.
    QCOMPARE(d->NaturalSize(), QSize(255 + 510 * 97, 255 + 510 * 17));

    // The first dot of cell (0, 0) starts one pitch plus one gap in.
    const QImage corner = d->grab(QRect(700, 700, 100, 100)).toImage();
    QCOMPARE(corner.pixel(64, 64), kStandardPanel);
    QCOMPARE(corner.pixel(65, 65), kStandardBack);

    // A single cell keeps the next picture small. With dots of 1 the pitch is 256, which a byte
    // would turn into 0, and one cell needs 6 + 1 pitches across and 8 + 1 down.
    d->SetLCDColumns(1);
    d->SetLCDRows(1);
    d->SetCellSize(1);
    QCOMPARE(d->NaturalSize(), QSize(255 + 256 * 7, 255 + 256 * 9));
    const QImage image = d->Bitmap();
    QCOMPARE(image.size(), QSize(2047, 2559));
    QCOMPARE(image.pixel(510, 510), kStandardPanel);
    // The first dot lies at 256 + 255 = 511 and is one pixel wide, so 510 and 512 are panel. The
    // left column of the A has its top dot off and the second on, so (511, 511) is background and
    // 256 lower, at y = 767, the dot is lit.
    QCOMPARE(image.pixel(511, 511), kStandardBack);
    QCOMPARE(image.pixel(511, 767), kStandardFore);
    QCOMPARE(image.pixel(512, 767), kStandardPanel);
}

void tst_DotrelProps::everyPropertyNotifies()
{
    const QMetaObject &meta = TDotrel::staticMetaObject;
    // Starting at propertyOffset() limits the check to the properties TDotrel declares itself and
    // leaves out those inherited from QWidget.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        QVERIFY2(meta.property(i).hasNotifySignal(), meta.property(i).name());
}

// Each change reaches the property's NOTIFY signal once, with the new value, whichever way it
// came; doing it again changes nothing and emits nothing.
void tst_DotrelProps::notifiesOncePerChange_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<Operation>("setup");
    QTest::addColumn<Operation>("change");

    // The setup comes last so that it can be left out, although it runs before the change. When
    // both are given, the first lambda is the change.
    const auto row = [](const char *name, const char *property, Operation change,
                        Operation setup = kNothing) {
        QTest::newRow(name) << QByteArray(property) << setup << change;
    };
    row("CellGap", "CellGap", [](CountingDotrel &d) { d.SetCellGap(2); });
    row("CellSize by setProperty", "CellSize",
        [](CountingDotrel &d) { d.setProperty("CellSize", 5); });
    row("CursorType", "CursorType", [](CountingDotrel &d) { d.SetCursorType(lcduInsert); });
    row("CursorBlink", "CursorBlink", [](CountingDotrel &d) { d.SetCursorBlink(false); });
    row("ShowCursor", "ShowCursor", [](CountingDotrel &d) { d.SetShowCursor(true); });
    row("LCDColor", "LCDColor", [](CountingDotrel &d) { d.SetLCDColor(lcdcWhiteOnBlue); });
    // Writing one colour also moves the scheme to custom, so LCDColor has to notify although its
    // own setter was not called.
    row("LCDColor to custom by a colour", "LCDColor",
        [](CountingDotrel &d) { d.SetLCDForeColor(0x123456); });
    row("LCDForeColor", "LCDForeColor", [](CountingDotrel &d) { d.SetLCDForeColor(0x123456); });
    row("LCDBackColor", "LCDBackColor", [](CountingDotrel &d) { d.SetLCDBackColor(0x123456); });
    row("LCDPanelColor", "LCDPanelColor",
        [](CountingDotrel &d) { d.setLCDPanelColor(0x123456); });
    // The scheme has to differ from the standard one in the property watched. Here the foreground
    // goes from 0x303020 to 0x202020.
    row("foregroundColor by a scheme", "foregroundColor",
        [](CountingDotrel &d) { d.SetLCDColor(lcdcBlackOnWhite); });
    row("backgroundColor", "backgroundColor",
        [](CountingDotrel &d) { d.setBackgroundColor(QColor(1, 2, 3)); });
    row("panelColor by LCDPanelColor", "panelColor",
        [](CountingDotrel &d) { d.SetLCDPanelColor(0x123456); });
    row("LCDColumns", "LCDColumns", [](CountingDotrel &d) { d.SetLCDColumns(20); });
    row("LCDRows by the model", "LCDRows", [](CountingDotrel &d) { d.Model()->setRows(4); });
    row("DotRows", "DotRows", [](CountingDotrel &d) { d.setDotRows(8); });
    row("CursorOverlay", "CursorOverlay", [](CountingDotrel &d) { d.SetCursorOverlay(true); });
    row("CursorBlinkInterval", "CursorBlinkInterval",
        [](CountingDotrel &d) { d.SetCursorBlinkInterval(500); });
    row("Align", "Align", [](CountingDotrel &d) { d.SetAlign(alCustom); });
    row("AutoSize", "AutoSize", [](CountingDotrel &d) { d.SetAutoSize(false); });
    row("CursorPos", "CursorPos", [](CountingDotrel &d) { d.CursorPos()->SetX(3); });
    row("CursorPosX by the cursor object", "CursorPosX",
        [](CountingDotrel &d) { d.CursorPos()->SetX(3); });
    // The call moves both X and Y. The test listens to CursorPosX alone and expects one signal
    // from it.
    row("CursorPosX by the model", "CursorPosX",
        [](CountingDotrel &d) { d.Model()->setCursorPosition(3, 1); },
        [](CountingDotrel &d) { d.SetShowCursor(true); });
    // Column 10 does not exist on a display of four columns, so shrinking the grid has to move the
    // cursor, and that move must be announced like any other.
    row("CursorPosX pulled in by fewer columns", "CursorPosX",
        [](CountingDotrel &d) { d.SetLCDColumns(4); },
        [](CountingDotrel &d) { d.setCursorPosX(10); });
    row("CursorPosY", "CursorPosY", [](CountingDotrel &d) { d.setCursorPosY(1); });
    row("Padding", "Padding", [](CountingDotrel &d) { d.setPaddingTop(2); });
    row("PaddingLeft", "PaddingLeft", [](CountingDotrel &d) { d.setPaddingLeft(2); });
    row("PaddingTop by the padding object", "PaddingTop",
        [](CountingDotrel &d) { d.Padding()->SetTop(2); });
    row("PaddingRight", "PaddingRight", [](CountingDotrel &d) { d.setPaddingRight(2); });
    row("PaddingBottom", "PaddingBottom", [](CountingDotrel &d) { d.setPaddingBottom(2); });
    row("text", "text", [](CountingDotrel &d) { d.setText(QStringLiteral("Hi\nthere")); });
    row("text by LPrint", "text", [](CountingDotrel &d) { d.LPrint(0, 1, "Hi"); });
    // The cell keeps its code 0x5C, but another map reads it as a different character. The text
    // therefore changes without any cell being written.
    row("text by the character map", "text",
        [](CountingDotrel &d) { d.SetCharacterMap(TCharacterMap::HD44780A02()); },
        [](CountingDotrel &d) { d.LPrint(0, 0, "\x5C"); });
    row("text by fewer rows", "text", [](CountingDotrel &d) { d.SetLCDRows(1); },
        [](CountingDotrel &d) { d.LPrint(0, 1, "Hi"); });
    row("text by the model clearing", "text", [](CountingDotrel &d) { d.Model()->clear(); },
        [](CountingDotrel &d) { d.LPrint(0, 1, "Hi"); });
    // Routes that pass no setter of the display: the model's own setters and rules, and a chip.
    row("LCDBackColor by the model's colours", "LCDBackColor",
        [](CountingDotrel &d) { d.Model()->setColors(0x010203, 0x040506, 0x070809); });
    row("LCDColor by the model's colours", "LCDColor",
        [](CountingDotrel &d) { d.Model()->setColors(0x010203, 0x040506, 0x070809); });
    row("panelColor by a scheme on the model", "panelColor",
        [](CountingDotrel &d) { d.Model()->setColorScheme(lcdcWhiteOnBlack); });
    row("CursorBlink by the model", "CursorBlink",
        [](CountingDotrel &d) { d.Model()->setCursorBlinks(false); });
    row("CursorBlinkInterval by the model", "CursorBlinkInterval",
        [](CountingDotrel &d) { d.Model()->setBlinkInterval(250.5); });
    row("PaddingLeft by the model", "PaddingLeft",
        [](CountingDotrel &d) { d.Model()->setPadding(QMargins(2, 0, 0, 0)); });
    // Two sides change in one call, and the signal for the padding as a whole still comes only
    // once.
    row("Padding by the model", "Padding",
        [](CountingDotrel &d) { d.Model()->setPadding(QMargins(0, 0, 3, 1)); });
    row("CursorPos by a hidden cursor on the model", "CursorPos",
        [](CountingDotrel &d) { d.Model()->setCursorPosition(5, 1); });
    row("LCDColumns by the chip", "LCDColumns", [](CountingDotrel &d) { chipOf(d).SetSize(20, 4); },
        kChip);
    // 0xC0 sets the address 0x40, the start of the chip's second line, so the cursor is on row 1.
    // A display of one row has no such row and pulls it in.
    row("CursorPosY pulled in by the chip's fewer rows", "CursorPosY",
        [](CountingDotrel &d) { chipOf(d).SetSize(16, 1); },
        [](CountingDotrel &d) { kChip(d); chipOf(d).WriteInstruction(0xC0); });
    // Adding the address to 0x80 makes the instruction that sets it; address 7 puts the cursor in
    // column 7.
    row("CursorPosX by the chip", "CursorPosX",
        [](CountingDotrel &d) { chipOf(d).WriteInstruction(0x80 + 7); }, kChip);
    // Compared with the 0x0E of kChip, 0x0C leaves the display on and clears the cursor bit.
    row("ShowCursor by the chip", "ShowCursor",
        [](CountingDotrel &d) { chipOf(d).WriteInstruction(0x0C); }, kChip);
    row("text by the chip", "text",
        [](CountingDotrel &d) {
            // Writing a character moves the address on. Going back to 0 first makes the second run
            // write the same A into the same cell; without it the A would land in the next column
            // and the text would change again.
            chipOf(d).WriteInstruction(0x80);
            chipOf(d).WriteData('A');
        },
        kChip);
}

void tst_DotrelProps::notifiesOncePerChange()
{
    QFETCH(QByteArray, property);
    QFETCH(Operation, setup);
    QFETCH(Operation, change);

    auto d = makeDisplay();
    setup(*d);
    const QMetaObject *meta = d->metaObject();
    const QMetaProperty metaProperty = meta->property(meta->indexOfProperty(property));
    // A misspelt property name yields an invalid QMetaProperty, which has no notify signal, so the
    // row fails here instead of passing for nothing.
    QVERIFY(metaProperty.hasNotifySignal());
    const QVariant before = d->property(property);
    // The listener is attached after the setup, so only the change is counted.
    QSignalSpy spy(d.get(), metaProperty.notifySignal());
    QVERIFY(spy.isValid());

    change(*d);
    QCOMPARE(spy.count(), 1);
    const QVariant after = d->property(property);
    // CursorPos and Padding are properties that hold an object pointer. The pointer is the same
    // before and after a change within the object, so comparing the values would say nothing.
    if (!(metaProperty.metaType().flags() & QMetaType::PointerToQObject))
        QVERIFY(after != before);
    // Where the signal carries an argument, it has to be the value the property now returns; a
    // signal without one is only counted.
    if (!spy.first().isEmpty())
        QCOMPARE(spy.first().first(), after);

    // The same change again finds the value already set and has to stay silent. For this every
    // row's change must be repeatable without a further effect.
    change(*d);
    QCOMPARE(spy.count(), 1);
}

void tst_DotrelProps::qtColoursAreTheSameColours()
{
    auto d = makeDisplay();
    // The bytes change their order between the two types: red 0x12 ends up lowest, which gives
    // 0x563412. Writing through this property also makes the scheme custom, as the TColor setter
    // does.
    QVERIFY(d->setProperty("foregroundColor", QColor(0x12, 0x34, 0x56)));
    QCOMPARE(d->LCDForeColor(), TColor(0x563412));
    QCOMPARE(d->LCDColor(), lcdcCustom);
    d->SetLCDBackColor(0x0000FF);
    QCOMPARE(d->property("backgroundColor").value<QColor>(), QColor(Qt::red));
    // A TColor has no room for alpha, so the value 10 is dropped and the colour reads back opaque.
    d->setPanelColor(QColor(0, 255, 0, 10)); // alpha is not a panel's
    QCOMPARE(d->panelColor(), QColor(Qt::green));
}

// Rows as lines of text through the character map, and back.
void tst_DotrelProps::textRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QByteArray>>("grid");
    QTest::addColumn<QString>("readBack");

    QTest::newRow("two rows") << QStringLiteral("Hello\nWorld")
                              << QList<QByteArray>{"Hello", "World"}
                              << QStringLiteral("Hello\nWorld");
    // The cells keep the blanks after Hi; only reading the text trims them, along with the empty
    // lines at its end. Leading blanks stay, since they place the text.
    QTest::newRow("blanks at the ends of rows and text trimmed")
        << QStringLiteral("  Hi  \n\n") << QList<QByteArray>{"  Hi  ", ""}
        << QStringLiteral("  Hi");
    QTest::newRow("an empty first row") << QStringLiteral("\nx") << QList<QByteArray>{"", "x"}
                                        << QStringLiteral("\nx");
    // The first line has 18 characters and loses the last two at column 16. The third line has no
    // row on a two-row display and is dropped.
    QTest::newRow("cut to the grid") << QStringLiteral("0123456789ABCDEFGH\nb\nc")
                                     << QList<QByteArray>{"0123456789ABCDEF", "b"}
                                     << QStringLiteral("0123456789ABCDEF\nb");
    QTest::newRow("through the map") << QStringLiteral("\u00A5\uFF71\u2192")
                                     << QList<QByteArray>{"\x5C\xB1\x7E", ""}
                                     << QStringLiteral("\u00A5\uFF71\u2192");
    // Code 0x5C is the yen sign in this map, so a backslash has no code, and neither has the euro
    // sign. Both become question marks and read back as such.
    QTest::newRow("a character the map cannot show") << QStringLiteral("\\\u20AC")
                                                     << QList<QByteArray>{"??", ""}
                                                     << QStringLiteral("??");
}

void tst_DotrelProps::textRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(QList<QByteArray>, grid);
    QFETCH(QString, readBack);

    // Both rows are filled beforehand, and longer than most of the new lines, so cells that
    // setText fails to clear are found.
    auto d = makeDisplay(16, 2, {"old text", "more old text"});
    d->setText(text);
    for (int y = 0; y < grid.size(); ++y) {
        // Cells past the end of a line are expected to hold code 0, not the space 0x20, so the
        // padding character must not be changed to a blank.
        const QByteArray row = grid.at(y).leftJustified(16, '\0');
        for (int x = 0; x < 16; ++x)
            QVERIFY2(d->CharAt(x, y) == quint8(row.at(x)), qPrintable(QStringLiteral("cell (%1, %2) is %3")
                     .arg(x).arg(y).arg(d->CharAt(x, y))));
    }
    QCOMPARE(d->text(), readBack);
    QCOMPARE(d->property("text").toString(), readBack);
}

// A glyph of its own (user-defined, or one of the ROM's with no character) reads as U+FFFD and
// survives a form writing back the text it read.
void tst_DotrelProps::textKeepsCodesTheMapCannotShow()
{
    auto d = makeDisplay(16, 2, {"A\x01\x80"});
    // Two different codes read as the same U+FFFD, so the text alone cannot tell which one to
    // write back. setText has to keep the code a cell already holds when U+FFFD arrives for it.
    QCOMPARE(d->text(), QStringLiteral("A\uFFFD\uFFFD"));
    QSignalSpy texts(d.get(), &TDotrel::textChanged);
    d->setText(d->text());
    QCOMPARE(d->CharAt(1, 0), quint8(0x01));
    QCOMPARE(d->CharAt(2, 0), quint8(0x80));
    // Writing back what was read changes no cell, so no signal may follow either.
    QCOMPARE(texts.count(), 0);
}

// As in the paint tests, main() comes from this macro and the moc output of the class above has to
// be included here.
QTEST_MAIN(tst_DotrelProps)
#include "tst_dotrel_props.moc"
