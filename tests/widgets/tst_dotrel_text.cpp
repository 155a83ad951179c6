// SPDX-License-Identifier: MIT
// The character buffer: writing, reading back, clearing, moving rows, resizing the grid, and the
// cursor position's limits.
#include "dotreltestutil.h"

#include <QtTest/QtTest>

using namespace uDotrel;
using namespace dotreltest;

// Runs a display's character grid through writes, row moves, resizes and cursor limits, and
// compares the whole grid each time. The larger tests are table driven: a data slot stores a
// deferred Operation next to the grid it should leave, and the matching test slot builds a fresh
// display, runs the operation and compares the outcome. The repaint count kept by CountingDotrel
// is checked along with the cells. Expected grids show blank cells as dots. Declaring Operation as
// a metatype lets it travel through the test tables as a column.
Q_DECLARE_METATYPE(dotreltest::Operation)

namespace {

// Rows of \a columns cells, row i filled with the letter 'A' + i.
QList<QByteArray> lettered(int rows, int columns = 3)
{
    QList<QByteArray> grid;
    // Letters repeat every 26 rows, so row 26 is 'A' again. In tall grids, a shift by a multiple
    // of 26 rows would look the same as no shift.
    for (int y = 0; y < rows; ++y)
        grid.append(QByteArray(columns, char('A' + y % 26)));
    return grid;
}

} // namespace

// Qt Test runs the private slots as tests, apart from names ending in _data: those fill the table
// for the slot of the same name, which then runs once per table row.
class tst_DotrelText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newDisplayIsBlank();
    void writing_data();
    void writing();
    void charAtOutsideGridIsZero();
    void largestGridReachesItsLastCell();
    void rowOperations_data();
    void rowOperations();
    void resizingGridKeepsOverlap();
    void cursorPositionLimits();
};

void tst_DotrelText::newDisplayIsBlank()
{
    // Built directly, not through makeDisplay, so the default size of 16 x 2 shows. MaxX and MaxY
    // are last indexes, hence 15 and 1.
    TDotrel d;
    QCOMPARE(gridOf(d), QList<QByteArray>({"................", "................"}));
    QCOMPARE(d.CursorPos()->MaxX(), quint8(15));
    QCOMPARE(d.CursorPos()->MaxY(), quint8(1));
}

// Every write requests one repaint, whether or not it stored anything.
void tst_DotrelText::writing_data()
{
    // QFETCH looks columns up by name and type, so both must match what writing() fetches.
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QList<QByteArray>>("after");

    // The inner lambda copies address and s, because it runs only after this function has
    // returned.
    const auto aprint = [](quint16 address, QByteArray s) {
        return Operation([=](CountingDotrel &d) { d.APrint(address, s); });
    };
    const auto lprint = [](quint8 x, quint8 y, QByteArray s) {
        return Operation([=](CountingDotrel &d) { d.LPrint(x, y, s); });
    };

    // On a 4 x 3 display filled with 'x'.
    QTest::newRow("fills a row") << aprint(0, "ABCD") << QList<QByteArray>{"ABCD", "xxxx", "xxxx"};
    // An address counts cells row by row: 2 is column 2 of row 0, so "AB" ends that row and "CDEF"
    // fills row 1.
    QTest::newRow("runs into next row")
        << aprint(2, "ABCDEF") << QList<QByteArray>{"xxAB", "CDEF", "xxxx"};
    // Address 10 is 2 * 4 + 2, which leaves two cells; "CDE" is dropped.
    QTest::newRow("stops at the last cell")
        << aprint(10, "ABCDE") << QList<QByteArray>{"xxxx", "xxxx", "xxAB"};
    QTest::newRow("address at the end stores nothing")
        << aprint(12, "A") << QList<QByteArray>{"xxxx", "xxxx", "xxxx"};
    // In 16 bits 65535 + 1 is 0, so a wrapping address would put "BC" into the first two cells.
    QTest::newRow("address that would wrap stores nothing")
        << aprint(65535, "ABC") << QList<QByteArray>{"xxxx", "xxxx", "xxxx"};
    QTest::newRow("empty string stores nothing")
        << aprint(0, "") << QList<QByteArray>{"xxxx", "xxxx", "xxxx"};
    QTest::newRow("line breaks are stored like other codes")
        << aprint(4, "A\r\nB") << QList<QByteArray>{"xxxx", "A\r\nB", "xxxx"};
    // Unlike APrint, LPrint stays in its row: from column 1 three cells remain, and "DEF" does not
    // run on into row 2.
    QTest::newRow("row print is cut at the row's end")
        << lprint(1, 1, "ABCDEF") << QList<QByteArray>{"xxxx", "xABC", "xxxx"};
    QTest::newRow("row print into the last row")
        << lprint(0, 2, "AB") << QList<QByteArray>{"xxxx", "xxxx", "ABxx"};
    // The column needs its own check, since 0 * 4 + 4 is a valid address, the first cell of row 1.
    QTest::newRow("row print past the last column stores nothing")
        << lprint(4, 0, "AB") << QList<QByteArray>{"xxxx", "xxxx", "xxxx"};
    QTest::newRow("row print below the last row stores nothing")
        << lprint(0, 3, "AB") << QList<QByteArray>{"xxxx", "xxxx", "xxxx"};
    QTest::newRow("clear one row")
        << Operation([](CountingDotrel &d) { d.ClearLine(1); })
        << QList<QByteArray>{"xxxx", "....", "xxxx"};
    QTest::newRow("clear a row below the grid")
        << Operation([](CountingDotrel &d) { d.ClearLine(3); })
        << QList<QByteArray>{"xxxx", "xxxx", "xxxx"};
    QTest::newRow("clear the screen")
        << Operation([](CountingDotrel &d) { d.ClearScreen(); })
        << QList<QByteArray>{"....", "....", "...."};
}

void tst_DotrelText::writing()
{
    QFETCH(Operation, operation);
    QFETCH(QList<QByteArray>, after);

    // The 'x' fill makes untouched cells differ from cleared ones.
    auto d = makeDisplay(4, 3, {"xxxx", "xxxx", "xxxx"});
    operation(*d);
    QCOMPARE(gridOf(*d), after);
    // Expecting exactly 1 relies on makeDisplay handing over a display whose count is still 0.
    QCOMPARE(d->invalidations, 1);
}

void tst_DotrelText::charAtOutsideGridIsZero()
{
    auto d = makeDisplay(4, 3, {"xxxx", "xxxx", "xxxx"});
    QCOMPARE(d->CharAt(3, 2), quint8('x'));
    // Column 4 of row 0 would be address 4, an 'x' in row 1, if only the address were checked.
    QCOMPARE(d->CharAt(4, 0), quint8(0));
    QCOMPARE(d->CharAt(0, 3), quint8(0));
    QCOMPARE(d->CharAt(255, 255), quint8(0));

    // Codes above 0x7F come back unsigned.
    d->APrint(0, "\xB1");
    QCOMPARE(d->CharAt(0, 0), quint8(0xB1));
}

// 255 x 255 cells: the last address, 65024, needs all 16 bits.
void tst_DotrelText::largestGridReachesItsLastCell()
{
    auto d = makeDisplay(255, 255);
    d->LPrint(254, 254, "AB");
    QCOMPARE(d->CharAt(254, 254), quint8('A'));
    QCOMPARE(d->CharAt(0, 0), quint8(0));

    // 65023 is 254 * 255 + 253, the last cell but one. "Z" falls off the end, and the blank first
    // cell shows that it did not wrap.
    d->APrint(65023, "XYZ");
    QCOMPARE(d->CharAt(253, 254), quint8('X'));
    QCOMPARE(d->CharAt(254, 254), quint8('Y'));
    QCOMPARE(d->CharAt(0, 0), quint8(0));
}

void tst_DotrelText::rowOperations_data()
{
    QTest::addColumn<QList<QByteArray>>("before");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QList<QByteArray>>("after");
    QTest::addColumn<bool>("repaints");

    const auto op = [](void (TDotrel::*f)(quint8), quint8 n) {
        return Operation([=](CountingDotrel &d) { (d.*f)(n); });
    };
    const auto op2 = [](void (TDotrel::*f)(quint8, quint8), quint8 y, quint8 n) {
        return Operation([=](CountingDotrel &d) { (d.*f)(y, n); });
    };
    const auto up = [&](quint8 n) { return op(&TDotrel::ScrollUp, n); };
    const auto down = [&](quint8 n) { return op(&TDotrel::ScrollDown, n); };
    const auto del = [&](quint8 y, quint8 n) { return op2(&TDotrel::DeleteLine, y, n); };
    const auto ins = [&](quint8 y, quint8 n) { return op2(&TDotrel::InsertLine, y, n); };

    using Rows = QList<QByteArray>;
    const Rows two = lettered(2);
    const Rows five = lettered(5);
    const Rows blank2{"...", "..."};

    QTest::newRow("2 rows: scroll up 1") << two << up(1) << Rows{"BBB", "..."} << true;
    QTest::newRow("2 rows: scroll down 1") << two << down(1) << Rows{"...", "AAA"} << true;
    QTest::newRow("2 rows: delete row 0") << two << del(0, 1) << Rows{"BBB", "..."} << true;
    QTest::newRow("2 rows: delete row 1") << two << del(1, 1) << Rows{"AAA", "..."} << true;
    QTest::newRow("2 rows: insert at row 1") << two << ins(1, 1) << Rows{"AAA", "..."} << true;
    QTest::newRow("2 rows: insert at row 0") << two << ins(0, 1) << Rows{"...", "AAA"} << true;
    QTest::newRow("scroll up by all rows") << two << up(2) << blank2 << true;
    QTest::newRow("scroll down by all rows") << two << down(2) << blank2 << true;
    QTest::newRow("delete all rows") << two << del(0, 2) << blank2 << true;
    QTest::newRow("insert all rows") << two << ins(0, 2) << blank2 << true;

    QTest::newRow("5 rows: scroll up 1")
        << five << up(1) << Rows{"BBB", "CCC", "DDD", "EEE", "..."} << true;
    QTest::newRow("5 rows: scroll up 2")
        << five << up(2) << Rows{"CCC", "DDD", "EEE", "...", "..."} << true;
    QTest::newRow("5 rows: scroll down 2")
        << five << down(2) << Rows{"...", "...", "AAA", "BBB", "CCC"} << true;
    QTest::newRow("5 rows: delete 2 at row 1")
        << five << del(1, 2) << Rows{"AAA", "DDD", "EEE", "...", "..."} << true;
    QTest::newRow("5 rows: insert 2 at row 1")
        << five << ins(1, 2) << Rows{"AAA", "...", "...", "BBB", "CCC"} << true;
    // The count 4 is within the five rows, so the call is accepted, but only rows 3 and 4 are left
    // to delete. A count above the total number of rows is refused instead, as the last cases
    // show.
    QTest::newRow("5 rows: delete past the end")
        << five << del(3, 4) << Rows{"AAA", "BBB", "CCC", "...", "..."} << true;
    QTest::newRow("5 rows: insert past the end")
        << five << ins(3, 4) << Rows{"AAA", "BBB", "CCC", "...", "..."} << true;
    QTest::newRow("5 rows: insert at the last row")
        << five << ins(4, 1) << Rows{"AAA", "BBB", "CCC", "DDD", "..."} << true;

    // Row numbers near 255 must not wrap round to the top.
    Rows full = lettered(255, 1);
    // The copy shares its data with full until the first write through deleted[y], which detaches
    // it, so full keeps its letters.
    Rows deleted = full;
    for (int y = 250; y < 255; ++y)
        deleted[y] = ".";
    // 250 + 10 is 260, which is 4 in 8 bits; a wrapped sum would point near the top.
    QTest::newRow("255 rows: delete near the end") << full << del(250, 10) << deleted << true;
    // Rows 200 to 204 move down to 250 to 254, and the old rows from 205 on fall off the end.
    Rows inserted = full;
    for (int y = 200; y < 255; ++y)
        inserted[y] = y < 250 ? "." : full.at(y - 50);
    QTest::newRow("255 rows: insert near the end") << full << ins(200, 50) << inserted << true;

    // From here on the calls are refused: the grid stays as it was and, unlike a write that stores
    // nothing, no repaint is requested.
    QTest::newRow("scroll up 0 does nothing") << two << up(0) << two << false;
    QTest::newRow("scroll down 0 does nothing") << two << down(0) << two << false;
    QTest::newRow("scroll up by more than the rows") << two << up(3) << two << false;
    QTest::newRow("scroll down by more than the rows") << two << down(3) << two << false;
    QTest::newRow("delete 0 rows") << two << del(0, 0) << two << false;
    QTest::newRow("insert 0 rows") << two << ins(0, 0) << two << false;
    QTest::newRow("delete more rows than exist") << two << del(0, 3) << two << false;
    QTest::newRow("insert more rows than exist") << two << ins(0, 3) << two << false;
    QTest::newRow("delete below the last row") << two << del(2, 1) << two << false;
    QTest::newRow("insert below the last row") << two << ins(2, 1) << two << false;
}

void tst_DotrelText::rowOperations()
{
    QFETCH(QList<QByteArray>, before);
    QFETCH(Operation, operation);
    QFETCH(QList<QByteArray>, after);
    QFETCH(bool, repaints);

    // The grid size comes from the starting rows, so a table entry needs at least one row, and
    // rows of equal length.
    auto d = makeDisplay(int(before.first().size()), int(before.size()), before);
    // Confirms the starting grid first, so a later mismatch points to the operation.
    QCOMPARE(gridOf(*d), before);
    operation(*d);
    QCOMPARE(gridOf(*d), after);
    QCOMPARE(d->invalidations, repaints ? 1 : 0);
}

void tst_DotrelText::resizingGridKeepsOverlap()
{
    auto d = makeDisplay(4, 2, {"ABCD", "EFGH"});

    d->SetLCDColumns(6);
    QCOMPARE(gridOf(*d), QList<QByteArray>({"ABCD..", "EFGH.."}));

    // What a shrink cuts off is gone, not hidden.
    d->SetLCDRows(1);
    d->SetLCDColumns(2);
    QCOMPARE(gridOf(*d), QList<QByteArray>({"AB"}));
    d->SetLCDRows(2);
    d->SetLCDColumns(4);
    QCOMPARE(gridOf(*d), QList<QByteArray>({"AB..", "...."}));

    // Zero columns are taken as one, so the first column survives.
    d->SetLCDColumns(0);
    QCOMPARE(d->LCDColumns(), quint8(1));
    QCOMPARE(gridOf(*d), QList<QByteArray>({"A", "."}));
}

void tst_DotrelText::cursorPositionLimits()
{
    auto d = makeDisplay(16, 2);
    TLCDCursorPos *pos = d->CursorPos();

    // 20 is past MaxX 15 and X then reads 0, not 15: SetX does not clamp to the edge, whereas
    // shrinking the grid does.
    pos->SetX(20);
    QCOMPARE(pos->X(), quint8(0));
    pos->SetX(15);
    QCOMPARE(pos->X(), quint8(15));
    pos->SetY(1);

    // Shrinking the grid pulls the cursor inside it.
    d->SetLCDColumns(10);
    QCOMPARE(pos->MaxX(), quint8(9));
    QCOMPARE(pos->X(), quint8(9));
    d->SetLCDRows(1);
    QCOMPARE(pos->Y(), quint8(0));
    d->SetLCDColumns(0);
    QCOMPARE(pos->X(), quint8(0));

    // Growing it back leaves the cursor where it is.
    d->SetLCDColumns(16);
    QCOMPARE(pos->MaxX(), quint8(15));
    QCOMPARE(pos->X(), quint8(0));

    // Moving the cursor is no repaint request of its own.
    d->invalidations = 0;
    pos->SetX(5);
    QCOMPARE(d->invalidations, 0);

    // A foreign position is copied, within the display's limits.
    TLCDCursorPos other;
    // The limits are raised first so that 7 and 3 are in range for this position.
    other.SetMaxX(255);
    other.SetMaxY(255);
    other.SetX(7);
    other.SetY(3);
    d->SetCursorPos(&other);
    // Reading through the pointer fetched at the start shows that the display still uses the same
    // position object. The grid has one row by now, so the 3 does not get through and Y stays 0.
    QCOMPARE(pos->X(), quint8(7));
    QCOMPARE(pos->Y(), quint8(0));
}

// Supplies main() for this test class. The moc output is included below because the Q_OBJECT class
// is defined in a source file, not a header.
QTEST_MAIN(tst_DotrelText)
#include "tst_dotrel_text.moc"
