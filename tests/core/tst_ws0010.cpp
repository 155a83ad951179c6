// SPDX-License-Identifier: MIT
// The WS0010 variant of the controller: its font-table bits, its power and graphic-mode bits, its
// graphic RAM as the glass shows it, and its reads and busy times; and that the HD44780 keeps
// reading the same bytes as it always did.
#include "dotmatrixmodel.h"
#include "hd44780module.h"
#include "uHD44780.h"
#include "uHD44780Rom.h"

#include <QtTest/QtTest>

using namespace uDotrel;

namespace {

constexpr int kData = 0x100;
using Program = QList<int>;

void run(THD44780 &chip, const Program &program)
{
    for (int step : program) {
        if (step & kData)
            chip.WriteData(quint8(step));
        else
            chip.WriteInstruction(quint8(step));
    }
}

Program data(std::initializer_list<int> bytes)
{
    Program p;
    for (int b : bytes)
        p.append(kData | b);
    return p;
}

Program text(const char *s)
{
    Program p;
    for (; *s; ++s)
        p.append(kData | quint8(*s));
    return p;
}

// A 16 x 2 module as luma.oled sets it up: 8 bits, two lines, display off, power off, entry
// mode, then power on (in graphic mode or not) and the display on.
struct Oled
{
    DotMatrixModel model;
    THD44780 chip{&model};

    explicit Oled(THD44780::TVariant variant = THD44780::Ws0010, int columns = 16)
    {
        chip.SetVariant(variant);
        chip.SetFullCells(true);
        chip.SetSize(columns, 2);
        run(chip, {0x38, 0x08, 0x06, 0x0C});
    }

    QByteArray row(int y) const
    {
        QByteArray r;
        for (int x = 0; x < model.columns(); ++x)
            r.append(char(model.codeAt(x, y)));
        return r;
    }

    // The dots the cell at (x, y) shows, as the glyph of its code.
    TTallGlyphImage cell(int x, int y) const { return model.glyphImage(model.codeAt(x, y)); }

    bool glassDark() const
    {
        for (int y = 0; y < model.rows(); ++y)
            for (int x = 0; x < model.columns(); ++x)
                if (cell(x, y) != TTallGlyphImage{})
                    return false;
        return true;
    }
};

} // namespace

Q_DECLARE_METATYPE(uDotrel::TTallGlyphImage)
Q_DECLARE_METATYPE(uDotrel::THD44780::TVariant)
Q_DECLARE_METATYPE(uDotrel::THD44780Rom)

class tst_Ws0010 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void modeAndPower_data();
    void modeAndPower();
    void fontTable_data();
    void fontTable();
    void fontTableDraws_data();
    void fontTableDraws();
    void graphicWrites_data();
    void graphicWrites();
    void graphicReads();
    void leavingGraphicModeShowsTheText();
    void busyTime_data();
    void busyTime();
    void lumaFourBitStartAndPicture();
    void moduleHasTheOledGlass();
};

// What cursor/display shift does with its two low bits set, on each chip. "Hi" is in DDRAM.
void tst_Ws0010::modeAndPower_data()
{
    QTest::addColumn<THD44780::TVariant>("variant");
    QTest::addColumn<Program>("program");
    QTest::addColumn<bool>("power");
    QTest::addColumn<bool>("graphic");
    QTest::addColumn<int>("address");
    QTest::addColumn<QByteArray>("row");

    const auto ws = THD44780::Ws0010;
    QTest::newRow("0x13 turns the power off and darkens the glass")
        << ws << Program{0x13} << false << false << 2 << QByteArray("  ");
    QTest::newRow("0x17 turns it on again, in character mode")
        << ws << Program{0x13, 0x17} << true << false << 2 << QByteArray("Hi");
    QTest::newRow("0x1F is graphic mode at column 0")
        << ws << Program{0x1F} << true << true << 0 << QByteArray("\x80\x81");
    QTest::newRow("0x1B is graphic mode, dark")
        << ws << Program{0x1B} << false << true << 0 << QByteArray("  ");
    QTest::newRow("display off in graphic mode is dark")
        << ws << Program{0x1F, 0x08} << true << true << 0 << QByteArray("  ");
    QTest::newRow("0x14 still moves the cursor right")
        << ws << Program{0x14} << true << false << 3 << QByteArray("Hi");
    QTest::newRow("0x1C still shifts the display right")
        << ws << Program{0x1C} << true << false << 2 << QByteArray(" H");
    QTest::newRow("the HD44780 takes 0x17 as a cursor move")
        << THD44780::Hd44780 << Program{0x17} << true << false << 3 << QByteArray("Hi");
    QTest::newRow("the HD44780 takes 0x1F as a display shift")
        << THD44780::Hd44780 << Program{0x1F} << true << false << 2 << QByteArray(" H");
}

void tst_Ws0010::modeAndPower()
{
    QFETCH(THD44780::TVariant, variant);
    QFETCH(Program, program);
    QFETCH(bool, power);
    QFETCH(bool, graphic);
    QFETCH(int, address);
    QFETCH(QByteArray, row);

    Oled oled(variant, 2);
    run(oled.chip, text("Hi") + program);
    QCOMPARE(oled.chip.PowerOn(), power);
    QCOMPARE(oled.chip.GraphicMode(), graphic);
    QCOMPARE(int(oled.chip.ReadBusyFlagAndAddress()), address);
    QCOMPARE(oled.row(0), row);
    QCOMPARE(oled.chip.DDRAM().left(2), QByteArray("Hi")); // kept through all of it
}

void tst_Ws0010::fontTable_data()
{
    QTest::addColumn<THD44780::TVariant>("variant");
    QTest::addColumn<Program>("program");
    QTest::addColumn<int>("table");

    QTest::newRow("FT00 English/Japanese") << THD44780::Ws0010 << Program{0x38} << 0;
    QTest::newRow("FT01 Western European I") << THD44780::Ws0010 << Program{0x39} << 1;
    QTest::newRow("FT10 English/Russian") << THD44780::Ws0010 << Program{0x3A} << 2;
    QTest::newRow("FT11 Western European II, 4 bits") << THD44780::Ws0010 << Program{0x2B} << 3;
    QTest::newRow("the last function set counts") << THD44780::Ws0010 << Program{0x3B, 0x3A} << 2;
    QTest::newRow("the HD44780 has none") << THD44780::Hd44780 << Program{0x3B} << 0;
}

void tst_Ws0010::fontTable()
{
    QFETCH(THD44780::TVariant, variant);
    QFETCH(Program, program);
    QFETCH(int, table);

    Oled oled(variant);
    run(oled.chip, program);
    QCOMPARE(oled.chip.FontTable(), table);
    oled.chip.Reset();
    QCOMPARE(oled.chip.FontTable(), 0);
}

// In character mode the glass draws codes 16-255 from the font table the last function set
// chose, with as many rows as the font's cell has: a ROM chosen for the HD44780 has no say.
void tst_Ws0010::fontTableDraws_data()
{
    QTest::addColumn<THD44780::TVariant>("variant");
    QTest::addColumn<Program>("program");
    QTest::addColumn<THD44780Rom>("rom");
    QTest::addColumn<int>("rows");

    QTest::newRow("FT00 at power-on, 5 x 8") << THD44780::Ws0010 << Program{} << romWs0010Ft00 << 8;
    QTest::newRow("FT01, 5 x 8") << THD44780::Ws0010 << Program{0x39} << romWs0010Ft01 << 8;
    QTest::newRow("FT10, 5 x 10") << THD44780::Ws0010 << Program{0x36} << romWs0010Ft10 << 11;
    QTest::newRow("FT11, 5 x 10, 4 bits") << THD44780::Ws0010 << Program{0x27} << romWs0010Ft11 << 11;
    QTest::newRow("back to FT00") << THD44780::Ws0010 << Program{0x3B, 0x38} << romWs0010Ft00 << 8;
    QTest::newRow("the HD44780 draws its ROM") << THD44780::Hd44780 << Program{0x3B} << romA02 << 8;
}

void tst_Ws0010::fontTableDraws()
{
    QFETCH(THD44780::TVariant, variant);
    QFETCH(Program, program);
    QFETCH(THD44780Rom, rom);
    QFETCH(int, rows);

    Oled oled(variant);
    oled.chip.SetRom(romA02);
    run(oled.chip, program + Program{0x80} + data({0x41, 0xE7, 0xC4, 0x10}));
    QCOMPARE(oled.chip.ShownRom(), rom);
    QCOMPARE(oled.model.dotRows(), rows);
    const std::array<TTallGlyphImage, 256> &images = HD44780RomImages(rom);
    for (int code = 0x10; code < 256; ++code)
        QCOMPARE(oled.model.glyphImage(quint8(code)), images[code]);
    for (int x = 0; x < 4; ++x)
        QCOMPARE(oled.cell(x, 0), images[quint8(oled.chip.DDRAM().at(x))]);
}

// Graphic mode: the DDRAM address is the column, the CGRAM address the line, each byte a column
// of dots, bit 0 at the top; a cell shows five columns.
void tst_Ws0010::graphicWrites_data()
{
    QTest::addColumn<Program>("program");
    QTest::addColumn<int>("column"); // of the graphic RAM: line * 100 + column
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("address");

    QTest::newRow("line 1, from column 7")
        << (Program{0x87, 0x41} + data({0x81, 0xFF})) << 107 << QByteArray("\x81\xFF") << 9;
    QTest::newRow("column 99 runs on to column 0 of its line")
        << (Program{0xE3, 0x40} + data({0x01, 0x02})) << 0 << QByteArray("\x02") << 1;
    QTest::newRow("decrementing runs backwards")
        << (Program{0x04, 0x85, 0x40} + data({0x10, 0x20})) << 4 << QByteArray("\x20\x10") << 3;
    QTest::newRow("column 100 is column 0")
        << (Program{0xE4, 0x41} + data({0x55})) << 100 << QByteArray("\x55") << 1;
    QTest::newRow("the CGRAM address's bit 0 alone picks the line")
        << (Program{0x80, 0x7E} + data({0x3C})) << 0 << QByteArray("\x3C") << 1;
}

void tst_Ws0010::graphicWrites()
{
    QFETCH(Program, program);
    QFETCH(int, column);
    QFETCH(QByteArray, bytes);
    QFETCH(int, address);

    Oled oled;
    run(oled.chip, Program{0x1F} + program);
    QCOMPARE(oled.chip.GraphicRAM().mid(column, bytes.size()), bytes);
    QCOMPARE(int(oled.chip.ReadBusyFlagAndAddress()), address);
    for (int i = 0; i < bytes.size(); ++i) {
        const int line = (column + i) / THD44780::GraphicColumns;
        const int x = (column + i) % THD44780::GraphicColumns;
        QCOMPARE(oled.cell(x / 5, line)[x % 5], quint16(quint8(bytes[i])));
    }
}

void tst_Ws0010::graphicReads()
{
    Oled oled;
    run(oled.chip, Program{0x1F, 0x8A, 0x41} + data({0xA5, 0x5A, 0x0F}) + Program{0x8A});
    QCOMPARE(oled.chip.ReadData(), quint8(0xA5));
    QCOMPARE(oled.chip.ReadData(), quint8(0x5A));
    QCOMPARE(oled.chip.ReadBusyFlagAndAddress(), quint8(0x0C));
    run(oled.chip, {0x40, 0x8A}); // the same column on line 0 is empty
    QCOMPARE(oled.chip.ReadData(), quint8(0x00));
}

// Character mode's codes come back with their font table's glyphs; the picture waits in graphic RAM.
void tst_Ws0010::leavingGraphicModeShowsTheText()
{
    Oled oled;
    run(oled.chip, text("AB") + Program{0x1F, 0x80, 0x40} + data({0x7F, 0x41, 0x41, 0x41, 0x7F}));
    QCOMPARE(oled.cell(0, 0), (TTallGlyphImage{0x7F, 0x41, 0x41, 0x41, 0x7F}));
    run(oled.chip, {0x17});
    QCOMPARE(oled.row(0).left(3), QByteArray("AB "));
    QCOMPARE(oled.cell(0, 0), HD44780RomImages(romWs0010Ft00)['A']);
    QCOMPARE(oled.model.glyphImage(0x80), HD44780RomImages(romWs0010Ft00)[0x80]);
    run(oled.chip, {0x1F});
    QCOMPARE(oled.cell(0, 0), (TTallGlyphImage{0x7F, 0x41, 0x41, 0x41, 0x7F}));
    run(oled.chip, {0x01}); // clear display empties the graphic RAM too
    QVERIFY(oled.glassDark());
}

void tst_Ws0010::busyTime_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<qint64>("nanoseconds");

    QTest::newRow("clear display") << 0x01 << qint64(6200000);
    QTest::newRow("return home") << 0x02 << qint64(1520000);
    QTest::newRow("power and mode") << 0x1F << qint64(37000);
    QTest::newRow("graphic data write") << (kData | 0xFF) << qint64(37000);
}

void tst_Ws0010::busyTime()
{
    QFETCH(int, step);
    QFETCH(qint64, nanoseconds);

    qint64 now = 1000;
    Oled oled;
    oled.chip.SetClock([&now] { return now; });
    oled.chip.SetSimulateTiming(true);
    run(oled.chip, {0x1F});
    now += THD44780::InstructionTime;
    run(oled.chip, {step});
    now += nanoseconds - 1;
    QVERIFY(oled.chip.ReadBusyFlagAndAddress() & 0x80);
    now += 1;
    QVERIFY(!(oled.chip.ReadBusyFlagAndAddress() & 0x80));
}

// luma.oled's start on four data lines, nibble by nibble: five zero nibbles, then 4 bits and the
// function set, display off, power off, entry mode, graphic mode with the power on, display on.
// A strict WS0010 takes it without the HD44780's three function sets.
void tst_Ws0010::lumaFourBitStartAndPicture()
{
    Oled oled;
    qint64 now = 0;
    oled.chip.SetClock([&now] { return now += 50000; }); // 50 us between the driver's steps
    oled.chip.Reset();
    oled.chip.SetStrict(true);
    QStringList violations;
    connect(&oled.chip, &THD44780::StrictViolation, this,
            [&](qint64, const QString &instruction, const QString &message) {
                violations << instruction + QLatin1String(": ") + message;
            });
    auto strobe = [&](bool rs, quint8 nibble) {
        oled.chip.SetPins(rs, false, true, quint8(nibble << 4));
        oled.chip.SetPins(rs, false, false, quint8(nibble << 4));
    };
    for (quint8 nibble : {0, 0, 0, 0, 0, 2, 2, 9})
        strobe(false, nibble);
    for (quint8 byte : {0x08, 0x13, 0x06, 0x1F, 0x0C, 0x83, 0x41}) {
        strobe(false, byte >> 4);
        strobe(false, byte & 0x0F);
    }
    for (quint8 byte : {0x80, 0xC0}) {
        strobe(true, byte >> 4);
        strobe(true, byte & 0x0F);
    }
    QCOMPARE(violations, QStringList());
    QCOMPARE(oled.chip.FontTable(), 1);
    QVERIFY(oled.chip.GraphicMode() && oled.chip.PowerOn() && oled.chip.DisplayOn());
    QCOMPARE(oled.chip.GraphicRAM().mid(103, 2), QByteArray("\x80\xC0"));
}

// The module's glass: black with yellow dots, the same at any backlight; dark when off.
void tst_Ws0010::moduleHasTheOledGlass()
{
    Hd44780Module module(16, 2);
    module.setVariant(THD44780::Ws0010);
    QCOMPARE(module.controller()->Variant(), THD44780::Ws0010);
    const DotMatrixModel &model = *module.model();
    QCOMPARE(model.colorScheme(), lcdcOledYellow);
    const QImage dark = module.picture();
    module.setLook(50, 128);
    QCOMPARE(model.foreColor(), ColorSchemeColors(lcdcOledYellow).fore);
    QCOMPARE(model.panelColor(), ColorSchemeColors(lcdcOledYellow).panel);
    QCOMPARE(module.picture(), dark);
    THD44780 &chip = *module.controller();
    for (int step : {0x38, 0x0C, 0x06, 0x01})
        chip.WriteInstruction(quint8(step));
    chip.WriteData('W');
    QVERIFY(module.picture() != dark);
    chip.WriteInstruction(0x13);
    QCOMPARE(module.picture(), dark);
}

QTEST_MAIN(tst_Ws0010)
#include "tst_ws0010.moc"
