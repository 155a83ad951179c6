// SPDX-License-Identifier: MIT
// I2C backpacks in front of the HD44780: the port expanders' pin maps, backlight and reads, the
// bus's bit timing, and the chip's strict checks, each shown by a sequence that breaks its rule
// and one that keeps it. Time is the test's own clock, so nothing depends on the machine's speed.
#include "dotmatrixmodel.h"
#include "uHD44780.h"
#include "uPortExpander.h"

#include <QtTest/QtTest>

using namespace uDotrel;

namespace {

constexpr qint64 us = 1000;
constexpr qint64 ms = 1000000;

QByteArray rowOf(const DotMatrixModel &model, int y)
{
    QByteArray row;
    for (int x = 0; x < model.columns(); ++x)
        row += char(model.codeAt(x, y));
    return row;
}

// A backpack driver's byte for one nibble with the given lines, composed from the map alone.
quint8 portByte(const TBackpackPins &p, bool rs, bool rw, bool e, quint8 nibble, bool light)
{
    quint8 b = 0;
    const auto set = [&b](int pin, bool on) {
        if (on && pin >= 0)
            b |= quint8(1 << pin);
    };
    set(p.RS, rs);
    set(p.RW, rw);
    set(p.E, e);
    set(p.D4, nibble & 1);
    set(p.D5, nibble & 2);
    set(p.D6, nibble & 4);
    set(p.D7, nibble & 8);
    set(p.Backlight, light == p.BacklightActiveHigh);
    return b;
}

// A chip with an expander, both on the test's clock, which the test moves on by hand.
struct Bench
{
    explicit Bench(TPortExpander::TKind kind = TPortExpander::pxPCF8574,
                   const TBackpackPins &pins = TBackpackPins::Standard())
        : chip(&model)
        , port(&chip, kind, pins)
    {
        chip.SetClock([this] { return now; });
        port.SetClock([this] { return now; });
        if (kind == TPortExpander::pxMCP23008)
            port.Write(QByteArray::fromHex("0000")); // IODIR: all outputs, as drivers set it
    }

    void write(const QByteArray &bytes)
    {
        if (port.Kind() == TPortExpander::pxMCP23008)
            port.Write(char(TPortExpander::regGPIO) + bytes);
        else
            port.Write(bytes);
    }

    // One nibble, strobed the way backpack drivers do: lines, E high, E low.
    void nibble(bool rs, quint8 value, bool light = true)
    {
        const TBackpackPins p = port.Pins();
        for (bool e : {false, true, false})
            write(QByteArray(1, char(portByte(p, rs, false, e, value, light))));
        now += 2 * ms; // the driver waits out every instruction
    }

    void byte(bool rs, quint8 value)
    {
        nibble(rs, value >> 4);
        nibble(rs, value & 0x0F);
    }

    // The power-on sequence into 4-bit mode, two lines, display on, then \a text.
    void start(const char *text = "")
    {
        now += 50 * ms;
        for (int i = 0; i < 3; ++i) {
            nibble(false, 0x3);
            now += 5 * ms;
        }
        nibble(false, 0x2);
        for (quint8 instruction : {0x28, 0x0C, 0x06, 0x01})
            byte(false, instruction);
        for (; *text; ++text)
            byte(true, quint8(*text));
    }

    qint64 now = 1000 * ms;
    DotMatrixModel model;
    THD44780 chip;
    TPortExpander port;
};

} // namespace

namespace {

// A step of a hand-written sequence at the chip's pins or registers, \a after the step before.
struct Step
{
    enum Kind { Instruction, Data, Pins } kind;
    qint64 after;
    quint8 value;
    bool rs = false;
    bool e = false;
};
using Sequence = QList<Step>;

Step ins(qint64 after, quint8 v)
{
    return {Step::Instruction, after, v};
}
Step dat(qint64 after, quint8 v)
{
    return {Step::Data, after, v};
}
Step pins(qint64 after, bool rs, bool e, quint8 d)
{
    return {Step::Pins, after, d, rs, e};
}

// Power-on and reset as the datasheet wants them, then 8-bit, two lines, display on.
Sequence powerUp()
{
    return {ins(50 * ms, 0x30), ins(5 * ms, 0x30), ins(200 * us, 0x30),
            ins(100 * us, 0x38), ins(100 * us, 0x0C), ins(100 * us, 0x06)};
}

// Into 4-bit mode through the pins, strobes 1 us wide and 100 us apart.
Sequence fourBit()
{
    return {pins(100 * us, false, true, 0x20), pins(1 * us, false, false, 0x20),
            pins(100 * us, false, true, 0x20), pins(1 * us, false, false, 0x20),
            pins(1 * us, false, true, 0x80), pins(1 * us, false, false, 0x80)};
}

} // namespace

Q_DECLARE_METATYPE(TBackpackPins)
Q_DECLARE_METATYPE(Sequence)

class TestPortExpander : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pinMaps_data();
    void pinMaps();
    void standardMapBytes();
    void backlight_data();
    void backlight();
    void readsThroughTheExpander_data();
    void readsThroughTheExpander();
    void pcfLowLatchHoldsTheLine();
    void busClockTimesTheBytes_data();
    void busClockTimesTheBytes();
    void strict_data();
    void strict();
    void strictIsOffByDefault();
};

void TestPortExpander::pinMaps_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<TBackpackPins>("pins");
    QTest::newRow("PCF8574, standard") << int(TPortExpander::pxPCF8574) << TBackpackPins::Standard();
    QTest::newRow("PCF8574A, data on P0-P3")
        << int(TPortExpander::pxPCF8574A) << TBackpackPins::LowDataNibble();
    QTest::newRow("MCP23008, Adafruit") << int(TPortExpander::pxMCP23008) << TBackpackPins::Adafruit();
    TBackpackPins custom;
    custom.RS = 7;
    custom.RW = -1;
    custom.E = 6;
    custom.D4 = 3;
    custom.D5 = 2;
    custom.D6 = 1;
    custom.D7 = 0;
    custom.Backlight = 5;
    QTest::newRow("PCF8574, custom reversed data") << int(TPortExpander::pxPCF8574) << custom;
}

void TestPortExpander::pinMaps()
{
    QFETCH(int, kind);
    QFETCH(TBackpackPins, pins);
    Bench bench(TPortExpander::TKind(kind), pins);
    bench.start("Backpack!");
    QCOMPARE(rowOf(bench.model, 0), QByteArray("Backpack!       "));
    bench.byte(false, 0xC0);
    bench.byte(true, 'x');
    QCOMPARE(rowOf(bench.model, 1), QByteArray("x               "));
}

// The bytes a PCF8574 backpack driver really sends: 0x3C/0x38 strobe 0x3 with the light on.
void TestPortExpander::standardMapBytes()
{
    Bench bench;
    bench.now += 50 * ms;
    const QByteArray init = QByteArray::fromHex("3c38");
    for (int i = 0; i < 3; ++i) {
        bench.port.Write(init);
        bench.now += 5 * ms;
    }
    bench.port.Write(QByteArray::fromHex("2c28")); // 4-bit
    bench.port.Write(QByteArray::fromHex("2c28" "8c88")); // two lines
    bench.port.Write(QByteArray::fromHex("0c08" "ccc8")); // display on
    bench.port.Write(QByteArray::fromHex("4d49" "1d19")); // data 'A'
    QCOMPARE(bench.model.codeAt(0, 0), quint8('A'));
    QVERIFY(bench.port.Backlight());
}

void TestPortExpander::backlight_data()
{
    QTest::addColumn<TBackpackPins>("pins");
    QTest::addColumn<quint8>("litByte");
    QTest::addColumn<quint8>("darkByte");
    QTest::addColumn<QList<bool>>("changes");
    // The port starts all high: lit on the standard map, dark where the light is on when low.
    QTest::newRow("P3 lit when high")
        << TBackpackPins::Standard() << quint8(0x08) << quint8(0x00) << QList<bool>{false, true};
    QTest::newRow("P7 lit when low")
        << TBackpackPins::LowDataNibble() << quint8(0x00) << quint8(0x80) << QList<bool>{true, false, true};
}

void TestPortExpander::backlight()
{
    QFETCH(TBackpackPins, pins);
    QFETCH(quint8, litByte);
    QFETCH(quint8, darkByte);
    QFETCH(QList<bool>, changes);
    Bench bench(TPortExpander::pxPCF8574, pins);
    QSignalSpy spy(&bench.port, &TPortExpander::BacklightChanged);
    bench.port.Write(QByteArray(1, char(litByte)));
    bench.port.Write(QByteArray(1, char(darkByte)));
    bench.port.Write(QByteArray(1, char(darkByte)));
    QVERIFY(!bench.port.Backlight());
    bench.port.Write(QByteArray(1, char(litByte)));
    QVERIFY(bench.port.Backlight());
    QList<bool> seen; // each change once, however often the same level is written
    for (const QList<QVariant> &change : spy)
        seen << change.at(0).toBool();
    QCOMPARE(seen, changes);
}

void TestPortExpander::readsThroughTheExpander_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<TBackpackPins>("pins");
    QTest::newRow("PCF8574") << int(TPortExpander::pxPCF8574) << TBackpackPins::Standard();
    QTest::newRow("PCF8574, data on P0-P3") << int(TPortExpander::pxPCF8574) << TBackpackPins::LowDataNibble();
    TBackpackPins mcp = TBackpackPins::Adafruit();
    mcp.RW = 0; // a board that wires RW
    QTest::newRow("MCP23008 with RW") << int(TPortExpander::pxMCP23008) << mcp;
}

// The busy flag and address, then a character, read back in two halves as drivers do: data
// lines released high (or made inputs), RW high, E high, read the port, E low.
void TestPortExpander::readsThroughTheExpander()
{
    QFETCH(int, kind);
    QFETCH(TBackpackPins, pins);
    Bench bench(TPortExpander::TKind(kind), pins);
    bench.start("Hello");
    bench.byte(false, 0x80 | 0x01); // address 1: 'e'
    const bool mcp = kind == TPortExpander::pxMCP23008;
    const quint8 dataMask = portByte(pins, false, false, false, 0x0F, false);
    if (mcp) // the data pins become inputs for the read
        bench.port.Write(QByteArray(1, char(TPortExpander::regIODIR)) + char(dataMask));

    const auto readByte = [&](bool rs) {
        quint8 value = 0;
        for (int half = 0; half < 2; ++half) {
            bench.write(QByteArray(1, char(portByte(pins, rs, true, true, 0x0F, true))));
            quint8 levels = 0;
            if (mcp) {
                bench.port.Write(QByteArray(1, char(TPortExpander::regGPIO)));
                levels = quint8(bench.port.Read(1).at(0));
            } else {
                levels = quint8(bench.port.Read(1).at(0));
            }
            bench.write(QByteArray(1, char(portByte(pins, rs, true, false, 0x0F, true))));
            const int data[] = {pins.D4, pins.D5, pins.D6, pins.D7};
            quint8 nibble = 0;
            for (int i = 0; i < 4; ++i)
                nibble |= quint8(((levels >> data[i]) & 1) << i);
            value = quint8(value << 4 | nibble);
        }
        bench.now += 1 * ms;
        return value;
    };
    QCOMPARE(readByte(false), quint8(0x01)); // not busy, address 1
    QCOMPARE(readByte(true), quint8('e'));
    QCOMPARE(readByte(true), quint8('l'));
}

// A PCF8574 pin written low pulls the line low: the module cannot drive it high.
void TestPortExpander::pcfLowLatchHoldsTheLine()
{
    Bench bench;
    bench.start("A");
    bench.byte(false, 0x80);
    const TBackpackPins pins = TBackpackPins::Standard();
    bench.port.Write(QByteArray(1, char(portByte(pins, true, true, true, 0x0, true))));
    QCOMPARE(quint8(bench.port.Read(1).at(0)) & 0xF0, 0x00);
    bench.port.Write(QByteArray(1, char(portByte(pins, true, true, false, 0x0, true))));
    bench.port.Write(QByteArray(1, char(portByte(pins, true, true, true, 0xF, true))));
    QCOMPARE(quint8(bench.port.Read(1).at(0)) & 0xF0, ('A' & 0x0F) << 4); // low half of 'A'
}

void TestPortExpander::busClockTimesTheBytes_data()
{
    QTest::addColumn<int>("hertz");
    QTest::addColumn<bool>("busy");
    // From the clear display's last strobe (1.52 ms to run) to the next one are 47 bit times:
    // 4.7 ms at 10 kHz, 0.47 ms at 100 kHz, 9.4 us at 5 MHz.
    QTest::newRow("10 kHz") << 10000 << false;
    QTest::newRow("100 kHz") << 100000 << true;
    QTest::newRow("5 MHz") << 5000000 << true;
}

// The caller's clock stands still: only the bus's own bit times separate the writes.
void TestPortExpander::busClockTimesTheBytes()
{
    QFETCH(int, hertz);
    QFETCH(bool, busy);
    Bench bench;
    bench.chip.SetStrict(true);
    bench.start();
    bench.port.SetBusClock(hertz);
    QSignalSpy violations(&bench.chip, &THD44780::StrictViolation);
    const TBackpackPins p = TBackpackPins::Standard();
    bench.port.Write(QByteArray(1, char(portByte(p, false, false, true, 0x0, true)))
                     + char(portByte(p, false, false, false, 0x0, true))
                     + char(portByte(p, false, false, true, 0x1, true))
                     + char(portByte(p, false, false, false, 0x1, true))); // clear display
    bench.port.Write(QByteArray(1, char(portByte(p, true, false, true, 0x4, true)))
                     + char(portByte(p, true, false, false, 0x4, true))
                     + char(portByte(p, true, false, true, 0x1, true))
                     + char(portByte(p, true, false, false, 0x1, true))); // 'A'
    QCOMPARE(!violations.isEmpty(), busy);
    if (busy)
        QVERIFY2(violations.first().at(2).toString().contains(QStringLiteral("busy")),
                 qPrintable(violations.first().at(2).toString()));
}


void TestPortExpander::strict_data()
{
    QTest::addColumn<Sequence>("breaks");
    QTest::addColumn<Sequence>("keeps");
    QTest::addColumn<QString>("report");

    QTest::newRow("write while busy")
        << powerUp() + Sequence{ins(100 * us, 0x01), dat(1 * ms, 'A')}
        << powerUp() + Sequence{ins(100 * us, 0x01), dat(2 * ms, 'A')} << QStringLiteral("busy");
    QTest::newRow("enable pulse too short")
        << powerUp() + Sequence{pins(100 * us, true, true, 'A'), pins(100, true, false, 'A')}
        << powerUp() + Sequence{pins(100 * us, true, true, 'A'), pins(300, true, false, 'A')}
        << QStringLiteral("enable pulse");
    QTest::newRow("power-on wait too short")
        << Sequence{ins(10 * ms, 0x30), ins(5 * ms, 0x30), ins(200 * us, 0x30)}
        << Sequence{ins(41 * ms, 0x30), ins(5 * ms, 0x30), ins(200 * us, 0x30)}
        << QStringLiteral("power-on");
    QTest::newRow("reset wait too short")
        << Sequence{ins(50 * ms, 0x30), ins(1 * ms, 0x30), ins(200 * us, 0x30)}
        << Sequence{ins(50 * ms, 0x30), ins(4200 * us, 0x30), ins(200 * us, 0x30)}
        << QStringLiteral("reset step 2");
    QTest::newRow("reset sequence missing")
        << Sequence{ins(50 * ms, 0x38), ins(100 * us, 0x0C)}
        << Sequence{ins(50 * ms, 0x30), ins(5 * ms, 0x30), ins(200 * us, 0x30), ins(100 * us, 0x38)}
        << QStringLiteral("reset sequence");
    QTest::newRow("4-bit halves out of step")
        << powerUp() + fourBit()
               + Sequence{pins(100 * us, true, true, 0x40), pins(1 * us, true, false, 0x40),
                          pins(1 * us, false, true, 0x10), pins(1 * us, false, false, 0x10)}
        << powerUp() + fourBit()
               + Sequence{pins(100 * us, true, true, 0x40), pins(1 * us, true, false, 0x40),
                          pins(1 * us, true, true, 0x10), pins(1 * us, true, false, 0x10)}
        << QStringLiteral("out of step");
    Sequence pattern{ins(100 * us, 0x40)};
    for (int row = 0; row < 8; ++row)
        pattern.append(dat(100 * us, quint8(row)));
    QTest::newRow("text after a pattern without an address")
        << powerUp() + pattern + Sequence{dat(100 * us, 'A')}
        << powerUp() + pattern + Sequence{ins(100 * us, 0x80), dat(100 * us, 'A')}
        << QStringLiteral("CGRAM pattern 1");
}

void TestPortExpander::strict()
{
    QFETCH(Sequence, breaks);
    QFETCH(Sequence, keeps);
    QFETCH(QString, report);
    for (bool broken : {true, false}) {
        DotMatrixModel model;
        THD44780 chip(&model);
        qint64 now = 0;
        chip.SetClock([&now] { return now; });
        chip.SetStrict(true);
        QSignalSpy violations(&chip, &THD44780::StrictViolation);
        qint64 brokenAt = -1;
        for (const Step &step : broken ? breaks : keeps) {
            now += step.after;
            const auto before = violations.size();
            if (step.kind == Step::Instruction)
                chip.WriteInstruction(step.value);
            else if (step.kind == Step::Data)
                chip.WriteData(step.value);
            else
                chip.SetPins(step.rs, false, step.e, step.value);
            if (brokenAt < 0 && violations.size() > before)
                brokenAt = now;
        }
        QStringList messages;
        for (const QList<QVariant> &v : violations)
            messages << QStringLiteral("%1 ns %2: %3").arg(v.at(0).toLongLong()).arg(v.at(1).toString(), v.at(2).toString());
        if (broken) {
            QVERIFY2(violations.size() == 1 && messages.first().contains(report),
                     qPrintable(messages.join(QLatin1Char('\n'))));
            QCOMPARE(violations.first().at(0).toLongLong(), brokenAt); // nanoseconds since power-on
        } else {
            QVERIFY2(violations.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
        }
    }
}

void TestPortExpander::strictIsOffByDefault()
{
    DotMatrixModel model;
    THD44780 chip(&model);
    QSignalSpy violations(&chip, &THD44780::StrictViolation);
    chip.WriteInstruction(0x01);
    chip.WriteData('A');
    QVERIFY(violations.isEmpty());
    QCOMPARE(chip.ReadBusyFlagAndAddress() & 0x80, 0);
}

QTEST_GUILESS_MAIN(TestPortExpander)
#include "tst_portexpander.moc"
