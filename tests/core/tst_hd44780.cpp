// SPDX-License-Identifier: MIT
// The HD44780 model against the controller's documented behaviour: the address counter, the
// module's row layout, display shift, CGRAM glyphs, reads, busy timing, the 4-bit bus and the
// cursor, all observed through the register reads and the display it drives.
#include "dotreltestutil.h"
#include "uHD44780.h"

#include <QtTest/QtTest>

using namespace uDotrel;
using namespace dotreltest;

namespace {

// A program is a list of register writes; data writes carry kData.
constexpr int kData = 0x100;
using Program = QList<int>;

// The cast keeps the low eight bits, so a signed char cannot bring sign bits in: D(char(0xE5)) is
// 0x1E5, not a negative number.
constexpr int D(char c)
{
    return kData | quint8(c);
}

// Stops at the terminating zero, so character code 0 cannot be written this way; programs that
// need it use D(0x00) or a bare kData.
Program text(const char *s)
{
    Program p;
    for (; *s; ++s)
        p.append(D(*s));
    return p;
}

// Bit 8 picks the register and the cast then drops it: 0x141 becomes WriteData(0x41), while 0x80
// becomes WriteInstruction(0x80). Steps go in as whole bytes past the pins, so a program works the
// same after 0x28 has put the bus on 4 bits.
void run(THD44780 &lcd, const Program &program)
{
    for (int step : program) {
        if (step & kData)
            lcd.WriteData(quint8(step));
        else
            lcd.WriteInstruction(quint8(step));
    }
}

// Bit 7 of the register is the busy flag, so it is masked off to leave the seven address bits.
quint8 addressOf(const THD44780 &lcd)
{
    return lcd.ReadBusyFlagAndAddress() & 0x7F;
}

// The grid as text, code 0 as '.'.
QList<QByteArray> rowsOf(const TDotrel &d)
{
    return gridOf(d);
}

// Two 40-character lines, every position distinct, on a module of the given size with the display
// on, two lines and the cursor off.
struct Module
{
    // Declared before the controller because members are destroyed in reverse order: the
    // controller is given a raw pointer to this display, which therefore outlives it. Both live on
    // the heap, so moving a Module leaves that pointer valid.
    std::unique_ptr<CountingDotrel> display;
    std::unique_ptr<THD44780> lcd;
};

Module makeModule(int columns, int rows)
{
    Module m{makeDisplay(columns, rows), nullptr};
    m.lcd = std::make_unique<THD44780>(m.display.get());
    // 0x38 selects 8 bits, two lines and the 5 x 8 font, 0x0C turns the display on without a
    // cursor, and 0x06 makes the address count up without shifting the display. Tests that change
    // one of these send their own instruction afterwards.
    run(*m.lcd, {0x38, 0x0C, 0x06});
    return m;
}

const char kLine0[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";
const char kLine1[] = "efghijklmnopqrstuvwxyz!#$%&()*+,-./:;<=>";

// Relies on the counting-up entry mode from makeModule(): the forty writes per line fill 0x00-0x27
// and 0x40-0x67. The last 0x80 puts the address back to 0, so the program under test starts from a
// known place.
void fillBothLines(THD44780 &lcd)
{
    run(lcd, Program{0x80} + text(kLine0) + Program{0xC0} + text(kLine1) + Program{0x80});
}

// A pin cycle: set the lines with E high, then drop E.
void strobe(THD44780 &lcd, bool rs, quint8 d)
{
    // The arguments are RS, R/W, E and the data lines. The write takes effect at the drop of E, so
    // the same data has to be on the lines in the second call.
    lcd.SetPins(rs, false, true, d);
    lcd.SetPins(rs, false, false, d);
}

// Sends the high nibble first, both on D7-D4: 'H' is 0x48 and goes out as 0x40, then 0x80. The bus
// must already be on 4 bits and between bytes, or the nibbles pair up wrongly.
void writeByte4(THD44780 &lcd, bool rs, quint8 value)
{
    strobe(lcd, rs, value & 0xF0);
    strobe(lcd, rs, quint8(value << 4));
}

// A 40 x 4 module: two controllers, each with two lines, the upper one driving rows 0 and 1 of
// the glass and the lower one rows 2 and 3.
struct TwoControllers
{
    // Comes before the controllers because both take its address when they are constructed, and
    // because it must still exist when they are destroyed.
    DotMatrixModel model;
    THD44780 upper{&model};
    THD44780 lower{&model};

    TwoControllers()
    {
        // The size is given once, through the upper controller, as that controller's own two rows;
        // twoControllers() checks that the model then has four.
        upper.SetPart(THD44780::UpperHalf);
        lower.SetPart(THD44780::LowerHalf);
        upper.SetSize(40, 2);
        // The controllers keep separate registers, so both need the start-up instructions.
        for (THD44780 *chip : {&upper, &lower})
            run(*chip, {0x38, 0x0C, 0x06});
    }

    QList<QByteArray> rows() const
    {
        QList<QByteArray> all;
        // Reads the codes straight from the shared model, without a display in between.
        for (int y = 0; y < model.rows(); ++y) {
            QByteArray row;
            for (int x = 0; x < model.columns(); ++x)
                row.append(char(model.codeAt(x, y)));
            all.append(row);
        }
        return all;
    }
};

// Four rows of 40 cells, each padded with blanks.
QList<QByteArray> glass(const QList<QByteArray> &text)
{
    QList<QByteArray> rows;
    // value() gives an empty array for a row past the end of the list, so glass({"keep"}) means
    // one row of text above three blank ones. The last argument also cuts longer text to 40.
    for (int y = 0; y < 4; ++y)
        rows.append(text.value(y).leftJustified(40, ' ', true));
    return rows;
}

} // namespace

// Lets the glyph type be a column of a test table and be fetched with QFETCH.
Q_DECLARE_METATYPE(uDotrel::TTallGlyphImage)

class tst_HD44780 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs a slot once for every row made by the slot of the same name ending in _data, so
    // the two names of a pair have to be changed together.
    void addressCounter_data();
    void addressCounter();
    void rowLayout_data();
    void rowLayout();
    void displayContents_data();
    void displayContents();
    void cgramPatternsBecomeGlyphsAndMirrors();
    void tallFontSharesAPatternBetweenTwoCodes();
    void reads_data();
    void reads();
    void busyTime_data();
    void busyTime();
    void writesWhileBusyAreLost();
    void fourBitInitialisation_data();
    void fourBitInitialisation();
    void busReads();
    void writeLatchesOnFallingEdge();
    void cursorMode_data();
    void cursorMode();
    void cursorFollowsAddress_data();
    void cursorFollowsAddress();
    void steadyCursorUnderlinesTheCharacter();
    void fullCellsShowEveryPatternRow_data();
    void fullCellsShowEveryPatternRow();
    void chipCursor_data();
    void chipCursor();
    void chipCursorDrawnUnderTheCharacter();
    void romChoiceReachesTheDisplay();
    void twoControllers_data();
    void twoControllers();
    void twoControllersShowTheirOwnCgram();
    void twoControllersShowTheirOwnCursor_data();
    void twoControllersShowTheirOwnCursor();
};

void tst_HD44780::addressCounter_data()
{
    QTest::addColumn<Program>("program");
    QTest::addColumn<int>("address");

    QTest::newRow("two lines: 0x27 runs on to 0x40") << Program{0x38, 0xA7, D('x')} << 0x40;
    QTest::newRow("two lines: 0x67 wraps to 0x00") << Program{0x38, 0xE7, D('x')} << 0x00;
    // 0x04 makes the counter count down after a write; rows that do not set an entry mode depend
    // on counting up being the power-on state.
    QTest::newRow("decrementing: 0x40 back to 0x27") << Program{0x38, 0x04, 0xC0, D('x')} << 0x27;
    QTest::newRow("decrementing: 0x00 back to 0x67") << Program{0x38, 0x04, 0x80, D('x')} << 0x67;
    // 0x30 selects one line, whose 80 positions run without a gap from 0x00 to 0x4F.
    QTest::newRow("one line: 0x4F wraps to 0x00") << Program{0x30, 0xCF, D('x')} << 0x00;
    QTest::newRow("cursor shift right skips the gap") << Program{0x38, 0xA7, 0x14} << 0x40;
    QTest::newRow("cursor shift left from 0x00") << Program{0x38, 0x80, 0x10} << 0x67;
    QTest::newRow("display shift leaves the counter") << Program{0x38, 0x85, 0x18, 0x1C, 0x18} << 0x05;
    // 0x7F is the CGRAM address instruction 0x40 with address 63, the last byte, so one write
    // brings the counter round to 0.
    QTest::newRow("CGRAM wraps at 64") << Program{0x38, 0x7F, D('x')} << 0x00;
    QTest::newRow("return home") << Program{0x38, 0xCA, 0x02} << 0x00;
    // The counter is set to count down before the clear. Clearing sets the address to 0 and
    // counting to up, so the write ends at 0x01; still counting down, it would end at 0x67.
    QTest::newRow("clear display forces increment") << Program{0x38, 0x04, 0x8A, 0x01, D('x')} << 0x01;
}

void tst_HD44780::addressCounter()
{
    QFETCH(Program, program);
    QFETCH(int, address);

    // No display is attached: the counter belongs to the controller alone.
    THD44780 lcd;
    run(lcd, program);
    // The whole register is compared, so the busy flag has to be clear too; timing is not being
    // simulated here.
    QCOMPARE(lcd.ReadBusyFlagAndAddress(), quint8(address));
}

// Where one character written at an address shows; every other cell stays blank.
void tst_HD44780::rowLayout_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("address");
    QTest::addColumn<QPoint>("cell"); // (-1, -1): nowhere

    QTest::newRow("20x4: second line at 0x40") << QSize(20, 4) << 0x40 << QPoint(0, 1);
    QTest::newRow("20x4: third row at 0x14") << QSize(20, 4) << 0x14 << QPoint(0, 2);
    QTest::newRow("20x4: fourth row at 0x54") << QSize(20, 4) << 0x54 << QPoint(0, 3);
    QTest::newRow("20x4: last cell at 0x67") << QSize(20, 4) << 0x67 << QPoint(19, 3);
    QTest::newRow("16x4: third row at 0x10") << QSize(16, 4) << 0x10 << QPoint(0, 2);
    QTest::newRow("16x4: fourth row at 0x50") << QSize(16, 4) << 0x50 << QPoint(0, 3);
    // Two rows of 16 show positions 0x00-0x1F of a line, so 0x20 has no cell although DDRAM holds
    // it.
    QTest::newRow("16x4: 0x20 is beyond the rows") << QSize(16, 4) << 0x20 << QPoint(-1, -1);
    QTest::newRow("16x2: 0x10 is off screen") << QSize(16, 2) << 0x10 << QPoint(-1, -1);
}

void tst_HD44780::rowLayout()
{
    QFETCH(QSize, size);
    QFETCH(int, address);
    QFETCH(QPoint, cell);

    Module m = makeModule(size.width(), size.height());
    run(*m.lcd, {0x80 | address, D('@')});

    QList<QByteArray> expected(size.height(), QByteArray(size.width(), ' '));
    // A negative column leaves the grid blank, which is how the rows for unseen addresses check
    // that nothing appears anywhere.
    if (cell.x() >= 0)
        expected[cell.y()][cell.x()] = '@';
    QCOMPARE(rowsOf(*m.display), expected);
}

// An 8 x 4 module over two distinct 40-character lines: rows 0 and 2 show line 0, rows 1 and 3
// line 1, each pair continuing where the row above stopped.
void tst_HD44780::displayContents_data()
{
    QTest::addColumn<Program>("program");
    QTest::addColumn<QList<QByteArray>>("rows");

    const QList<QByteArray> unshifted{"01234567", "efghijkl", "89ABCDEF", "mnopqrst"};
    QTest::newRow("unshifted") << Program{} << unshifted;
    QTest::newRow("shift left: both lines move together")
        << Program{0x18} << QList<QByteArray>{"12345678", "fghijklm", "9ABCDEFG", "nopqrstu"};
    // The window now starts at position 39 of each line, so the last characters, 'd' and '>', come
    // in at the left. Rows 2 and 3 start at position 7.
    QTest::newRow("shift right wraps position 39 in")
        << Program{0x1C} << QList<QByteArray>{"d0123456", ">efghijk", "789ABCDE", "lmnopqrs"};
    // Forty copies of the shift-left instruction, one for each position of a line.
    QTest::newRow("forty shifts come full circle") << Program(40, 0x18) << unshifted;
    QTest::newRow("return home undoes the shift") << Program{0x18, 0x18, 0x02} << unshifted;
    QTest::newRow("cursor shift leaves the display") << Program{0x14, 0x14} << unshifted;
    // 0x07 counts up and shifts on a write. The '*' goes to position 1, and then the display moves
    // left by one, which brings position 1 to the first column.
    QTest::newRow("shift on write with increment moves left")
        << Program{0x07, 0x81, D('*')}
        << QList<QByteArray>{"*2345678", "fghijklm", "9ABCDEFG", "nopqrstu"};
    // 0x05 counts down and shifts on a write. The '*' again replaces position 1, but the display
    // moves right, so it shows in column 2 behind positions 39 and 0.
    QTest::newRow("shift on write with decrement moves right")
        << Program{0x05, 0x81, D('*')}
        << QList<QByteArray>{"d0*23456", ">efghijk", "789ABCDE", "lmnopqrs"};
    QTest::newRow("clear display blanks and unshifts")
        << Program{0x18, 0x01} << QList<QByteArray>(4, "        ");
    QTest::newRow("display off blanks every cell")
        << Program{0x08} << QList<QByteArray>(4, "        ");
    QTest::newRow("display on again shows what DDRAM kept") << Program{0x08, 0x0C} << unshifted;
    // 0x30 comes after both lines were filled, so the second line's text exists and must simply
    // not be shown.
    QTest::newRow("one line leaves the second line dark")
        << Program{0x30}
        << QList<QByteArray>{"01234567", "        ", "89ABCDEF", "        "};
}

void tst_HD44780::displayContents()
{
    QFETCH(Program, program);
    QFETCH(QList<QByteArray>, rows);

    Module m = makeModule(8, 4);
    // Both lines are written before the program, so the expected rows show what the program does
    // to existing contents.
    fillBothLines(*m.lcd);
    run(*m.lcd, program);
    QCOMPARE(rowsOf(*m.display), rows);
}

// Pattern rows are bits 4-0 left to right; the eighth row has no dots on the display. Codes 8-15
// show the same patterns as 0-7, and a pattern changed later changes the cells showing it.
void tst_HD44780::cgramPatternsBecomeGlyphsAndMirrors()
{
    Module m = makeModule(4, 1);
    // 0x50 sets CGRAM address 16, which is 8 x 2 and so the first row of code 2. After the eight
    // rows, 0x80 returns to DDRAM; without it the codes 0x02 and 0x0A would go on into the next
    // pattern.
    run(*m.lcd, {0x50, D(0x1F), D(0x11), D(0x0A), D(0x04), D(0x0A), D(0x11), D(0x1F), D(0x15),
                 0x80, D(0x02), D(0x0A)});
    QCOMPARE(m.display->CharAt(0, 0), quint8(0x02));
    QCOMPARE(m.display->CharAt(1, 0), quint8(0x0A));

    Reference expected;
    expected.text = {QByteArray("\x02\x0A  ", 4)};
    // Two hex digits stand for a column, from left to right, with bit 0 as the top row. The
    // leftmost dot is set in rows 0, 1, 5 and 6, giving 0x63. The eighth row, 0x15, would add bit
    // 7 to three columns and must not appear.
    expected.glyphs = {{0x02, pattern("6355495563")}, {0x0A, pattern("6355495563")}};
    QString difference = firstDifference(m.display->Bitmap(), expected.image());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // Blanks the top row of the pattern without touching DDRAM. Bit 0 goes from every column, so
    // 0x63 becomes 0x62 and 0x55 becomes 0x54, in both cells.
    run(*m.lcd, {0x50, D(0x00)});
    expected.glyphs = {{0x02, pattern("6254485462")}, {0x0A, pattern("6254485462")}};
    difference = firstDifference(m.display->Bitmap(), expected.image());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// With one line and the 5 x 10 font, pattern n sits at CGRAM 16n and serves codes 2n and 2n + 1.
void tst_HD44780::tallFontSharesAPatternBetweenTwoCodes()
{
    Module m = makeModule(4, 1);
    // 0x34 selects one line and the 5 x 10 font. 0x50 is CGRAM address 16, so this is pattern 1,
    // for codes 2 and 3. Six rows of the leftmost dot and one full row give 0x7F in the first
    // column and 0x40 in the others.
    run(*m.lcd, {0x34, 0x50, D(0x10), D(0x10), D(0x10), D(0x10), D(0x10), D(0x10), D(0x1F),
                 0x80, D(0x02), D(0x03), D(0x00)});

    Reference expected;
    // The length is given because code 0 in the text would otherwise end the array early.
    expected.text = {QByteArray("\x02\x03\x00 ", 4)};
    expected.glyphs = {{0x02, pattern("7F40404040")}, {0x03, pattern("7F40404040")}};
    const QString difference = firstDifference(m.display->Bitmap(), expected.image());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void tst_HD44780::reads_data()
{
    QTest::addColumn<Program>("program");
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<int>("address");

    QTest::newRow("after an address set, in order")
        << (text("AB") + Program{0x80}) << QByteArray("AB ") << 0x03;
    QTest::newRow("decrementing reads backwards")
        << (text("AB") + Program{0x04, 0x81}) << QByteArray("BA") << 0x67;
    QTest::newRow("first read after a write is the old register")
        << (Program{0x80} + text("A")) << QByteArray("  ") << 0x03;
    // Two writes leave the counter at 2. The shift takes it back to 1 and fetches 'B' from there,
    // so no address instruction is needed before the read.
    QTest::newRow("cursor shift reloads the register")
        << (Program{0x80} + text("AB") + Program{0x10}) << QByteArray("B") << 0x02;
    // The first read gives the blank at 0x27 and steps the counter to 0x40, where the second finds
    // 'Q'.
    QTest::newRow("second line after the gap")
        << Program{0xC0, D('Q'), 0xA7} << QByteArray(" Q") << 0x41;
    // The top three bits of 0xE5 are not dots of the pattern, yet they are stored and read back.
    QTest::newRow("CGRAM keeps all eight bits")
        << Program{0x48, D(char(0xE5)), 0x48} << QByteArray("\xE5") << 0x09;
}

void tst_HD44780::reads()
{
    QFETCH(Program, program);
    QFETCH(QByteArray, read);
    QFETCH(int, address);

    Module m = makeModule(8, 2);
    run(*m.lcd, program);
    QByteArray got;
    // The expected text sets the number of reads, and each read moves the counter that is checked
    // afterwards.
    for (int i = 0; i < read.size(); ++i)
        got.append(char(m.lcd->ReadData()));
    QCOMPARE(got, read);
    QCOMPARE(int(addressOf(*m.lcd)), address);
}

void tst_HD44780::busyTime_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<qint64>("nanoseconds");

    QTest::newRow("clear display") << 0x01 << qint64(1520000);
    QTest::newRow("return home") << 0x02 << qint64(1520000);
    // The highest set bit decides the instruction, so the low bit of 0x03 does not turn it into a
    // clear.
    QTest::newRow("return home, low bit set") << 0x03 << qint64(1520000);
    QTest::newRow("entry mode set") << 0x06 << qint64(37000);
    QTest::newRow("set DDRAM address") << 0x80 << qint64(37000);
    QTest::newRow("data write") << D('x') << qint64(37000);
}

void tst_HD44780::busyTime()
{
    QFETCH(int, step);
    QFETCH(qint64, nanoseconds);

    qint64 now = 1000;
    THD44780 lcd;
    // The clock is a variable captured by reference, so the test moves time by assigning to it and
    // never waits.
    lcd.SetClock([&now] { return now; });
    lcd.SetSimulateTiming(true);
    QVERIFY(!(lcd.ReadBusyFlagAndAddress() & 0x80));
    run(lcd, {step});
    // One nanosecond before the end the flag must still be set, and exactly at the end it must be
    // clear. For 37000 from a start of 1000, that is busy at 37999 and ready at 38000.
    now += nanoseconds - 1;
    QVERIFY(lcd.ReadBusyFlagAndAddress() & 0x80);
    now += 1;
    QVERIFY(!(lcd.ReadBusyFlagAndAddress() & 0x80));
}

void tst_HD44780::writesWhileBusyAreLost()
{
    qint64 now = 0;
    // The module is initialised before timing is switched on. The clock stands still, so with
    // timing on, the instructions after the first would be lost as well.
    Module m = makeModule(4, 1);
    m.lcd->SetClock([&now] { return now; });
    m.lcd->SetSimulateTiming(true);
    // The clear keeps the controller busy, so 'a' is lost. At the end of that time 'b' is taken
    // and 'c' is lost, and one instruction time later 'd' is taken. It lands right after 'b'
    // because a lost write does not move the address.
    run(*m.lcd, {0x01, D('a')});
    now += THD44780::ClearHomeTime;
    run(*m.lcd, {D('b'), D('c')});
    now += THD44780::InstructionTime;
    run(*m.lcd, {D('d')});
    QCOMPARE(rowsOf(*m.display), QList<QByteArray>{"bd  "});
}

// The datasheet's initialisation by instruction for 4 bits: three 0x3 nibbles, then 0x2, each a
// single strobe, then whole bytes in two nibbles. It has to work from any state the bus is in.
void tst_HD44780::fourBitInitialisation_data()
{
    QTest::addColumn<QList<quint8>>("before"); // nibbles strobed first

    QTest::newRow("from power-on") << QList<quint8>{};
    QTest::newRow("already on 4 bits") << QList<quint8>{0x20};
    // The hardest start: 0x80 is waiting for its low nibble, so the first 0x30 completes the byte
    // 0x83, an address instruction. The next two make 0x33, which selects 8 bits, and then a
    // single 0x20 selects 4.
    QTest::newRow("4 bits, half a byte in") << QList<quint8>{0x20, 0x80};
}

void tst_HD44780::fourBitInitialisation()
{
    QFETCH(QList<quint8>, before);

    // Built by hand because makeModule() would send 0x38 first, and the bus has to be in its
    // power-on state here.
    Module m{makeDisplay(8, 2), nullptr};
    m.lcd = std::make_unique<THD44780>(m.display.get());
    for (quint8 nibble : before)
        strobe(*m.lcd, false, nibble);

    for (quint8 nibble : {0x30, 0x30, 0x30, 0x20})
        strobe(*m.lcd, false, nibble);
    // 0x28 sets two lines on 4 bits. The clear removes whatever the earlier nibbles did, and 0xC2
    // moves to 0x42, so the text starts in column 2 of the second row and ends with the counter at
    // 0x44.
    for (quint8 instruction : {0x28, 0x0C, 0x06, 0x01, 0xC2})
        writeByte4(*m.lcd, false, instruction);
    writeByte4(*m.lcd, true, 'H');
    writeByte4(*m.lcd, true, 'i');

    QCOMPARE(rowsOf(*m.display), QList<QByteArray>({"        ", "  Hi    "}));
    QCOMPARE(m.lcd->ReadBusyFlagAndAddress(), quint8(0x44));
}

// On 4 bits the byte comes high nibble first on D7-D4; D3-D0 are not the controller's to drive.
void tst_HD44780::busReads()
{
    THD44780 lcd;
    run(lcd, {0x28, 0xC0, D('Z'), 0xC5});

    // The low half of the result is what the caller put on D3-D0, so 0x0F comes back under the
    // nibble 0x4 here, and 0x00 under the 0x5 below.
    QCOMPARE(lcd.SetPins(false, true, true, 0x0F), quint8(0x4F)); // BF 0, AC 0x45: 0100 then 0101
    lcd.SetPins(false, true, false, 0x0F);
    QCOMPARE(lcd.SetPins(false, true, true, 0x00), quint8(0x50));
    lcd.SetPins(false, true, false, 0x00);

    // Setting the address fetches 'Z' (0x5A), which comes out as 0x50 and then 0xA0. Two strobes
    // make one read, so the counter moves once, to 0x41.
    run(lcd, {0xC0});
    QCOMPARE(lcd.SetPins(true, true, true, 0x00), quint8('Z' & 0xF0));
    lcd.SetPins(true, true, false, 0x00);
    QCOMPARE(lcd.SetPins(true, true, true, 0x00), quint8('Z' << 4));
    lcd.SetPins(true, true, false, 0x00);
    QCOMPARE(lcd.ReadBusyFlagAndAddress(), quint8(0x41));

    // Back on 8 bits, one strobe gives the whole byte. The second call with E still high is no new
    // edge, so it must not read again or move the counter past 0x41.
    run(lcd, {0x38, 0xC0});
    QCOMPARE(lcd.SetPins(true, true, true, 0x00), quint8('Z'));
    QCOMPARE(lcd.SetPins(true, true, true, 0x00), quint8('Z')); // held while E stays high
    QCOMPARE(lcd.ReadBusyFlagAndAddress(), quint8(0x41));
}

void tst_HD44780::writeLatchesOnFallingEdge()
{
    Module m = makeModule(4, 1);
    // Data that changes while E is high has no effect; what counts is the value on the lines at
    // the drop, 'C', even though it differs from the one before.
    m.lcd->SetPins(true, false, true, 'A');
    m.lcd->SetPins(true, false, true, 'B');
    QCOMPARE(m.display->CharAt(0, 0), quint8(' '));
    m.lcd->SetPins(true, false, false, 'C');
    QCOMPARE(rowsOf(*m.display), QList<QByteArray>{"C   "});
    m.lcd->SetPins(true, false, false, 'D'); // no edge
    QCOMPARE(rowsOf(*m.display), QList<QByteArray>{"C   "});
}

void tst_HD44780::cursorMode_data()
{
    QTest::addColumn<int>("control");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<TLCDCursorType>("type");
    QTest::addColumn<bool>("blink");

    // In the control instruction, 0x04 is the display, 0x02 the cursor and 0x01 blinking. 0x0B
    // asks for both cursor forms with the display off, so nothing shows.
    QTest::newRow("no cursor") << 0x0C << false << lcduUnderline << false;
    QTest::newRow("C: steady underline") << 0x0E << true << lcduUnderline << false;
    QTest::newRow("B: blinking block") << 0x0D << true << lcduFullMark << true;
    QTest::newRow("C and B: blinking block") << 0x0F << true << lcduFullMark << true;
    QTest::newRow("display off hides it") << 0x0B << false << lcduUnderline << false;
}

void tst_HD44780::cursorMode()
{
    QFETCH(int, control);
    QFETCH(bool, shown);
    QFETCH(TLCDCursorType, type);
    QFETCH(bool, blink);

    Module m = makeModule(16, 2);
    run(*m.lcd, {control});
    QCOMPARE(m.display->ShowCursor(), shown);
    // A hidden cursor's type and blinking are left unchecked.
    if (shown) {
        QCOMPARE(m.display->CursorType(), type);
        QCOMPARE(m.display->CursorBlink(), blink);
    }
}

void tst_HD44780::cursorFollowsAddress_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<Program>("program");
    QTest::addColumn<QPoint>("cell"); // (-1, -1): hidden

    QTest::newRow("second line") << QSize(20, 4) << Program{0xC5} << QPoint(5, 1);
    // 0x96 is address 0x16, or 22; less the 20 cells of row 0, that is column 2 of row 2.
    QTest::newRow("third row of 20x4") << QSize(20, 4) << Program{0x96} << QPoint(2, 2);
    QTest::newRow("one on after a write") << QSize(20, 4) << Program{0x80, D('a')} << QPoint(1, 0);
    // The cursor stays on its address, not its cell: address 1 moves to column 2 when the display
    // shifts right.
    QTest::newRow("moves with the display") << QSize(16, 2) << Program{0x81, 0x1C} << QPoint(2, 0);
    QTest::newRow("off screen on 16x2") << QSize(16, 2) << Program{0x90} << QPoint(-1, -1);
    QTest::newRow("address in CGRAM") << QSize(16, 2) << Program{0x40} << QPoint(-1, -1);
}

void tst_HD44780::cursorFollowsAddress()
{
    QFETCH(QSize, size);
    QFETCH(Program, program);
    QFETCH(QPoint, cell);

    Module m = makeModule(size.width(), size.height());
    // The cursor is switched on before the program, so it has to follow the later moves rather
    // than be placed once.
    run(*m.lcd, Program{0x0E} + program);
    QCOMPARE(m.display->ShowCursor(), cell.x() >= 0);
    if (cell.x() >= 0)
        QCOMPARE(QPoint(m.display->CursorPos()->X(), m.display->CursorPos()->Y()), cell);
}

// The display has no eighth dot row, so the underline goes onto the character's last row instead
// of hiding the character.
void tst_HD44780::steadyCursorUnderlinesTheCharacter()
{
    Module m = makeModule(3, 1);
    run(*m.lcd, {0x80, D('A'), 0x81, 0x0E});

    Reference expected;
    expected.text = {"A  "};
    expected.glyphs = {{'A', pattern("7E1111117E")}};
    expected.cursorCell = QPoint(1, 0);
    expected.cursor = pattern("4040404040");
    QString difference = firstDifference(m.display->Bitmap(), expected.image());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // Moves the cursor back onto the 'A'. Bit 6, the bottom row, is added to its columns: 0x11
    // becomes 0x51, while 0x7E already has it.
    run(*m.lcd, {0x10});
    expected.cursorCell = QPoint(0, 0);
    expected.cursor = pattern("7E5151517E");
    difference = firstDifference(m.display->Bitmap(), expected.image());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Dots of cell (x, y) on a display of default geometry and \a dotRows rows, no padding.
bool litAt(TDotrel &d, int x, int y, int column, int row)
{
    // The distance from one dot to the next. A character takes six of them across and one more
    // than its dot rows down, which leaves a blank dot between characters. The final 1 steps
    // inside the dot: with a distance of 4 and a gap of 1, column 2 of cell 1 is sampled at x = 4
    // + 24 + 1 + 8 + 1 = 38.
    const int p = d.CellSize() + d.CellGap();
    const QPoint dot(p + x * 6 * p + d.CellGap() + column * p + 1,
                     p + y * (d.DotRows() + 1) * p + d.CellGap() + row * p + 1);
    return d.Bitmap().pixel(dot) == rgbOf(d.LCDForeColor());
}

// With the chip's whole cell, the eighth CGRAM row (the cursor line) is drawn, and in the 5 x 10
// font all eleven rows of a 16-byte pattern.
void tst_HD44780::fullCellsShowEveryPatternRow_data()
{
    QTest::addColumn<Program>("program");
    QTest::addColumn<int>("dotRows");
    QTest::addColumn<TTallGlyphImage>("glyph2");

    // A bare kData is a data write of zero, a blank row. The leftmost dot of row 0 and the full
    // row 7 make 0x81 in the first column and 0x80 in the rest.
    QTest::newRow("5x8: eight rows")
        << Program{0x38, 0x50, D(0x10), kData, kData, kData, kData, kData, kData, D(0x1F)} << 8
        << TTallGlyphImage{0x81, 0x80, 0x80, 0x80, 0x80};
    // 0x60 is CGRAM address 32, which is 16 x 2, so the pattern serves codes 4 and 5. Row 0 has
    // the rightmost dot, nine blank rows follow, and row 10 is full: 0x400 in four columns and
    // 0x401 in the last.
    Program tall{0x34, 0x60, D(0x01)};
    for (int row = 1; row < 10; ++row)
        tall << kData;
    tall << D(0x1F);
    QTest::newRow("5x10: eleven rows, codes 4 and 5 share the pattern") << tall << 11
        << TTallGlyphImage{0x400, 0x400, 0x400, 0x400, 0x401};
}

void tst_HD44780::fullCellsShowEveryPatternRow()
{
    QFETCH(Program, program);
    QFETCH(int, dotRows);
    QFETCH(TTallGlyphImage, glyph2);

    Module m = makeModule(4, 1);
    // Set before the program, whose function set instruction then decides between eight and eleven
    // dot rows.
    m.lcd->SetFullCells(true);
    run(*m.lcd, program);
    QCOMPARE(int(m.display->DotRows()), dotRows);
    const int code = dotRows == 11 ? 4 : 2;
    QCOMPARE(m.display->FontImage(quint8(code)), glyph2);
    QCOMPARE(m.display->FontImage(quint8(code + 8)), glyph2);
    if (dotRows == 11)
        QCOMPARE(m.display->FontImage(5), glyph2);

    run(*m.lcd, {0x80, D(char(code))});
    // The cursor is off, so the lit dots can come from the pattern's last row, 0x1F, and from
    // nothing else.
    for (int column = 0; column < 5; ++column)
        QVERIFY2(litAt(*m.display, 0, 0, column, dotRows - 1), "the last row of the pattern is drawn");
}

void tst_HD44780::chipCursor_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("control");
    QTest::addColumn<TLCDCursorType>("type");
    QTest::addColumn<bool>("blink");
    QTest::addColumn<int>("cursorLine"); // bit of the underline's row

    // Bit 7 is the eighth dot row; in the 5 x 10 font the line moves to the eleventh, bit 10 or
    // 0x400.
    QTest::newRow("C: cursor line") << 0x38 << 0x0E << lcduUnderline << false << 0x80;
    QTest::newRow("B: whole cell blinks") << 0x38 << 0x0D << lcduFullSpace << true << 0x80;
    QTest::newRow("C and B") << 0x38 << 0x0F << lcduUnderline << true << 0x80;
    QTest::newRow("C in the 5x10 font") << 0x34 << 0x0E << lcduUnderline << false << 0x400;
}

void tst_HD44780::chipCursor()
{
    QFETCH(int, function);
    QFETCH(int, control);
    QFETCH(TLCDCursorType, type);
    QFETCH(bool, blink);
    QFETCH(int, cursorLine);

    Module m = makeModule(16, 2);
    m.lcd->SetFullCells(true);
    run(*m.lcd, {function, control});
    QVERIFY(m.display->ShowCursor());
    QVERIFY(m.display->CursorOverlay());
    QCOMPARE(m.display->CursorType(), type);
    QCOMPARE(m.display->CursorBlink(), blink);
    QCOMPARE(m.display->CursorBlinkInterval(), THD44780::BlinkInterval);
    const TTallGlyphImage image = m.display->CursorImage(type);
    // cursorLine matters for the underline alone; for lcduFullSpace every column of the image is
    // expected to be zero.
    for (quint16 column : image)
        QCOMPARE(int(column), type == lcduUnderline ? cursorLine : 0);
}

// The chip keeps the character and lights the cursor line below it; blinking, the whole cell
// lights in every other phase.
void tst_HD44780::chipCursorDrawnUnderTheCharacter()
{
    Module m = makeModule(3, 1);
    m.lcd->SetFullCells(true);
    run(*m.lcd, {0x80, D('A'), 0x80, 0x0F});
    TDotrel &d = *m.display;
    // Changes the blink phase by hand, so the test does not depend on a timer.
    const auto blinkTick = [&d] { d.Model()->advanceBlink(); };
    const auto cellLit = [&d](int row) {
        int lit = 0;
        for (int column = 0; column < 5; ++column)
            lit += litAt(d, 0, 0, column, row);
        return lit;
    };
    // The blink may begin in either phase. The top row of 'A' has three dots, so five lit ones
    // mean the whole-cell phase.
    if (cellLit(0) == 5)
        blinkTick(); // into the phase that shows the character
    QCOMPARE(cellLit(0), 3); // A: .###.
    QCOMPARE(cellLit(3), 2); // A: #...#
    QCOMPARE(cellLit(4), 5); // A: #####
    QCOMPARE(cellLit(7), 5); // the cursor line
    blinkTick();
    for (int row = 0; row < 8; ++row)
        QCOMPARE(cellLit(row), 5);
}

void tst_HD44780::romChoiceReachesTheDisplay()
{
    Module m = makeModule(4, 1);
    run(*m.lcd, {0x80, D(char(0xE1))});
    const TTallGlyphImage a00 = m.display->FontImage(0xE1);
    QCOMPARE(a00, HD44780RomImages(romA00)[0xE1]);
    QVERIFY(litAt(*m.display, 0, 0, 1, 0)); // the dots of a-umlaut

    // The ROM changes after the character was written: the cell keeps code 0xE1 and takes on the
    // other ROM's glyph.
    m.lcd->SetRom(romA02);
    QCOMPARE(m.display->CharAt(0, 0), quint8(0xE1));
    QCOMPARE(m.display->FontImage(0xE1), HD44780RomImages(romA02)[0xE1]);
    // Makes sure the two ROMs differ at this code; if they were alike, the comparison above would
    // pass without any switch.
    QVERIFY(m.display->FontImage(0xE1) != a00);
}

// Each controller of a 40 x 4 module keeps to its half of the glass, whatever it is told.
void tst_HD44780::twoControllers_data()
{
    QTest::addColumn<Program>("upper");
    QTest::addColumn<Program>("lower");
    QTest::addColumn<QList<QByteArray>>("rows");

    QTest::newRow("each half its own text")
        << Program{0x80} + text("top") + Program{0xC0} + text("second")
        << Program{0x80} + text("third") + Program{0xC0} + text("fourth")
        << glass({"top", "second", "third", "fourth"});
    QTest::newRow("lower half's line 2 at 0x40")
        << Program{} << Program{0xC5} + text("x") << glass({"", "", "", "     x"});
    QTest::newRow("clear blanks only its own half")
        << Program{0x80} + text("keep") << Program{0x80} + text("gone") + Program{0x01}
        << glass({"keep"});
    QTest::newRow("display off darkens only its own half")
        << Program{0x80} + text("lit") << Program{0x80} + text("dark") + Program{0x08}
        << glass({"lit"});
    // 0xE7 is address 0x67, the last cell of row 3. The next character wraps to 0x00, which for
    // this controller is row 2 and not the top of the glass.
    QTest::newRow("addresses wrap within the lower half")
        << Program{} << Program{0xE7} + text("XY")
        << glass({"", "", "Y", QByteArray(39, ' ') + 'X'});
    QTest::newRow("first line runs on into the second within the half")
        << Program{} << Program{0xA7} + text("XY")
        << glass({"", "", QByteArray(39, ' ') + 'X', "Y"});
    // The shift brings the blank at position 39 into column 0 of row 2, while the text on row 0
    // stays put.
    QTest::newRow("shifting moves only its own half")
        << Program{0x80} + text("still") << Program{0x80} + text("moved") + Program{0x1C}
        << glass({"still", "", " moved"});
}

void tst_HD44780::twoControllers()
{
    QFETCH(Program, upper);
    QFETCH(Program, lower);
    QFETCH(QList<QByteArray>, rows);

    TwoControllers m;
    QCOMPARE(m.model.columns(), 40);
    QCOMPARE(m.model.rows(), 4);
    // The upper controller finishes first, so a clear or a display-off from the lower one meets
    // text already on the glass and has to leave it there.
    run(m.upper, upper);
    run(m.lower, lower);
    QCOMPARE(m.rows(), rows);
}

// The same codes 0 and 8 show the upper controller's pattern on rows 0-1 and the lower one's on
// rows 2-3, and a pattern changed later changes only its own half.
void tst_HD44780::twoControllersShowTheirOwnCgram()
{
    TwoControllers m;
    const Program text{0x80, D(0x00), D(0x08)};
    run(m.upper, Program{0x40, D(0x1F), D(0x11), D(0x0A), D(0x04), D(0x0A), D(0x11), D(0x1F)} + text);
    run(m.lower, Program{0x40, D(0x04), D(0x04), D(0x04), D(0x04), D(0x04), D(0x04), D(0x04)} + text);

    // Goes through the code the model holds for the cell. Both controllers write 0 and 8, yet the
    // glyph lookup takes nothing but a code, so the model's codes must differ between the halves
    // for the images to differ.
    const auto shown = [&m](int x, int y) { return m.model.glyphImage(m.model.codeAt(x, y)); };
    const TTallGlyphImage hourglass = shown(0, 0);
    const TTallGlyphImage bar = shown(0, 2);
    QCOMPARE(hourglass[0], quint16(0x63)); // #..#. rows 0, 1, 5, 6 of the leftmost column
    QCOMPARE(bar[2], quint16(0x7F)); // the middle column, all seven rows
    QCOMPARE(bar[0], quint16(0));
    QCOMPARE(shown(1, 0), hourglass);
    QCOMPARE(shown(1, 2), bar);

    // Fills the top row of the lower pattern, adding bit 0 to its empty leftmost column. It is
    // checked through the cell written with code 8, so the mirrored code has to follow too.
    run(m.lower, {0x40, D(0x1F)});
    QCOMPARE(shown(0, 0), hourglass);
    QCOMPARE(shown(1, 2)[0], quint16(0x01));
}

// Each controller shows its cursor where its address counter is; one turned off leaves the
// other's.
void tst_HD44780::twoControllersShowTheirOwnCursor_data()
{
    QTest::addColumn<bool>("fullCells");
    QTest::newRow("the display's cells") << false;
    QTest::newRow("the chip's whole cells") << true;
}

void tst_HD44780::twoControllersShowTheirOwnCursor()
{
    QFETCH(bool, fullCells);

    TwoControllers m;
    m.upper.SetFullCells(fullCells);
    m.lower.SetFullCells(fullCells);
    // 0xC3 is address 0x43, column 3 of the upper controller's second line. The lower one's 0x85
    // is column 5 of its first line, which is row 2 of the glass.
    run(m.upper, {0x0E, 0xC3});
    run(m.lower, {0x0E, 0x85});
    const DotMatrixState &both = m.model.state();
    QVERIFY(both.cursorShown);
    QCOMPARE(both.cursorCell, QPoint(3, 1));
    QVERIFY(both.secondCursorShown);
    QCOMPARE(both.secondCursorCell, QPoint(5, 2));
    // A steady underline: the blank cells under both cursors light their bottom dots.
    QVERIFY(both.renderingAt(3, 1).image != both.renderingAt(4, 1).image);
    QCOMPARE(both.renderingAt(5, 2).image, both.renderingAt(3, 1).image);

    run(m.lower, {0x0C});
    QVERIFY(!m.model.state().secondCursorShown);
    QVERIFY(m.model.state().cursorShown);
    // The lower cursor is switched on again before the upper display goes off, which shows that
    // the second cursor does not depend on the first and that its address was kept.
    run(m.lower, {0x0E});
    run(m.upper, {0x08});
    QVERIFY(!m.model.state().cursorShown);
    QCOMPARE(m.model.state().secondCursorCell, QPoint(5, 2));
}

// The generated moc code is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(tst_HD44780)
#include "tst_hd44780.moc"
