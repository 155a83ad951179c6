// SPDX-License-Identifier: MIT
// The two serial-line protocols of dotrel-lcd, byte sequence in, display state out: cells,
// CGRAM, cursor, backlight. Every sequence is fed whole and again a byte at a time, which must
// come to the same; garbage must neither crash nor leave the parser stuck.
#include "dotmatrixmodel.h"
#include "hd44780module.h"
#include "protocols/crystalfontz.h"
#include "protocols/crystalfontzpacket.h"
#include "protocols/ethlcd.h"
#include "protocols/hd44780serial.h"
#include "protocols/lcdterm.h"
#include "protocols/matrixorbital.h"
#include "protocols/registry.h"
#include "uHD44780.h"

#include <QtTest/QtTest>

#include <memory>
#include <random>

using namespace uDotrel;
using namespace DotrelLcd;

namespace {

// The size the Module fixture is built to. screen() pads to it, but many expected rows below are
// spelled out for 20 columns and addresses such as 0x14 for the third row follow from it, so
// changing it means working the tables out again.
constexpr int kColumns = 20;
constexpr int kRows = 4;

// Maps a protocol class to its registry name. The general template gives nullptr, so a Module of a
// class without a specialisation, such as ModuleProtocol, has to be handed a row by its caller.
template<typename Protocol> const char *rowOf() { return nullptr; }
template<> const char *rowOf<MatrixOrbital>() { return "matrixorbital"; }
template<> const char *rowOf<LcdTerm>() { return "lcdterm"; }
template<> const char *rowOf<CrystalfontzPacket>() { return "crystalfontz-packet"; }
template<> const char *rowOf<Crystalfontz>() { return "crystalfontz"; }
// One class serves several adapters; this is just the default among them. hd44780Serial() passes
// the adapter's own name instead.
template<> const char *rowOf<Hd44780Serial>() { return "hd44780-lcdserializer"; }
template<> const char *rowOf<EthLcdProtocol>() { return "ethlcd"; }

// A 20 x 4 module speaking \a Protocol, made as the registry makes it; its controller keeps the
// display's own dot rows, so that the cursor shows as a view shows it.
template<typename Protocol>
struct Module
{
    // The order of the members matters: the hardware is given a pointer to the model, lcd is bound
    // to the hardware's controller, and the protocol, declared last, is destroyed first, while the
    // module it drives still exists.
    DotMatrixModel model;
    Hd44780Module hardware{kColumns, kRows, &model};
    THD44780 &lcd = *hardware.controller();
    std::unique_ptr<Protocol> protocol;

    explicit Module(const char *row = rowOf<Protocol>())
    {
        lcd.SetFullCells(false);
        // The name has to be one the registry knows, since the result is used straight away.
        const ProtocolInfo *info = protocolNamed(QLatin1String(row));
        // create() hands over a new protocol that the unique_ptr then owns. The cast is not
        // checked at run time, so the row must make a Protocol; with ModuleProtocol as the
        // template argument any row fits, which is what lets addressCounterReadBack() run every
        // protocol through one body.
        protocol.reset(static_cast<Protocol *>(info->create({&hardware, nullptr, info, nullptr})));
    }

    // Reads character codes as the view would place them, not the memory in address order. A
    // shifted display therefore gives shifted rows, and a custom character appears as its code, 0
    // to 7, whatever its dots are.
    QByteArray row(int y) const
    {
        QByteArray r;
        for (int x = 0; x < kColumns; ++x)
            r.append(char(model.codeAt(x, y)));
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
    // value() gives an empty array past the end of the list, so a table may leave out trailing
    // blank rows. The last argument cuts longer text, so a row is exactly 20 bytes and can be
    // compared with row() directly.
    for (int y = 0; y < kRows; ++y)
        rows.append(text.value(y).leftJustified(kColumns, ' ', true));
    return rows;
}

// Puts the 0xFE prefix before a command. Without a size the command ends at its first NUL, so one
// with a zero argument must give its length, not counting the prefix: fe("B\x00", 2) sends FE 42
// 00, where fe("B\x00") would leave the argument out.
QByteArray fe(const char *command, qsizetype size = -1)
{
    return QByteArray(1, char(0xFE)) + (size < 0 ? QByteArray(command) : QByteArray(command, size));
}

QByteArray garbage(unsigned seed, qsizetype size)
{
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. The array
    // starts uninitialised because the loop below fills it to the end.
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
    // The view points at the loop's own variable and is good for this one call; the parser has to
    // keep any unfinished command in its own state, which is what the split runs put to the test.
    for (char byte : bytes)
        replies += module.protocol->feed(QByteArrayView(&byte, 1));
    return replies;
}

// What the parser answers a byte at a time, with nothing it parsed carried out.
template<typename Protocol>
QByteArray answersOfTheParser(const QByteArray &bytes)
{
    Module<Protocol> module;
    // take() puts what it parsed in here instead of applying it to the display. The effects are
    // dropped on return, so an answer that depended on carrying them out would be missing or
    // different.
    Effects effects;
    QByteArray answers;
    for (char byte : bytes)
        answers += module.protocol->take(QByteArrayView(&byte, 1), effects);
    return answers;
}

// The dots of the character in a cell, as the controller's CGRAM holds them.
QByteArray patternAt(const Module<MatrixOrbital> &module, int x, int y)
{
    const int code = module.model.codeAt(x, y);
    // A character takes eight bytes of CGRAM, so code 3 starts at byte 24. For a code above 7 the
    // result is empty, which fails the comparison with a pattern instead of reading beyond the
    // custom characters.
    return code < 8 ? module.lcd.CGRAM().mid(code * 8, 8) : QByteArray();
}

// An LK404-55: 40 x 4, a controller for each half of the rows, one screen to the host.
struct Lk404
{
    // Declared in the same order as in Module, and for the same reason: the protocol goes first
    // when the fixture is destroyed, then the hardware, then the model it points to.
    DotMatrixModel model;
    Hd44780Module hardware{40, 4, &model};
    std::unique_ptr<MatrixOrbital> protocol;

    Lk404()
    {
        // Both controllers need the setting, since either may be the one that shows the cursor.
        for (THD44780 *controller : hardware.controllers())
            controller->SetFullCells(false);
        protocol = std::make_unique<MatrixOrbital>(&hardware);
    }

    QByteArrayList rows() const
    {
        QByteArrayList all;
        for (int y = 0; y < 4; ++y) {
            QByteArray row;
            for (int x = 0; x < 40; ++x)
                row.append(char(model.codeAt(x, y)));
            all.append(row);
        }
        return all;
    }
    // What a cell shows, whichever controller's glyphs that is.
    TTallGlyphImage shown(int x, int y) const { return model.glyphImage(model.codeAt(x, y)); }
};

// As screen(), for the 40 x 4 module: missing rows are blank and a row comes out exactly 40 bytes
// long.
QByteArrayList screen404(const QByteArrayList &text)
{
    QByteArrayList rows;
    for (int y = 0; y < 4; ++y)
        rows.append(text.value(y).leftJustified(40, ' ', true));
    return rows;
}

// A host's packet to a Crystalfontz packet module, CRC and all.
QByteArray cf(quint8 command, const QByteArray &data = {})
{
    return CrystalfontzPacket::packet(command, data);
}

QByteArray cfText(int column, int row, const QByteArray &text)
{
    // The data is the column, the row, then the text. Both count from 0 here, unlike the Matrix
    // Orbital's G command, which counts from 1.
    return cf(CrystalfontzPacket::SendData, QByteArray(1, char(column)) + char(row) + text);
}

} // namespace

// Qt Test calls a slot's _data function first and then runs the slot once for each row of that
// table. The slots build fresh modules, so no row depends on what an earlier one left on the
// display. Most bodies feed one module the whole input and another a byte at a time; the garbage
// tests instead end with known commands and look for their effect.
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

    void crystalfontzPacketCrc();
    void crystalfontzPacketScreen_data();
    void crystalfontzPacketScreen();
    void crystalfontzPacketReplies_data();
    void crystalfontzPacketReplies();
    void crystalfontzPacketGarbage();

    void crystalfontzScreen_data();
    void crystalfontzScreen();
    void crystalfontzGarbage();

    void hd44780Serial_data();
    void hd44780Serial();

    void matrixOrbital404Screen_data();
    void matrixOrbital404Screen();
    void matrixOrbital404CharactersAndCursor();
    void moduleSizes_data();
    void moduleSizes();
    void addressCounterReadBack_data();
    void addressCounterReadBack();
};

void tst_SerialProtocols::matrixOrbitalScreen_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArrayList>("rows");

    // One character more than a row holds, so the u shows where text goes after column 20.
    const QByteArray twentyOne = "abcdefghijklmnopqrstu";
    QTest::newRow("text from the top left") << QByteArray("Hello") << screen({"Hello"});
    QTest::newRow("position: column then row, from 1")
        << fe("G\x03\x02") + "ab" << screen({"", "  ab"});
    // Column 0 becomes the first and row 9 the last, so ab starts row 4; column 0x30, which is 48,
    // becomes 20. The first command has a NUL in it and so needs its length.
    QTest::newRow("position out of range is clamped")
        << fe("G\x00\x09", 3) + "ab" + fe("G\x30\x01") + "z"
        << screen({"                   z", "", "", "ab"});
    QTest::newRow("wrap goes on at the next row") << fe("C") + twentyOne
                                                  << screen({twentyOne.left(20), "u"});
    // The controller's memory runs on from the end of the first row, address 0x13, to 0x14, which
    // is the start of the third. With wrap off the firmware leaves that as it is, so the u skips a
    // row.
    QTest::newRow("without wrap text follows the memory: row 0, then row 2")
        << fe("D") + twentyOne << screen({twentyOne.left(20), "", "u"});
    QTest::newRow("wrap past the last row goes to the top")
        << fe("C") + fe("R") + fe("G\x14\x04") + "xy" << screen({"y", "", "", "                   x"});
    // The x fills the last cell of row 4. The y has no cell left, so the rows move up by one: top
    // is lost, second becomes row 1, x ends up on row 3 and y starts the emptied last row.
    QTest::newRow("scroll past the last row moves the rows up")
        << fe("C") + fe("Q") + "top" + fe("G\x01\x02") + "second" + fe("G\x14\x04") + "xy"
        << screen({"second", "", "                   x", "y"});
    QTest::newRow("clear blanks the screen and goes home")
        << QByteArray("junk") + fe("G\x05\x03") + "more" + fe("X") + "A" << screen({"A"});
    QTest::newRow("home") << fe("G\x05\x03") + "ab" + fe("H") + "Z" << screen({"Z", "", "    ab"});
    // After abc the cursor is at the fourth cell. Two steps left put X over b, one step right
    // passes over c without changing it, and Y lands after it.
    QTest::newRow("cursor left and right")
        << QByteArray("abc") + fe("L") + fe("L") + "X" + fe("M") + "Y" << screen({"aXcY"});
    QTest::newRow("custom characters are codes 0-7")
        << QByteArray("\x00\x07", 2) + fe("N\x01" "\x1F\x1F\x1F\x1F\x1F\x1F\x1F\x1F") + "\x01"
        << screen({QByteArray("\x00\x07\x01", 3)});
    // The arguments are column, row, direction and length in dots. Twelve dots from column 2 are 5
    // + 5 + 2: two whole cells, code 4, and one with two dots, code 1. The remaining x's to the
    // right are blanked.
    QTest::newRow("horizontal bar rightwards, the rest of the row cleared")
        << QByteArray("xxxxxxxx") + fe("h") + fe("|\x02\x01\x00\x0C", 5)
        << screen({QByteArray("x\x04\x04\x01                ", 20)});
    QTest::newRow("horizontal bar leftwards, to the row's start")
        << QByteArray("xxxxxxxx") + fe("h") + fe("|\x04\x01\x01\x0C", 5)
        << screen({QByteArray(" \x06\x04\x04xxxx", 8)});
    // 0x32 is 50 dots, ten whole cells; the second bar is 5 dots, one cell. The nine cells left
    // over from the first must go blank.
    QTest::newRow("a shorter bar replaces a longer one")
        << fe("h") + fe("|\x01\x01\x00\x32", 5) + fe("|\x01\x01\x00\x05", 5)
        << screen({QByteArray("\x04", 1)});
    // Twelve dots are 8 + 4: a whole cell on the bottom row, code 7, and a half one above it, code
    // 3. The x written on the top row goes, since a bar owns its whole column.
    QTest::newRow("vertical bar from the bottom, the column above cleared")
        << fe("G\x03\x01") + "x" + fe("v") + fe("=\x03\x0C") << screen({"", "", QByteArray("  \x03", 3), QByteArray("  \x07", 3)});
    // 0x20 is 32 dots, four rows of eight, so the bar fills the column to the top.
    QTest::newRow("thin vertical bar draws the same cells")
        << fe("s") + fe("=\x01\x20") << screen({QByteArray("\x07", 1), QByteArray("\x07", 1), QByteArray("\x07", 1), QByteArray("\x07", 1)});
    // Were an argument taken for text or for a command of its own, something would show before ok
    // or ok would be missing.
    QTest::newRow("outputs, speed, contrast: their arguments are not text")
        << fe("W\x01") + fe("V\x02") + fe("9\x20") + fe("P\x80") + fe("\xC0\x01\x80") + "ok"
        << screen({"ok"});
    QTest::newRow("start-up screen takes a screen's worth of characters")
        << fe("@") + QByteArray(kColumns * kRows, 'S') + "ok" << screen({"ok"});
    QTest::newRow("large digits are skipped") << fe("n") + fe("#\x01\x05") + "ok" << screen({"ok"});
    QTest::newRow("an unknown command is skipped alone") << fe("\x01") + "ok" << screen({"ok"});
    // 0xFE stands where the column is expected, so it is read as column 254 and clamped to 20. The
    // a lands in the last cell of row 2 and b wraps to row 3.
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
    // The rows hold codes alone, so a custom character whose dots went wrong when split would not
    // show there; the CGRAM has to be compared too.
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

    // A horizontal bar's cell has the same dots in its eight rows, with bit 4 as the leftmost of
    // the five: 0x18 is two dots on the left, 0x07 three on the right.
    const auto rows = [](quint8 row) { return QByteArray(8, char(row)); };
    // Seven dots are one whole cell and two dots over. This row looks at the whole cell and the
    // next one at the rest, with the same input.
    QTest::newRow("rightwards: whole cell") << fe("h") + fe("|\x01\x02\x00\x07", 5) << 0 << 1 << rows(0x1F);
    QTest::newRow("rightwards: two dots on the left")
        << fe("h") + fe("|\x01\x02\x00\x07", 5) << 1 << 1 << rows(0x18);
    QTest::newRow("leftwards: three dots on the right")
        << fe("h") + fe("|\x05\x02\x01\x08", 5) << 3 << 1 << rows(0x07);
    QTest::newRow("leftwards: one dot on the right")
        << fe("h") + fe("|\x05\x02\x01\x06", 5) << 3 << 1 << rows(0x01);
    // Eleven dots are 8 + 3, so the bottom cell is full and the one above it, looked at here, has
    // its lowest three rows lit.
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
    // Dots are five wide, so the upper three bits of a row are dropped: 0xE0 is stored as 0x00 and
    // 0xFF as 0x1F. The length of 10 covers the command, the code and eight rows, the last of
    // which is a NUL.
    module.protocol->feed(QByteArray("ab") + fe("N\x05\x11\x0A\x04\x0A\x11\xE0\xFF\x00", 10) + "\x05");
    QCOMPARE(module.lcd.CGRAM().mid(5 * 8, 8), QByteArray("\x11\x0A\x04\x0A\x11\x00\x1F\x00", 8));
    // Loading a character moves the controller's address into CGRAM. The final 0x05 landing right
    // after ab shows that the text position was put back.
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
    // Here 7 is the contrast in one command and an output number in the other. A parser that
    // missed an argument would go on to treat it as something of its own.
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

    // The line's thread answers from the parser alone, before anything is carried out.
    QCOMPARE(answersOfTheParser<MatrixOrbital>(input), replies);
}

void tst_SerialProtocols::matrixOrbitalCursor_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("blinking");
    QTest::addColumn<QPoint>("position");

    // The position is a placeholder in the rows where no cursor shows: the test returns before
    // comparing it.
    QTest::newRow("off at power-on") << QByteArray("ab") << false << false << QPoint();
    QTest::newRow("underline after the text") << fe("J") + "ab" << true << false << QPoint(2, 0);
    QTest::newRow("underline off again") << fe("J") + fe("K") << false << false << QPoint();
    QTest::newRow("blinking block at the position set")
        << fe("S") + fe("G\x05\x03") << true << true << QPoint(4, 2);
    // Drawing the bar writes cells on row 4 and so moves the controller's address. The cursor must
    // return to column 2, row 2, which is (1, 1) counted from 0.
    QTest::newRow("underline stays where the text goes, not where a bar was drawn")
        << fe("J") + fe("G\x02\x02") + fe("h") + fe("|\x01\x04\x00\x10", 5) << true << false << QPoint(1, 1);
    // Twenty characters fill the row exactly. With wrap on, the cursor is already at the start of
    // the next row before any further text comes.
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
    QCOMPARE(module.model.cursorVisible(), shown);
    if (!shown)
        return;
    QCOMPARE(module.model.cursorBlinks(), blinking);
    QCOMPARE(QPoint(module.model.cursorX(), module.model.cursorY()), position);
}

void tst_SerialProtocols::matrixOrbitalLook_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("backlight");
    QTest::addColumn<int>("brightness");
    QTest::addColumn<int>("contrast");
    QTest::addColumn<int>("changes");

    // The last column is how often lookChanged must be emitted, so a change reported twice fails
    // as much as one not reported.
    QTest::newRow("backlight off") << fe("F") << false << 255 << 128 << 1;
    QTest::newRow("backlight off and on for good") << fe("F") + fe("B\x00", 2) << true << 255 << 128 << 2;
    // The module starts with its backlight on, so this command alters nothing and must not emit
    // the signal.
    QTest::newRow("on while on changes nothing") << fe("B\x00", 2) << true << 255 << 128 << 0;
    // Both commands set the same value, so the second wins. Brightness 0x80 gives a light of 50 +
    // 50 * 128 / 255 = 75 percent, in integer division.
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
    // Set up before anything is fed, so the count covers the whole input.
    QSignalSpy spy(module.protocol.get(), &MatrixOrbital::lookChanged);
    feedSplit(module, input);
    const Look look = module.protocol->look();
    QCOMPARE(look.backlight, backlight ? Look::On : Look::Off);
    // Without the backlight the glass is as dark as it gets; brightness dims it on the way.
    QCOMPARE(look.lightPercent, backlight ? 50 + 50 * brightness / 255 : 50);
    QCOMPARE(look.contrast, contrast);
    QCOMPARE(spy.size(), changes);
}

// "On for n minutes": off after that long; "on" without minutes, or "off", cancels it.
void tst_SerialProtocols::matrixOrbitalBacklightMinutes()
{
    Module<MatrixOrbital> module;
    // Shortens a minute to 20 ms: the two minutes below then pass in about 40 ms, and the 100 ms
    // wait further down spans five.
    module.protocol->setMinuteLength(20);
    module.protocol->feed(fe("B\x02"));
    QCOMPARE(module.protocol->look().backlight, Look::On);
    QTRY_COMPARE(module.protocol->look().backlight, Look::Off);

    // The one-minute timer is started and then cancelled in the same feed, so it has no chance to
    // fire in between.
    module.protocol->feed(fe("B\x01") + fe("B\x00", 2));
    // Nothing may turn it off again: waited out well past the minute that was cancelled.
    QTest::qWait(100);
    QCOMPARE(module.protocol->look().backlight, Look::On);
}

// After garbage, at most one command's worth of filler (the start-up screen's, the longest)
// brings the parser back to taking commands.
void tst_SerialProtocols::matrixOrbitalGarbage()
{
    // Several seeds make it likelier that the garbage stops in different places, such as in the
    // middle of a command's arguments.
    for (unsigned seed : {1u, 2u, 3u}) {
        Module<MatrixOrbital> module;
        module.protocol->feed(garbage(seed, 256 * 1024));
        module.protocol->feed(QByteArray(kColumns * kRows + 2, 'x'));
        // The answer has to be the module type and nothing else, which shows that the query was
        // read as a command and that no earlier query was still waiting to be completed.
        QCOMPARE(module.protocol->feed(fe("X") + "ok" + fe("7")), QByteArray("\x09"));
        QCOMPARE(module.row(0).left(2), QByteArray("ok"));
    }
}

void tst_SerialProtocols::lcdTermScreen_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArrayList>("rows");

    const QByteArray full(kColumns, 'f');
    // 0x12 passes an instruction and 0x14 a character. 0x80 is address 0, 0xC2 is 0x42, the third
    // cell of row 2, and 0x94 is 0x14, the first cell of row 3.
    QTest::newRow("instructions and data passed through")
        << QByteArray("\x12\x80\x14H\x14i\x12\xC2\x14!\x12\x94\x14" "3") << screen({"Hi", "  !", "3"});
    QTest::newRow("0x03 clears") << QByteArray("\x14x\x03\x14y") << screen({"y"});
    // Instruction 0x85 sets address 5 and 0x04 makes the address count down, so a lands in the
    // sixth cell and b in the one before it.
    QTest::newRow("passed through: entry mode and shift are the controller's")
        << QByteArray("\x12\x85\x12\x04\x14" "a\x14" "b") << screen({"    ba"});
    QTest::newRow("terminal text, CR and LF") << QByteArray("ab\r\ncd") << screen({"ab", "cd"});
    QTest::newRow("LF alone keeps the column") << QByteArray("ab\ncd") << screen({"ab", "  cd"});
    // A full row leaves the cursor waiting at its end. The line feed that follows must count as
    // the move to row 2, not as one more on top of it.
    QTest::newRow("a full row, then CR LF, skips no row")
        << full + "\n\r" + "x" << screen({full, "x"});
    QTest::newRow("past a full row without CR LF the next row starts")
        << full + "x" << screen({full, "x"});
    // Four line feeds from the first of four rows come back to the first.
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
    // In terminal mode bit 7 marks a byte as a row of dots; the rows expected in CGRAM are those
    // without it.
    for (char row : heart)
        marked.append(char(row | 0x80));
    // 0x10 is CGRAM address 16, the start of code 2. After the eight rows 0x1E goes home, and the
    // escaped 0x02 shows the new character over the a.
    QTest::newRow("terminal: 0x1F, address, rows with bit 7, home")
        << QByteArray("ab\x1F\x10", 4) + marked + "\x1E\x1B\x02" << 2 << heart
        << QByteArray("\x02" "b", 2);
    // Address 8 is code 1. Three rows arrive before the z, so the other five keep the zeros they
    // started with, and the z is shown instead of being lost as the byte that ended the pattern.
    QTest::newRow("terminal: a byte without bit 7 ends the pattern and is text")
        << QByteArray("\x1F\x08", 2) + marked.left(3) + "z" << 1 << heart.left(3) + QByteArray(5, '\0')
        << QByteArray("z ");
    // Instruction 0x58 is 0x40 plus 24, the CGRAM address where code 3 begins. 0x80 then returns
    // to display memory, without which the 0x03 would be written as dots.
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

// The check value of CRC-16/X-25, the CRC Crystalfontz documents, and a packet as the
// module's manual shows it (ping with no data).
void tst_SerialProtocols::crystalfontzPacketCrc()
{
    QCOMPARE(CrystalfontzPacket::crc("123456789"), quint16(0x906E));
    QCOMPARE(cf(CrystalfontzPacket::Ping), QByteArray("\x00\x00\x47\x0F", 4));
}

void tst_SerialProtocols::crystalfontzPacketScreen_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArrayList>("rows");

    const QByteArray hello = cfText(2, 1, "Hello");
    // The last byte is part of the CRC, so flipping one bit of it spoils the packet while its
    // command, length and text stay intact.
    QByteArray badCrc = hello;
    badCrc[badCrc.size() - 1] = char(badCrc.back() ^ 0x01);
    QTest::newRow("text at a column and row") << hello << screen({"", "  Hello"});
    // At column 19 there is room for one character; the y and z are dropped and do not run on to
    // another row.
    QTest::newRow("rows 2 and 3") << cfText(0, 2, "two") + cfText(19, 3, "xyz")
                                  << screen({"", "", "two", QByteArray(19, ' ') + "x"});
    QTest::newRow("clear") << hello + cf(CrystalfontzPacket::Clear) + cfText(0, 0, "a")
                           << screen({"a"});
    QTest::newRow("a bad CRC is dropped, the next packet taken")
        << badCrc + cfText(0, 0, "next") << screen({"next"});
    QTest::newRow("garbled bytes before a packet are skipped")
        << QByteArray("\x41\xFF\x07\x99\x00", 5) + hello << screen({"", "  Hello"});
    QTest::newRow("a length beyond the most is no packet")
        << QByteArray("\x1F\x30", 2) + hello << screen({"", "  Hello"});
    // The first five bytes announce seven bytes of data, so the parser waits for six more, data
    // and CRC, and takes them from the eight of the next packet. When that CRC fails it must look
    // again from inside the bytes it holds, or the second packet would be lost.
    QTest::newRow("a packet cut short by another: the other is found")
        << hello.left(5) + cfText(0, 3, "ok") << screen({"", "", "", "ok"});
    // Rows count from 0, so 4 is one past the last. The packet is well formed; it is its argument
    // that is turned down, and the next packet is taken as usual.
    QTest::newRow("a row beyond the module is refused")
        << cfText(0, 4, "no") + cfText(0, 0, "yes") << screen({"yes"});
    QTest::newRow("custom character shown") << cf(CrystalfontzPacket::SpecialCharacter,
                                                  QByteArray(1, 3) + QByteArray(8, '\x1F'))
                                                   + cfText(0, 0, QByteArray(1, 3))
                                            << screen({QByteArray(1, 3)});
    QTest::newRow("straight to the controller: instruction, then data")
        << cf(CrystalfontzPacket::ControllerDirect, QByteArray("\x00\xC1", 2))
               + cf(CrystalfontzPacket::ControllerDirect, QByteArray("\x01Z", 2))
        << screen({"", " Z"});
    // Text is placed by the position in its own packet and leaves the module's cursor at the top
    // left, so the Z replaces the a.
    QTest::newRow("a direct write starts at the module's cursor, not after the text")
        << cfText(0, 0, "ab") + cf(CrystalfontzPacket::ControllerDirect, QByteArray("\x01Z", 2))
        << screen({"Zb"});
    // Entry mode 0x04 counts down. The a goes to address 0 and b to 0x67, the address before it,
    // which is the last cell of row 4. From column 2, c goes to the third cell and d to the
    // second, giving adc.
    QTest::newRow("text runs the way the host's entry mode says, from where it says")
        << cf(CrystalfontzPacket::ControllerDirect, QByteArray("\x00\x04", 2))
               + cfText(0, 0, "ab") + cfText(2, 0, "cd")
        << screen({"adc", "", "", QByteArray(kColumns - 1, ' ') + "b"});
}

void tst_SerialProtocols::crystalfontzPacketScreen()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArrayList, rows);

    Module<CrystalfontzPacket> whole;
    whole.protocol->feed(input);
    QCOMPARE(whole.rows(), rows);

    Module<CrystalfontzPacket> split;
    feedSplit(split, input);
    QCOMPARE(split.rows(), rows);
}

void tst_SerialProtocols::crystalfontzPacketReplies_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("replies");

    const quint8 reply = CrystalfontzPacket::ReplyKind;
    const quint8 error = CrystalfontzPacket::ErrorKind;
    QByteArray badCrc = cf(CrystalfontzPacket::Ping, "x");
    // A packet is command, length, data, then two CRC bytes; with one byte of data, index 3 is the
    // first of the CRC.
    badCrc[3] = char(badCrc[3] ^ 0x10);
    QTest::newRow("ping echoed") << cf(CrystalfontzPacket::Ping, "abc")
                                 << cf(reply | CrystalfontzPacket::Ping, "abc");
    QTest::newRow("version of a 20 x 4: CFA-635")
        << cf(CrystalfontzPacket::Version) << cf(reply | CrystalfontzPacket::Version, "CFA635:h1.0,k1.0");
    QTest::newRow("text acknowledged") << cfText(0, 0, "a") << cf(reply | CrystalfontzPacket::SendData);
    QTest::newRow("a bad CRC is not answered; the next packet is")
        << badCrc + cf(CrystalfontzPacket::Clear) << cf(reply | CrystalfontzPacket::Clear);
    // The two replies must come in the order of the commands: the plain acknowledgement of the
    // write, then the 16 bytes read back.
    QTest::newRow("user flash kept") << cf(CrystalfontzPacket::WriteUserFlash, QByteArray(16, 'u'))
                                            + cf(CrystalfontzPacket::ReadUserFlash)
                                     << cf(reply | CrystalfontzPacket::WriteUserFlash)
                                            + cf(reply | CrystalfontzPacket::ReadUserFlash, QByteArray(16, 'u'));
    QTest::newRow("over-long arguments refused")
        << cf(CrystalfontzPacket::CursorStyle, "\x01\x02") << cf(error | CrystalfontzPacket::CursorStyle);
    // 0x65 is 101. The refusal carries the command's own number with the error bits, as the other
    // refusals here do.
    QTest::newRow("an argument out of range refused")
        << cf(CrystalfontzPacket::Backlight, "\x65") << cf(error | CrystalfontzPacket::Backlight);
    QTest::newRow("no command of that number") << cf(0x3A) << cf(error | 0x3A);
    QTest::newRow("line two is the CFA-633's alone")
        << cf(CrystalfontzPacket::LineTwo, QByteArray(16, 'x')) << cf(error | CrystalfontzPacket::LineTwo);
    // The answer repeats the device index and fills the eight bytes of its identity with zeros.
    QTest::newRow("no 1-Wire device") << cf(CrystalfontzPacket::ReadDowDevice, "\x05")
                                      << cf(reply | CrystalfontzPacket::ReadDowDevice,
                                            QByteArray("\x05", 1) + QByteArray(8, '\0'));
}

// The module and the line's own thread answer alike, in one piece or byte by byte.
void tst_SerialProtocols::crystalfontzPacketReplies()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, replies);

    Module<CrystalfontzPacket> whole;
    QCOMPARE(whole.protocol->feed(input), replies);
    Module<CrystalfontzPacket> split;
    QCOMPARE(feedSplit(split, input), replies);

    // The line's thread answers from the parser alone, before anything is carried out.
    QCOMPARE(answersOfTheParser<CrystalfontzPacket>(input), replies);
}

// Whatever came before, the module finds the next good packet: the line is never lost for good.
void tst_SerialProtocols::crystalfontzPacketGarbage()
{
    for (unsigned seed : {7u, 8u, 9u}) {
        Module<CrystalfontzPacket> module;
        module.protocol->feed(garbage(seed, 256 * 1024));
        // The garbage may have held instructions that changed the controller, so the function set,
        // entry mode and cursor are put right before the screen is cleared and written.
        const QByteArray setUp = cf(CrystalfontzPacket::ControllerDirect, QByteArray("\x00\x38", 2))
                                 + cf(CrystalfontzPacket::ControllerDirect, QByteArray("\x00\x06", 2))
                                 + cf(CrystalfontzPacket::CursorStyle, QByteArray(1, '\0'))
                                 + cf(CrystalfontzPacket::Clear) + cfText(0, 0, "ok");
        const QByteArray replies = module.protocol->feed(setUp);
        QCOMPARE(module.row(0).left(2), QByteArray("ok"));
        // Just the end is compared, since the packets before the text are answered as well.
        QVERIFY(replies.endsWith(cf(CrystalfontzPacket::ReplyKind | CrystalfontzPacket::SendData)));
    }
}

void tst_SerialProtocols::crystalfontzScreen_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArrayList>("rows");

    const QByteArray full(kColumns, 'f');
    QTest::newRow("text, cursor set") << QByteArray("ab\x11\x03\x02" "cd") << screen({"ab", "", "   cd"});
    QTest::newRow("custom characters at 0x80-0x87")
        << QByteArray("\x19\x02\x1F\x1F\x1F\x1F\x1F\x1F\x1F\x1F\x82") << screen({QByteArray(1, 2)});
    // After the form feed, a is written at the top left; 0x01 goes home again, so b replaces it.
    QTest::newRow("form feed clears, home") << QByteArray("xy\x0C" "a\x01" "b") << screen({"b"});
    QTest::newRow("CR and LF") << QByteArray("ab\r\ncd") << screen({"ab", "cd"});
    // The line feed puts the cursor at the start of row 2. The zero instruction after 0x1E does
    // nothing, and the x that follows shows the cursor was left there.
    QTest::newRow("a direct write starts at the module's cursor")
        << QByteArray("\n\x1E\x00\x00" "x", 5) << screen({"", "x"});
    QTest::newRow("wrap on: a full row goes on below") << full + "x" << screen({full, "x"});
    QTest::newRow("wrap off: the last column is written over")
        << QByteArray("\x18") + full + "x" << screen({full.left(kColumns - 1) + "x"});
    // A line feed keeps the column. The a on row 4 moves up to row 3 and b appears on the new last
    // row one cell to the right.
    QTest::newRow("scroll on: past the last row the screen moves up")
        << QByteArray("\x11\x00\x03" "a\n" "b", 7) << screen({"", "", "a", " b"});
    QTest::newRow("scroll off: past the last row to the top")
        << QByteArray("\x14\x11\x00\x03" "a\n" "b", 8) << screen({" b", "", "", "a"});
    QTest::newRow("backspace blanks the cell before")
        << QByteArray("abc\x08\x08" "X") << screen({"aX"});
    QTest::newRow("over-long cursor position clamped to the screen")
        << QByteArray("\x11\x63\x63" "z") << screen({"", "", "", QByteArray(kColumns - 1, ' ') + "z"});
    // The arguments are the codes of A and B, so they would appear on the screen if they were not
    // taken.
    QTest::newRow("backlight and contrast take their argument, show nothing")
        << QByteArray("\x0E\x41\x0F\x42" "a") << screen({"a"});
    QTest::newRow("straight to the controller") << QByteArray("\x1E\x00\xC0\x1E\x01Q", 6)
                                                << screen({"", "Q"});
    // The host makes the address count down, but the a in the last cell is followed by a scroll
    // and b at the start of row 4. Had the firmware followed that mode, b would be to the left of
    // a.
    QTest::newRow("the host's entry mode does not move the module's text")
        << QByteArray("\x1E\x00\x04\x11\x13\x03" "ab", 8)
        << screen({"", "", QByteArray(kColumns - 1, ' ') + "a", "b"});
}

void tst_SerialProtocols::crystalfontzScreen()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArrayList, rows);

    Module<Crystalfontz> whole;
    QCOMPARE(whole.protocol->feed(input), QByteArray());
    QCOMPARE(whole.rows(), rows);

    Module<Crystalfontz> split;
    feedSplit(split, input);
    QCOMPARE(split.rows(), rows);
}

// Garbage leaves at most a custom character's nine arguments waiting.
void tst_SerialProtocols::crystalfontzGarbage()
{
    for (unsigned seed : {10u, 11u, 12u}) {
        Module<Crystalfontz> module;
        module.protocol->feed(garbage(seed, 256 * 1024));
        // A host starting over: arguments left waiting filled, the controller set up anew.
        module.protocol->feed(QByteArray(9, '\x01')
                              + QByteArray("\x1E\x00\x38\x1E\x00\x06\x0C\x03\x17" "ok", 12));
        QCOMPARE(module.row(0).left(2), QByteArray("ok"));
    }
}

void tst_SerialProtocols::hd44780Serial_data()
{
    QTest::addColumn<QString>("adapter");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("row0");
    QTest::addColumn<int>("brightness");
    QTest::addColumn<QByteArray>("answers");

    // 0x01 clears and 0x82 sets address 2, which gives the two blanks before the text.
    QTest::newRow("lcdserializer: 0xFE escapes an instruction")
        << "hd44780-lcdserializer" << QByteArray("\xFE\x01\xFE\x82" "ab") << QByteArray("  ab") << 255 << QByteArray();
    QTest::newRow("picanlcd: 0x11 an instruction, 0x12 a character")
        << "hd44780-picanlcd" << QByteArray("\x11\x81\x12\x02" "a") << QByteArray(" \x02" "a") << 255 << QByteArray();
    // Without 0x12 before it, 0x02 might be taken for a command; with it, the byte is shown as
    // custom character 2.
    QTest::newRow("picanlcd: LCDd's controller number escapes a character too")
        << "hd44780-picanlcd" << QByteArray("\x01\x00" "a", 3) << QByteArray("\x00" "a", 2) << 255 << QByteArray();
    QTest::newRow("los-panel: 0xFD sets the backlight")
        << "hd44780-los-panel" << QByteArray("\xFD\x00" "a", 3) << QByteArray("a") << 0 << QByteArray();
    QTest::newRow("vdr-wakeup: 0xC0 an instruction, 0xC4 a character, 0xC9 backlight off")
        << "hd44780-vdr-wakeup" << QByteArray("\xC0\x81\xC4\xC5\xC9\xCF" "b") << QByteArray(" \xC5" "b") << 0 << QByteArray();
    // Read as the controller's home instruction, FE 02 would put the c over the a and leave cbc
    // instead of abc.
    QTest::newRow("pertelian: FE 02 is the backlight, not home")
        << "hd44780-pertelian" << QByteArray("ab\xFE\x02" "c") << QByteArray("abc") << 0 << QByteArray();
    QTest::newRow("ezio: FE 06 polls the keys")
        << "hd44780-ezio" << QByteArray("\xFE\x06" "a") << QByteArray("a") << 255 << QByteArray("\xFD\x4F");
}

void tst_SerialProtocols::hd44780Serial()
{
    QFETCH(QString, adapter);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, row0);
    QFETCH(int, brightness);
    QFETCH(QByteArray, answers);

    const QByteArray row = adapter.toLatin1();
    Module<Hd44780Serial> whole{row.constData()};
    QCOMPARE(whole.protocol->feed(input), answers);
    QCOMPARE(whole.row(0).left(row0.size()), row0);
    // Light runs from 50 percent at brightness 0 to 100 at 255.
    QCOMPARE(whole.protocol->look().lightPercent, brightness > 0 ? 50 + 50 * brightness / 255 : 50);

    Module<Hd44780Serial> split{row.constData()};
    QCOMPARE(feedSplit(split, input), answers);
    QCOMPARE(split.rows(), whole.rows());
}

// The LK404's firmware makes its two controllers one screen: text runs on across them, a clear
// clears both, positions reach every row.
void tst_SerialProtocols::matrixOrbital404Screen_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArrayList>("rows");

    const QByteArray row2Full(40, '2');
    QTest::newRow("position on each row")
        << fe("G\x01\x01") + "a" + fe("G\x02\x02") + "b" + fe("G\x03\x03") + "c" + fe("G\x04\x04") + "d"
        << screen404({"a", " b", "  c", "   d"});
    // The apostrophe is 0x27, column 39. The x and y take the last two cells of row 2, which the
    // first controller drives, and z the first of row 3, which belongs to the second.
    QTest::newRow("wrap from the upper half into the lower")
        << fe("G'\x02") + "xyz" << screen404({"", QByteArray(38, ' ') + "xy", "z"});
    // The parenthesis is 0x28, column 40, so p takes the last cell of the last row and q goes back
    // to the first controller.
    QTest::newRow("wrap from the last row to the top")
        << fe("G(\x04") + "pq" << screen404({"q", "", "", QByteArray(39, ' ') + "p"});
    // 160 characters fill the 40 x 4 screen exactly, so a half left uncleared would still show
    // them.
    QTest::newRow("clear clears both halves")
        << QByteArray(160, '#') + fe("X") + "ok" << screen404({"ok"});
    // The 40 fours fill row 4 and new forces one scroll. The word third moves from row 3 to row 2,
    // so it has to be copied from one controller's memory to the other's.
    QTest::newRow("scrolling moves the lower half's rows into the upper")
        << fe("Q") + fe("G\x01\x03") + "third" + fe("G\x01\x04") + QByteArray(40, '4') + "new"
        << screen404({"", "third", QByteArray(40, '4'), "new"});
    QTest::newRow("cursor left steps back within the lower half")
        << fe("G\x03\x03") + "ab" + fe("L") + "X" << screen404({"", "", "  aX"});
}

void tst_SerialProtocols::matrixOrbital404Screen()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArrayList, rows);

    Lk404 whole;
    whole.protocol->feed(input);
    QCOMPARE(whole.rows(), rows);

    Lk404 split;
    for (char byte : input)
        split.protocol->feed(QByteArrayView(&byte, 1));
    QCOMPARE(split.rows(), rows);
}

// A custom character shows on every row; the cursor is where text goes next, on whichever half.
void tst_SerialProtocols::matrixOrbital404CharactersAndCursor()
{
    Lk404 m;
    m.protocol->feed(fe("N\x02" "\x0E\x11\x11\x11\x11\x11\x0E\x00", 10) + fe("G\x01\x01") + "\x02"
                     + fe("G\x01\x04") + "\x02");
    // The character was sent once but both controllers must hold it, since each draws its rows
    // from its own CGRAM.
    QCOMPARE(m.hardware.controller(0)->CGRAM(), m.hardware.controller(1)->CGRAM());
    const TTallGlyphImage ring = m.shown(0, 0);
    // A column has a bit for each row, the top one lowest. Rows 1 to 5 of the pattern are 0x11,
    // whose bit 4 is the leftmost dot, so bits 1 to 5 are set, which is 0x3E; the 0x0E rows above
    // and below leave it dark.
    QCOMPARE(ring[0], quint16(0x3E)); // rows 1-5 of the leftmost column
    QCOMPARE(m.shown(0, 3), ring);

    m.protocol->feed(fe("J") + fe("G\x05\x04"));
    // Row 4 belongs to the second controller, so its cursor shows and the first one's must be off;
    // moving to row 2 below swaps them. Two cursors at once would mean the old half was not
    // switched off.
    QVERIFY(m.model.secondCursorVisible());
    QCOMPARE(m.model.secondCursorPosition(), QPoint(4, 3));
    QVERIFY(!m.model.cursorVisible());

    m.protocol->feed(fe("G\x07\x02"));
    QVERIFY(!m.model.secondCursorVisible());
    QVERIFY(m.model.cursorVisible());
    QCOMPARE(QPoint(m.model.cursorX(), m.model.cursorY()), QPoint(6, 1));

    // The module says what it is.
    QCOMPARE(m.protocol->feed(fe("7")), QByteArray(1, char(MatrixOrbital::ModuleType404)));
}

void tst_SerialProtocols::moduleSizes_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("size");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("CFA-633") << "crystalfontz-packet" << "16x2" << true;
    QTest::newRow("no 40 x 2 Crystalfontz packet module") << "crystalfontz-packet" << "40x2" << false;
    QTest::newRow("CFA-634") << "crystalfontz" << "20x4" << true;
    QTest::newRow("no 20 x 2 CFA-632/634") << "crystalfontz" << "20x2" << false;
    QTest::newRow("LK204") << "matrixorbital" << "20x4" << true;
    QTest::newRow("no 50 x 9 Matrix Orbital") << "matrixorbital" << "50x9" << false;
    QTest::newRow("HD44780 40 x 2") << "hd44780-lcdserializer" << "40x2" << true;
    // 7 x 3 is 21 cells, well under the 80 of the row after it, so what is refused here is the
    // number of rows.
    QTest::newRow("HD44780: no 3 rows") << "lcdterm" << "7x3" << false;
    QTest::newRow("HD44780: no more than 80 cells") << "hd44780-ezio" << "40x4" << false;
    QTest::newRow("ethlcd: one HD44780") << "" << "50x9" << false;
    QTest::newRow("LK404") << "matrixorbital" << "40x4" << true;
    QTest::newRow("no 27 x 4 Matrix Orbital") << "matrixorbital" << "27x4" << false;
    QTest::newRow("ethlcd addresses one of a 40 x 4's controllers") << "" << "40x4" << false;
    QTest::newRow("ethlcd addresses one of a 27 x 4's controllers") << "" << "27x4" << false;
    QTest::newRow("LCDTerm addresses one controller") << "lcdterm" << "40x4" << false;
    QTest::newRow("no 40 x 4 Crystalfontz") << "crystalfontz" << "40x4" << false;
}

void tst_SerialProtocols::moduleSizes()
{
    QFETCH(QString, protocol);
    QFETCH(QString, size);
    QFETCH(bool, accepted);

    // An empty name in the table stands for ethlcd.
    const ProtocolInfo *info = protocolNamed(protocol.isEmpty() ? QStringLiteral("ethlcd") : protocol);
    QVERIFY(info);
    const QStringList parts = size.split(QLatin1Char('x'));
    // The result is a message saying why the size does not suit, or empty when it does.
    const QString problem = sizeProblem(*info, parts.at(0).toInt(), parts.at(1).toInt());
    QCOMPARE(problem.isEmpty(), accepted);
    // The message names what the kind does take, on one line.
    if (!accepted) {
        QVERIFY2(problem.contains(QStringLiteral("20x4")) || problem.contains(QStringLiteral("16x2")),
                 qPrintable(problem));
        QVERIFY(!problem.contains(QLatin1Char('\n')));
    }
}

// Writes that run past a line's end, some after the host changed the entry mode behind the
// firmware's back: however the line cuts the bytes, the controller ends where it does when they
// come whole, because the firmware asks the controller where its counter is instead of working it
// out.
void tst_SerialProtocols::addressCounterReadBack_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArrayList>("rows");

    // Six more than a row holds, so the run crosses at least one row's end from wherever it
    // starts.
    const QByteArray pastTheEnd(26, 'p');
    const QByteArray p20(20, 'p');
    // From column 18, abc fills row 1 and the memory goes on at row 3 with defgh. The step right
    // leaves one blank before the z.
    QTest::newRow("Matrix Orbital without wrap")
        << "matrixorbital" << fe("D") + fe("G\x12\x01") + "abcdefgh" + fe("J") + fe("M") + "z"
        << screen({"                 abc", "", "defgh z"});
    // Five p's finish row 4, twenty fill it again after a scroll and one is left after another.
    // From the cell after that, two steps left pass the start of row 4, address 0x54, to 0x53,
    // which is the end of row 2; so y replaces the last p there.
    QTest::newRow("Matrix Orbital with wrap and scroll")
        << "matrixorbital" << fe("Q") + fe("G\x10\x04") + pastTheEnd + fe("L") + fe("L") + "y"
        << screen({"", "               ppppy", p20, "p"});
    // The last instruction shifts the display with every write.
    QTest::newRow("LCDTerm, decrementing")
        << "lcdterm" << QByteArray("\x12\x04" "abc\x12\x06\x1E") + pastTheEnd + "\x12\x07q"
        << screen({QByteArray(19, 'p'), "pppppq", "                   p", "                   p"});
    // 0x93 is address 0x13, so X takes the last cell of row 1 and Y, at 0x14, the first of row 3.
    // The terminal text then starts at the top left: 20 p's cover the X and six go to row 2, while
    // the Y stays.
    QTest::newRow("LCDTerm, straight to the controller")
        << "lcdterm" << QByteArray("\x12\x93\x14X\x14Y") + pastTheEnd
        << screen({p20, "pppppp", "Y"});
    // The host's countdown does not affect the text: abc and 17 p's fill row 1 and the other nine
    // go to row 2. The direct Z lands in the tenth cell, where the cursor is.
    QTest::newRow("CFA-632/634, decrementing")
        << "crystalfontz"
        << QByteArray("\x06\x1E\x00\x04" "abc\x1E\x00\x06", 10) + pastTheEnd + "\x1E\x01Z"
        << screen({"abc" + QByteArray(17, 'p'), "pppppppppZ"});
    // Column 16 leaves four cells. The first p's fill them and the remaining 22 are written over
    // the last one.
    QTest::newRow("CFA-632/634 without wrap")
        << "crystalfontz" << QByteArray("\x18\x11\x10\x01") + pastTheEnd
        << screen({"", "                pppp"});
    QTest::newRow("CFA-633/635, decrementing")
        << "crystalfontz-packet"
        << cf(CrystalfontzPacket::CursorStyle, "\x02")
               + cf(CrystalfontzPacket::ControllerDirect, QByteArray("\x00\x04", 2))
               + cfText(14, 0, "abcdefgh") + cf(CrystalfontzPacket::ControllerDirect, "\x01Q")
               + cfText(0, 1, "xy")
        << screen({"Q        fedcba", "x", "                   y"});
    // Entry mode 0x05 counts down and shifts. From address 0x12, 19 p's reach address 0 and seven
    // more fill 0x67 down to 0x61. The 26 shifts to the right leave the first column showing
    // offset 14 of a 40-character line, so row 1 shows offsets 14 to 33, with p's in 14 to 18, and
    // row 3 goes on from 34 and around to 13.
    QTest::newRow("serial HD44780, shifting")
        << "hd44780-lcdserializer" << QByteArray("\xFE\x0E\xFE\x05\xFE\x92") + pastTheEnd
        << screen({"ppppp", "                   p", "      pppppppppppppp", "pppppp"});
    // 0x93 is the last cell of row 1, and the address counts down from there, so the letters stand
    // in reverse.
    QTest::newRow("ethlcd, decrementing")
        << "ethlcd" << QByteArray("\x01\x0E\x01\x04\x01\x93\x02" "a\x02" "b\x02" "c")
        << screen({"                 cba"});
}

void tst_SerialProtocols::addressCounterReadBack()
{
    QFETCH(QString, protocol);
    QFETCH(QByteArray, input);
    QFETCH(QByteArrayList, rows);
    const QByteArray row = protocol.toLatin1();

    // What two modules must agree on. The rows alone would not tell that a counter or cursor ended
    // elsewhere, which would show up with the next write.
    struct Screen
    {
        QByteArrayList rows;
        QByteArray cgram;
        int counter;
        bool cursor;
        QPoint at;
        bool operator==(const Screen &o) const
        {
            return rows == o.rows && cgram == o.cgram && counter == o.counter
                   && cursor == o.cursor && at == o.at;
        }
    };
    const auto screenOf = [](const Module<ModuleProtocol> &module) {
        // The busy flag is bit 7 of what is read; the mask leaves the address.
        return Screen{module.rows(), module.lcd.CGRAM(), module.lcd.ReadBusyFlagAndAddress() & 0x7F,
                      module.model.cursorVisible(),
                      QPoint(module.model.cursorX(), module.model.cursorY())};
    };

    Module<ModuleProtocol> whole{row.constData()};
    whole.protocol->feed(input);
    const Screen expected = screenOf(whole);
    QCOMPARE(expected.rows, rows);

    // Tries each cut between two bytes, from after the first to before the last, with new modules
    // so that no state carries over. A message names the cut that failed.
    for (qsizetype at = 1; at < input.size(); ++at) {
        Module<ModuleProtocol> split{row.constData()};
        split.protocol->feed(input.first(at));
        split.protocol->feed(input.sliced(at));
        QVERIFY2(screenOf(split) == expected, qPrintable(QStringLiteral("cut at %1").arg(at)));
    }
    Module<ModuleProtocol> byByte{row.constData()};
    feedSplit(byByte, input);
    QVERIFY(screenOf(byByte) == expected);
}

QTEST_MAIN(tst_SerialProtocols)
#include "tst_serialprotocols.moc"
