// SPDX-License-Identifier: MIT
#include "uPortExpander.h"

#include <algorithm>
#include <chrono>

namespace uDotrel {

TBackpackPins TBackpackPins::Standard()
{
    return TBackpackPins{};
}

TBackpackPins TBackpackPins::LowDataNibble()
{
    TBackpackPins pins;
    pins.RS = 6;
    pins.RW = 5;
    pins.E = 4;
    pins.D4 = 0;
    pins.D5 = 1;
    pins.D6 = 2;
    pins.D7 = 3;
    pins.Backlight = 7;
    pins.BacklightActiveHigh = false;
    return pins;
}

TBackpackPins TBackpackPins::Adafruit()
{
    TBackpackPins pins;
    pins.RS = 1;
    pins.RW = -1;
    pins.E = 2;
    pins.D4 = 3;
    pins.D5 = 4;
    pins.D6 = 5;
    pins.D7 = 6;
    pins.Backlight = 7;
    return pins;
}

TPortExpander::TPortExpander(THD44780 *chip, TKind kind, const TBackpackPins &pins, QObject *parent)
    : QObject(parent)
    , FChip(chip)
    , FKind(kind)
    , FPins(pins)
{
    FRegisters[regIODIR] = 0xFF; // MCP23008 at power-on: all pins inputs
    // The module's pins are taken as they are until the first transfer sets them.
    FBacklight = Backlight();
}

void TPortExpander::SetPins(const TBackpackPins &pins)
{
    FPins = pins;
}

void TPortExpander::SetBusClock(int hertz)
{
    FBusClock = std::clamp(hertz, 1000, 5000000);
}

void TPortExpander::SetClock(THD44780::TClock clock)
{
    FClock = std::move(clock);
    FBusFree = 0;
    FCallerLag = 0;
}

qint64 TPortExpander::bitTime() const
{
    return 1000000000LL / FBusClock;
}

// Start bit, address byte with its acknowledge, then nine bits a byte and the stop bit. A real
// transfer blocks its caller until the stop bit: the caller's clock runs behind the bus by what
// its transfers took, so that a sleep after one counts from the transfer's end.
qint64 TPortExpander::startTransfer(int bytes)
{
    const qint64 now = FClock ? FClock()
                              : std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count();
    const qint64 start = std::max(now + FCallerLag, FBusFree);
    FBusFree = start + (1 + 9 + 9 * qint64(bytes) + 1) * bitTime();
    FCallerLag = FBusFree - now;
    return start;
}

quint8 TPortExpander::outputs() const
{
    if (FKind != pxMCP23008)
        return FPort;
    const quint8 inputs = FRegisters[regIODIR];
    return quint8((FRegisters[regOLAT] & ~inputs) | (FRegisters[regGPPU] & inputs));
}

quint8 TPortExpander::PinLevels() const
{
    quint8 levels = outputs();
    if (!FModuleDriving)
        return levels;
    // A PCF8574 pin written low holds the line low; one written high is only pulled up, so the
    // module wins. An MCP23008 pin reads the module where it is an input.
    const quint8 weak = FKind == pxMCP23008 ? FRegisters[regIODIR] : FPort;
    const int data[] = {FPins.D4, FPins.D5, FPins.D6, FPins.D7};
    for (int i = 0; i < 4; ++i) {
        const int pin = data[i];
        if (pin < 0 || pin > 7 || !(weak & (1 << pin)))
            continue;
        if (FModuleDrives & (0x10 << i))
            levels |= quint8(1 << pin);
        else
            levels &= quint8(~(1 << pin));
    }
    return levels;
}

bool TPortExpander::Backlight() const
{
    if (FPins.Backlight < 0 || FPins.Backlight > 7)
        return true;
    return bit(outputs(), FPins.Backlight) == FPins.BacklightActiveHigh;
}

void TPortExpander::drive(qint64 time)
{
    const quint8 levels = outputs();
    const quint8 data = quint8((bit(levels, FPins.D4) << 4) | (bit(levels, FPins.D5) << 5)
                               | (bit(levels, FPins.D6) << 6) | (bit(levels, FPins.D7) << 7));
    const bool rs = bit(levels, FPins.RS);
    const bool rw = bit(levels, FPins.RW);
    const bool e = bit(levels, FPins.E);
    if (FChip)
        FModuleDrives = FChip->SetPinsAt(time, rs, rw, e, data);
    FModuleDriving = FChip && rw && e;

    const bool lit = Backlight();
    if (lit != FBacklight) {
        FBacklight = lit;
        Q_EMIT BacklightChanged(lit);
    }
}

void TPortExpander::writeRegister(quint8 reg, quint8 value)
{
    if (reg >= FRegisters.size())
        return;
    if (reg == regGPIO)
        reg = regOLAT; // writing the port writes its latch
    FRegisters[reg] = value;
}

quint8 TPortExpander::readRegister(quint8 reg) const
{
    if (reg == regGPIO)
        return PinLevels();
    return reg < FRegisters.size() ? FRegisters[reg] : 0;
}

void TPortExpander::Write(const QByteArray &bytes)
{
    const qint64 start = startTransfer(int(bytes.size()));
    const qint64 bit = bitTime();
    for (int i = 0; i < bytes.size(); ++i) {
        const qint64 time = start + (10 + 9 * qint64(i + 1)) * bit;
        const quint8 value = quint8(bytes[i]);
        if (FKind != pxMCP23008) {
            FPort = value;
            drive(time);
        } else if (i == 0) {
            FPointer = value;
        } else {
            writeRegister(FPointer, value);
            drive(time);
            if (!(FRegisters[regIOCON] & 0x20)) // sequential unless SEQOP
                FPointer = quint8((FPointer + 1) % FRegisters.size());
        }
    }
}

QByteArray TPortExpander::Read(int count)
{
    count = std::clamp(count, 0, 4096);
    startTransfer(count);
    QByteArray result(count, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        if (FKind != pxMCP23008) {
            result[i] = char(PinLevels());
        } else {
            result[i] = char(readRegister(FPointer));
            if (!(FRegisters[regIOCON] & 0x20))
                FPointer = quint8((FPointer + 1) % FRegisters.size());
        }
    }
    return result;
}

} // namespace uDotrel
