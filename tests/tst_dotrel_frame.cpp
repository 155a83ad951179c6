// The display paints from a composed picture that it updates cell by cell. These tests drive it
// through sequences of changes and partial exposes and compare every paint with the picture drawn
// straight from the renderings (Bitmap), which the paint tests check against the reference.
#include <QtTest>

#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include "dotreltestutil.h"

using namespace uDotrel;
using namespace dotreltest;

namespace {

struct Step
{
    Operation change;
    QRect exposed; // an empty rectangle exposes the whole display
};

const QRect kWhole;

void tick(CountingDotrel &d)
{
    QMetaObject::invokeMethod(&d, "BlinkTimerTick");
}

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class tst_DotrelFrame : public QObject
{
    Q_OBJECT

private slots:
    void paintsMatchDirectDrawing_data();
    void paintsMatchDirectDrawing();
    void hugeGeometryThroughViewport();
};

void tst_DotrelFrame::paintsMatchDirectDrawing_data()
{
    QTest::addColumn<QList<Step>>("steps");

    const auto nothing = [](CountingDotrel &) {};
    QTest::newRow("text changed outside the last exposed area") << QList<Step>{
        {nothing, kWhole},
        {[](CountingDotrel &d) { d.APrint(26, "XY"); }, QRect(0, 0, 30, 30)},
        {nothing, kWhole},
    };
    QTest::newRow("exposes that each cover part of a cell") << QList<Step>{
        {[](CountingDotrel &d) { d.LPrint(0, 0, "QQQQ"); }, QRect(10, 10, 15, 3)},
        {[](CountingDotrel &d) { d.LPrint(0, 0, "WWWW"); }, QRect(20, 5, 30, 30)},
        {nothing, QRect(0, 0, 60, 40)},
    };
    QTest::newRow("cursor blinking") << QList<Step>{
        {[](CountingDotrel &d) { d.SetShowCursor(true); d.CursorPos()->SetX(2); }, kWhole},
        {tick, kWhole},
        {tick, QRect(40, 0, 40, 40)},
        {tick, kWhole},
        {[](CountingDotrel &d) { d.CursorPos()->SetX(5); }, kWhole},
        {[](CountingDotrel &d) { d.SetShowCursor(false); }, kWhole},
    };
    QTest::newRow("new colour only where re-rendered") << QList<Step>{
        {[](CountingDotrel &d) { d.SetLCDForeColor(0x0000FF); }, kWhole},
        {[](CountingDotrel &d) { d.GenerateFont('A'); }, kWhole},
        {[](CountingDotrel &d) { d.SetLCDBackColor(0x00FF00); d.GenerateFont('b'); }, kWhole},
    };
    QTest::newRow("panel colour") << QList<Step>{
        {nothing, kWhole},
        {[](CountingDotrel &d) { d.SetLCDPanelColor(0x123456); }, kWhole},
        {[](CountingDotrel &d) { d.GenerateFont(); }, kWhole},
    };
    QTest::newRow("scheme switch and back") << QList<Step>{
        {[](CountingDotrel &d) { d.SetLCDColor(lcdcWhiteOnBlue); }, kWhole},
        {[](CountingDotrel &d) { d.SetLCDColor(lcdcStandard); }, QRect(0, 0, 100, 69)},
        {nothing, kWhole},
    };
    QTest::newRow("geometry and grid changes") << QList<Step>{
        {[](CountingDotrel &d) { d.SetCellSize(1); d.SetCellGap(0); }, kWhole},
        {[](CountingDotrel &d) { d.SetLCDColumns(20); }, kWhole},
        {[](CountingDotrel &d) { d.SetCellSize(3); d.SetCellGap(2); }, kWhole},
        {[](CountingDotrel &d) { d.Padding()->SetLeft(2); d.Padding()->SetTop(1); }, kWhole},
        {[](CountingDotrel &d) { d.SetLCDRows(1); }, kWhole},
    };
    QTest::newRow("glyph image replaced") << QList<Step>{
        {[](CountingDotrel &d) { d.SetFontImage('A', 1, 2, 4, 8, 16, false); }, kWhole},
        {[](CountingDotrel &d) { d.SetFontImage('A', 1, 2, 4, 8, 16, true); }, QRect(0, 0, 24, 33)},
        {nothing, kWhole},
    };
}

void tst_DotrelFrame::paintsMatchDirectDrawing()
{
    QFETCH(QList<Step>, steps);

    auto d = makeDisplay(16, 2, {"AbAbAbAbAbAbAbAb", "bAbAbAbAbAbAbAbA"});
    for (int i = 0; i < steps.size(); ++i) {
        steps[i].change(*d);
        const QRect exposed = steps[i].exposed.isEmpty() ? d->rect() : steps[i].exposed;
        const QImage painted = d->grab(exposed).toImage();
        const QImage direct = d->Bitmap().copy(exposed);
        const QString diff = firstDifference(painted, direct);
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
    d->findChild<QTimer *>()->stop();
    d->SetLCDColumns(255);
    d->SetLCDRows(255);
    d->SetCellSize(255);
    d->SetCellGap(255);
    d->APrint(0, "A"); // 7E 11 11 11 7E: column 0 unlit in row 0, lit in row 1
    area.setWidget(d);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));

    QVERIFY2(d->Bitmap().isNull(), "a picture of this size cannot be allocated");

    // Cell (0, 0) starts at one pitch (510); its first dot column at 510 + 255.
    const int dotLeft = 510 + 255;
    area.horizontalScrollBar()->setValue(dotLeft - 100);
    area.verticalScrollBar()->setValue(dotLeft - 100);
    const QPoint origin(dotLeft - 100, dotLeft - 100);
    // Tall enough to reach the second dot row; the viewport itself shows the top of it.
    const QImage shown = d->grab(QRect(origin, QSize(400, 700))).toImage();
    const auto at = [&](int x, int y) { return shown.pixel(QPoint(x, y) - origin); };
    QCOMPARE(at(dotLeft - 10, dotLeft - 10), kStandardPanel);           // gap before the first dot
    QCOMPARE(at(dotLeft + 10, dotLeft + 10), kStandardBack);            // row 0: unlit
    QCOMPARE(at(dotLeft + 10, dotLeft + 510 + 10), kStandardFore);      // row 1: lit
    QCOMPARE(at(dotLeft + 255 + 10, dotLeft + 10), kStandardPanel);     // gap between columns
}

QTEST_MAIN(tst_DotrelFrame)
#include "tst_dotrel_frame.moc"
