// The two serial-line protocols of dotrel-lcd, byte sequence in, display state out: cells,
// CGRAM, cursor, backlight. Every sequence is fed whole and again a byte at a time, which must
// come to the same; garbage must neither crash nor leave the parser stuck.
#include "lcdterm.h"
#include "matrixorbital.h"
#include "uDotrel.h"
#include "uHD44780.h"

#include <QtTest/QtTest>

#include <memory>
#include <random>

using namespace uDotrel;

namespace {

constexpr int kColumns = 20;
constexpr int kRows = 4;

template<typename Protocol>
struct Module
{
    TDotrel display;
    THD44780 lcd{&display};
    std::unique_ptr<Protocol> protocol;

    Module()
    {
        display.SetLCDColumns(kColumns);
        display.SetLCDRows(kRows);
        lcd.Refresh();
        protocol = std::make_unique<Protocol>(&lcd, kColumns, kRows);
    }

    QByteArray row(int y) const
    {
        QByteArray r;
        for (int x = 0; x < kColumns; ++x)
            r.append(char(display.CharAt(quint8(x), quint8(y))));
        return r;
    }

    QByteArrayList rows() const
    {
        QByteArrayList all;
        for (int y = 0; y < kRows; ++y)
            all.append(row(y));
        return all;
    }
};

// The four rows of a 20 x 4 module, each padded with blanks.
QByteArrayList screen(const QByteArrayList &text)
{
    QByteArrayList rows;
    for (int y = 0; y < kRows; ++y)
        rows.append(text.value(y).leftJustified(kColumns, ' ', true));
    return rows;
}

QByteArray fe(const char *command, qsizetype size = -1)
{
    return QByteArray(1, char(0xFE)) + (size < 0 ? QByteArray(command) : QByteArray(command, size));
}

QByteArray garbage(unsigned seed, qsizetype size)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(random() & 0xFF);
    return bytes;
}

// A byte at a time, answers collected.
template<typename Protocol>
QByteArray feedSplit(Module<Protocol> &module, const QByteArray &bytes)
{
    QByteArray replies;
    for (char byte : bytes)
        replies += module.protocol->feed(QByteArrayView(&byte, 1));
    return replies;
}

// The dots of the character in a cell, as the controller's CGRAM holds them.
QByteArray patternAt(const Module<MatrixOrbital> &module, int x, int y)
{
    const int code = module.display.CharAt(quint8(x), quint8(y));
    return code < 8 ? module.lcd.CGRAM().mid(code * 8, 8) : QByteArray();
}

} // namespace

class tst_SerialProtocols : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matrixOrbitalScreen_data();
    void matrixOrbitalScreen();
    void matrixOrbitalBarCells_data();
    void matrixOrbitalBarCells();
    void matrixOrbitalCustomCharacter();
    void matrixOrbitalReplies_data();
    void matrixOrbitalReplies();
    void matrixOrbitalCursor_data();
    void matrixOrbitalCursor();
    void matrixOrbitalLook_data();
    void matrixOrbitalLook();
    void matrixOrbitalBacklightMinutes();
    void matrixOrbitalGarbage();

    void lcdTermScreen_data();
    void lcdTermScreen();
    void lcdTermCharacterGenerator_data();
    void lcdTermCharacterGenerator();
    void lcdTermGarbage();
};

void tst_SerialProtocols::matrixOrbitalScreen_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArrayList>("rows");

    const QByteArray twentyOne = "abcdefghijklmnopqrstu";
    QTest::newRow("text from the top left") << QByteArray("Hello") << screen({"Hello"});
    QTest::newRow("position: column then row, from 1")
        << fe("G\x03\x02") + "ab" << screen({"", "  ab"});
    QTest::newRow("position out of range is clamped")
        << fe("G\x00\x09", 3) + "ab" + fe("G\x30\x01") + "z"
        << screen({"                   z", "", "", "ab"});
    QTest::newRow("wrap goes on at the next row") << fe("C") + twentyOne
                                                  << screen({twentyOne.left(20), "u"});
    QTest::newRow("without wrap text follows the memory: row 0, then row 2")
        << fe("D") + twentyOne << screen({twentyOne.left(20), "", "u"});
    QTest::newRow("wrap past the last row goes to the top")
        << fe("C") + fe("R") + fe("G\x14\x04") + "xy" << screen({"y", "", "", "                   x"});
    QTest::newRow("scroll past the last row moves the rows up")
        << fe("C") + fe("Q") + "top" + fe("G\x01\x02") + "second" + fe("G\x14\x04") + "xy"
        << screen({"second", "", "                   x", "y"});
    QTest::newRow("clear blanks the screen and goes home")
        << QByteArray("junk") + fe("G\x05\x03") + "more" + fe("X") + "A" << screen({"A"});
    QTest::newRow("home") << fe("G\x05\x03") + "ab" + fe("H") + "Z" << screen({"Z", "", "    ab"});
    QTest::newRow("cursor left and right")
        << QByteArray("abc") + fe("L") + fe("L") + "X" + fe("M") + "Y" << screen({"aXcY"});
    QTest::newRow("custom characters are codes 0-7")
        << QByteArray("\x00\x07", 2) + fe("N\x01" "\x1F\x1F\x1F\x1F\x1F\x1F\x1F\x1F") + "\x01"
        << screen({QByteArray("\x00\x07\x01", 3)});
    QTest::newRow("horizontal bar rightwards, the rest of the row cleared")
        << QByteArray("xxxxxxxx") + fe("h") + fe("|\x02\x01\x00\x0C", 5)
        << screen({QByteArray("x\x04\x04\x01                ", 20)});
    QTest::newRow("horizontal bar leftwards, to the row's start")
        << QByteArray("xxxxxxxx") + fe("h") + fe("|\x04\x01\x01\x0C", 5)
        << screen({QByteArray(" \x06\x04\x04xxxx", 8)});
    QTest::newRow("a shorter bar replaces a longer one")
        << fe("h") + fe("|\x01\x01\x00\x32", 5) + fe("|\x01\x01\x00\x05", 5)
        << screen({QByteArray("\x04", 1)});
    QTest::newRow("vertical bar from the bottom, the column above cleared")
        << fe("G\x03\x01") + "x" + fe("v") + fe("=\x03\x0C") << screen({"", "", QByteArray("  \x03", 3), QByteArray("  \x07", 3)});
    QTest::newRow("thin vertical bar draws the same cells")
        << fe("s") + fe("=\x01\x20") << screen({QByteArray("\x07", 1), QByteArray("\x07", 1), QByteArray("\x07", 1), QByteArray("\x07", 1)});
    QTest::newRow("outputs, speed, contrast: their arguments are not text")
        << fe("W\x01") + fe("V\x02") + fe("9\x20") + fe("P\x80") + fe("\xC0\x01\x80") + "ok"
        << screen({"ok"});
    QTest::newRow("start-up screen takes a screen's worth of characters")
        << fe("@") + QByteArray(kColumns * kRows, 'S') + "ok" << screen({"ok"});
    QTest::newRow("large digits are skipped") << fe("n") + fe("#\x01\x05") + "ok" << screen({"ok"});
    QTest::newRow("an unknown command is skipped alone") << fe("\x01") + "ok" << screen({"ok"});
    QTest::newRow("a prefix inside an argument is the argument")
        << fe("G\xFE\x02") + "ab" << screen({"", "                   a", "b"});
}

void tst_SerialProtocols::matrixOrbitalScreen()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArrayList, rows);

    Module<MatrixOrbital> whole;
    whole.protocol->feed(input);
    QCOMPARE(whole.rows(), rows);

    Module<MatrixOrbital> split;
    feedSplit(split, input);
    QCOMPARE(split.rows(), rows);
    QCOMPARE(split.lcd.CGRAM(), whole.lcd.CGRAM());
}

// The module's own bar cells: each partial cell shows as many dot columns (or rows) as are left
// of the bar's length, on the side it grows from.
void tst_SerialProtocols::matrixOrbitalBarCells_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QByteArray>("pattern");

    const auto rows = [](quint8 row) { return QByteArray(8, char(row)); };
    QTest::newRow("rightwards: whole cell") << fe("h") + fe("|\x01\x02\x00\x07", 5) << 0 << 1 << rows(0x1F);
    QTest::newRow("rightwards: two dots on the left")
        << fe("h") + fe("|\x01\x02\x00\x07", 5) << 1 << 1 << rows(0x18);
    QTest::newRow("leftwards: three dots on the right")
        << fe("h") + fe("|\x05\x02\x01\x08", 5) << 3 << 1 << rows(0x07);
    QTest::newRow("leftwards: one dot on the right")
        << fe("h") + fe("|\x05\x02\x01\x06", 5) << 3 << 1 << rows(0x01);
    QTest::newRow("thick vertical: bottom three rows")
        << fe("v") + fe("=\x02\x0B") << 1 << 2 << QByteArray("\0\0\0\0\0\x1F\x1F\x1F", 8);
    QTest::newRow("thin vertical: bottom row, narrower")
        << fe("s") + fe("=\x02\x01") << 1 << 3 << QByteArray("\0\0\0\0\0\0\0\x0C", 8);
}

void tst_SerialProtocols::matrixOrbitalBarCells()
{
    QFETCH(QByteArray, input);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QByteArray, pattern);

    Module<MatrixOrbital> module;
    module.protocol->feed(input);
    QCOMPARE(patternAt(module, x, y), pattern);
}

// Eight rows, five dots each, in the CGRAM slot of the code; the text cursor stays where it was.
void tst_SerialProtocols::matrixOrbitalCustomCharacter()
{
    Module<MatrixOrbital> module;
    module.protocol->feed(QByteArray("ab") + fe("N\x05\x11\x0A\x04\x0A\x11\xE0\xFF\x00", 10) + "\x05");
    QCOMPARE(module.lcd.CGRAM().mid(5 * 8, 8), QByteArray("\x11\x0A\x04\x0A\x11\x00\x1F\x00", 8));
    QCOMPARE(module.row(0).left(3), QByteArray("ab\x05"));
}

void tst_SerialProtocols::matrixOrbitalReplies_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("replies");

    QTest::newRow("module type: LK204-25") << fe("7") << QByteArray("\x09");
    QTest::newRow("firmware version") << fe("6") << QByteArray(1, char(MatrixOrbital::FirmwareVersion));
    QTest::newRow("serial number: two bytes") << fe("5") << QByteArray("\x44\x52");
    QTest::newRow("keypad: nothing pressed") << fe("&") << QByteArray(1, '\0');
    QTest::newRow("queries between text, in order")
        << QByteArray("ab") + fe("7") + "cd" + fe("6") << QByteArray("\x09") + char(MatrixOrbital::FirmwareVersion);
    QTest::newRow("a query's bytes as an argument are not a query") << fe("P7") + fe("W7") << QByteArray();
    QTest::newRow("text and commands answer nothing")
        << QByteArray("hello") + fe("X") + fe("G\x01\x01") + fe("B\x00", 2) << QByteArray();
}

void tst_SerialProtocols::matrixOrbitalReplies()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, replies);

    Module<MatrixOrbital> whole;
    QCOMPARE(whole.protocol->feed(input), replies);
    Module<MatrixOrbital> split;
    QCOMPARE(feedSplit(split, input), replies);

    // The line's reader answers on its own, from the bytes alone.
    QByteArray partial;
    QByteArray apart;
    for (char byte : input)
        apart += MatrixOrbital::answersTo(QByteArrayView(&byte, 1), partial, kColumns * kRows);
    QCOMPARE(apart, replies);
}

void tst_SerialProtocols::matrixOrbitalCursor_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("blinking");
    QTest::addColumn<QPoint>("position");

    QTest::newRow("off at power-on") << QByteArray("ab") << false << false << QPoint();
    QTest::newRow("underline after the text") << fe("J") + "ab" << true << false << QPoint(2, 0);
    QTest::newRow("underline off again") << fe("J") + fe("K") << false << false << QPoint();
    QTest::newRow("blinking block at the position set")
        << fe("S") + fe("G\x05\x03") << true << true << QPoint(4, 2);
    QTest::newRow("underline stays where the text goes, not where a bar was drawn")
        << fe("J") + fe("G\x02\x02") + fe("h") + fe("|\x01\x04\x00\x10", 5) << true << false << QPoint(1, 1);
    QTest::newRow("next row after a full row with wrap")
        << fe("J") + fe("C") + QByteArray(20, 'w') << true << false << QPoint(0, 1);
}

void tst_SerialProtocols::matrixOrbitalCursor()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, shown);
    QFETCH(bool, blinking);
    QFETCH(QPoint, position);

    Module<MatrixOrbital> module;
    feedSplit(module, input);
    QCOMPARE(module.display.ShowCursor(), shown);
    if (!shown)
        return;
    QCOMPARE(module.display.CursorBlink(), blinking);
    QCOMPARE(QPoint(module.display.CursorPos()->X(), module.display.CursorPos()->Y()), position);
}

void tst_SerialProtocols::matrixOrbitalLook_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("backlight");
    QTest::addColumn<int>("brightness");
    QTest::addColumn<int>("contrast");
    QTest::addColumn<int>("changes");

    QTest::newRow("backlight off") << fe("F") << false << 255 << 128 << 1;
    QTest::newRow("backlight off and on for good") << fe("F") + fe("B\x00", 2) << true << 255 << 128 << 2;
    QTest::newRow("on while on changes nothing") << fe("B\x00", 2) << true << 255 << 128 << 0;
    QTest::newRow("brightness, set and saved alike")
        << fe("\x99\x40") + fe("\x98\x80") << true << 0x80 << 128 << 2;
    QTest::newRow("VFD brightness steps down from full") << fe("Y\x02") << true << 127 << 128 << 1;
    QTest::newRow("contrast, set and saved alike") << fe("P\x10") + fe("\x91\xF0") << true << 255 << 0xF0 << 2;
}

void tst_SerialProtocols::matrixOrbitalLook()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, backlight);
    QFETCH(int, brightness);
    QFETCH(int, contrast);
    QFETCH(int, changes);

    Module<MatrixOrbital> module;
    QSignalSpy spy(module.protocol.get(), &MatrixOrbital::lookChanged);
    feedSplit(module, input);
    QCOMPARE(module.protocol->backlight(), backlight);
    QCOMPARE(module.protocol->brightness(), brightness);
    QCOMPARE(module.protocol->contrast(), contrast);
    QCOMPARE(spy.size(), changes);
}

// "On for n minutes": off after that long; "on" without minutes, or "off", cancels it.
void tst_SerialProtocols::matrixOrbitalBacklightMinutes()
{
    Module<MatrixOrbital> module;
    module.protocol->setMinuteLength(20);
    module.protocol->feed(fe("B\x02"));
    QVERIFY(module.protocol->backlight());
    QTRY_VERIFY(!module.protocol->backlight());

    module.protocol->feed(fe("B\x01") + fe("B\x00", 2));
    QTest::qWait(100);
    QVERIFY(module.protocol->backlight());
}

// After garbage, at most one command's worth of filler (the start-up screen's, the longest)
// brings the parser back to taking commands.
void tst_SerialProtocols::matrixOrbitalGarbage()
{
    for (unsigned seed : {1u, 2u, 3u}) {
        Module<MatrixOrbital> module;
        module.protocol->feed(garbage(seed, 256 * 1024));
        module.protocol->feed(QByteArray(kColumns * kRows + 2, 'x'));
        QCOMPARE(module.protocol->feed(fe("X") + "ok" + fe("7")), QByteArray("\x09"));
        QCOMPARE(module.row(0).left(2), QByteArray("ok"));
    }
}

void tst_SerialProtocols::lcdTermScreen_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArrayList>("rows");

    const QByteArray full(kColumns, 'f');
    QTest::newRow("instructions and data passed through")
        << QByteArray("\x12\x80\x14H\x14i\x12\xC2\x14!\x12\x94\x14" "3") << screen({"Hi", "  !", "3"});
    QTest::newRow("0x03 clears") << QByteArray("\x14x\x03\x14y") << screen({"y"});
    QTest::newRow("passed through: entry mode and shift are the controller's")
        << QByteArray("\x12\x85\x12\x04\x14" "a\x14" "b") << screen({"    ba"});
    QTest::newRow("terminal text, CR and LF") << QByteArray("ab\r\ncd") << screen({"ab", "cd"});
    QTest::newRow("LF alone keeps the column") << QByteArray("ab\ncd") << screen({"ab", "  cd"});
    QTest::newRow("a full row, then CR LF, skips no row")
        << full + "\n\r" + "x" << screen({full, "x"});
    QTest::newRow("past a full row without CR LF the next row starts")
        << full + "x" << screen({full, "x"});
    QTest::newRow("LF on the last row goes to the top")
        << QByteArray("\n\n\n\nz") << screen({"z"});
    QTest::newRow("home") << QByteArray("ab\r\ncd\x1E" "X") << screen({"Xb", "cd"});
    QTest::newRow("0x1A clears") << QByteArray("ab\r\ncd\x1A" "e") << screen({"e"});
    QTest::newRow("escaped control codes are characters")
        << QByteArray("\x1B\x00\x1B\x07" "a", 5) << screen({QByteArray("\x00\x07" "a", 3)});
    QTest::newRow("ESC and a letter set the adapter up, show nothing")
        << QByteArray("\x1BK" "a") << screen({"a"});
    QTest::newRow("other control codes show nothing") << QByteArray("\x01\x05\x08" "a\x0F") << screen({"a"});
}

void tst_SerialProtocols::lcdTermScreen()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArrayList, rows);

    Module<LcdTerm> whole;
    QCOMPARE(whole.protocol->feed(input), QByteArray());
    QCOMPARE(whole.rows(), rows);

    Module<LcdTerm> split;
    feedSplit(split, input);
    QCOMPARE(split.rows(), rows);
}

void tst_SerialProtocols::lcdTermCharacterGenerator_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArray>("row0");

    const QByteArray heart("\x00\x0A\x1F\x1F\x0E\x0E\x04\x00", 8);
    QByteArray marked;
    for (char row : heart)
        marked.append(char(row | 0x80));
    QTest::newRow("terminal: 0x1F, address, rows with bit 7, home")
        << QByteArray("ab\x1F\x10", 4) + marked + "\x1E\x1B\x02" << 2 << heart
        << QByteArray("\x02" "b", 2);
    QTest::newRow("terminal: a byte without bit 7 ends the pattern and is text")
        << QByteArray("\x1F\x08", 2) + marked.left(3) + "z" << 1 << heart.left(3) + QByteArray(5, '\0')
        << QByteArray("z ");
    QTest::newRow("passed through: set CGRAM address, data, set DDRAM address")
        << [&heart] {
               QByteArray bytes("\x12\x58", 2);
               for (char row : heart)
                   bytes.append('\x14').append(row);
               return bytes + QByteArray("\x12\x80\x14\x03", 4);
           }()
        << 3 << heart << QByteArray("\x03 ", 2);
}

void tst_SerialProtocols::lcdTermCharacterGenerator()
{
    QFETCH(QByteArray, input);
    QFETCH(int, code);
    QFETCH(QByteArray, pattern);
    QFETCH(QByteArray, row0);

    Module<LcdTerm> whole;
    whole.protocol->feed(input);
    QCOMPARE(whole.lcd.CGRAM().mid(code * 8, 8), pattern);
    QCOMPARE(whole.row(0).left(2), row0);

    Module<LcdTerm> split;
    feedSplit(split, input);
    QCOMPARE(split.lcd.CGRAM(), whole.lcd.CGRAM());
    QCOMPARE(split.rows(), whole.rows());
}

// The state garbage leaves lasts one byte at most: set-up, clear and text are taken after it.
void tst_SerialProtocols::lcdTermGarbage()
{
    for (unsigned seed : {4u, 5u, 6u}) {
        Module<LcdTerm> module;
        module.protocol->feed(garbage(seed, 256 * 1024));
        // 0x1E takes the place of any argument left waiting; then the controller is set up anew.
        module.protocol->feed(QByteArray("\x1E\x12\x38\x12\x0C\x12\x06\x1A" "ok"));
        QCOMPARE(module.row(0).left(2), QByteArray("ok"));
    }
}

QTEST_MAIN(tst_SerialProtocols)
#include "tst_serialprotocols.moc"
