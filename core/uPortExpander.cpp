// SPDX-License-Identifier: MIT
#include "uPortExpander.h"

#include <algorithm>
#include <chrono>

namespace uDotrel {

namespace {

bool bit(quint8 levels, int pin)
{
    return pin >= 0 && pin < 8 && (levels >> pin) & 1;
}

} // namespace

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

class TPortExpanderPrivate
{
public:
    QPointer<THD44780> FChip;
    TPortExpander::TKind FKind = TPortExpander::pxPCF8574;
    TBackpackPins FPins;
    int FBusClock = 100000;
    THD44780::TClock FClock;
    qint64 FBusFree = 0;
    qint64 FCallerLag = 0;

    quint8 FPort = 0xFF;                  // PCF8574 latch: all pins weakly high at power-on
    std::array<quint8, 11> FRegisters{};  // MCP23008
    quint8 FPointer = 0;
    quint8 FModuleDrives = 0;             // D7-D0 as the module drives them, while it does
    bool FModuleDriving = false;
    bool FBacklight = false;

    explicit TPortExpanderPrivate(TPortExpander *expander)
        : q(expander)
    {
    }

    qint64 startTransfer(int bytes);
    qint64 bitTime() const;
    quint8 outputs() const;
    void writeRegister(quint8 reg, quint8 value);
    quint8 readRegister(quint8 reg) const;
    void drive(qint64 time);

    TPortExpander *const q;
};

TPortExpander::TPortExpander(THD44780 *chip, TKind kind, const TBackpackPins &pins, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<TPortExpanderPrivate>(this))
{
    d->FChip = chip;
    d->FKind = kind;
    d->FPins = pins;
    d->FRegisters[regIODIR] = 0xFF; // MCP23008 at power-on: all pins inputs
    // The module's pins are taken as they are until the first transfer sets them.
    d->FBacklight = Backlight();
}

TPortExpander::~TPortExpander() = default;

THD44780 *TPortExpander::Chip() const
{
    return d->FChip;
}

TPortExpander::TKind TPortExpander::Kind() const
{
    return d->FKind;
}

TBackpackPins TPortExpander::Pins() const
{
    return d->FPins;
}

int TPortExpander::BusClock() const
{
    return d->FBusClock;
}

void TPortExpander::SetPins(const TBackpackPins &pins)
{
    d->FPins = pins;
}

void TPortExpander::SetBusClock(int hertz)
{
    d->FBusClock = std::clamp(hertz, 1000, 5000000);
}

void TPortExpander::SetClock(THD44780::TClock clock)
{
    d->FClock = std::move(clock);
    d->FBusFree = 0;
    d->FCallerLag = 0;
}

qint64 TPortExpanderPrivate::bitTime() const
{
    return 1000000000LL / FBusClock;
}

// Start bit, address byte with its acknowledge, then nine bits a byte and the stop bit. A real
// transfer blocks its caller until the stop bit: the caller's clock runs behind the bus by what
// its transfers took, so that a sleep after one counts from the transfer's end.
qint64 TPortExpanderPrivate::startTransfer(int bytes)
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

quint8 TPortExpanderPrivate::outputs() const
{
    if (FKind != TPortExpander::pxMCP23008)
        return FPort;
    const quint8 inputs = FRegisters[TPortExpander::regIODIR];
    return quint8((FRegisters[TPortExpander::regOLAT] & ~inputs) | (FRegisters[TPortExpander::regGPPU] & inputs));
}

quint8 TPortExpander::PinLevels() const
{
    quint8 levels = d->outputs();
    if (!d->FModuleDriving)
        return levels;
    // A PCF8574 pin written low holds the line low; one written high is only pulled up, so the
    // module wins. An MCP23008 pin reads the module where it is an input.
    const quint8 weak = d->FKind == pxMCP23008 ? d->FRegisters[regIODIR] : d->FPort;
    const int data[] = {d->FPins.D4, d->FPins.D5, d->FPins.D6, d->FPins.D7};
    for (int i = 0; i < 4; ++i) {
        const int pin = data[i];
        if (pin < 0 || pin > 7 || !(weak & (1 << pin)))
            continue;
        if (d->FModuleDrives & (0x10 << i))
            levels |= quint8(1 << pin);
        else
            levels &= quint8(~(1 << pin));
    }
    return levels;
}

bool TPortExpander::Backlight() const
{
    if (d->FPins.Backlight < 0 || d->FPins.Backlight > 7)
        return true;
    return bit(d->outputs(), d->FPins.Backlight) == d->FPins.BacklightActiveHigh;
}

void TPortExpanderPrivate::drive(qint64 time)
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

    const bool lit = q->Backlight();
    if (lit != FBacklight) {
        FBacklight = lit;
        Q_EMIT q->BacklightChanged(lit);
    }
}

void TPortExpanderPrivate::writeRegister(quint8 reg, quint8 value)
{
    if (reg >= FRegisters.size())
        return;
    if (reg == TPortExpander::regGPIO)
        reg = TPortExpander::regOLAT; // writing the port writes its latch
    FRegisters[reg] = value;
}

quint8 TPortExpanderPrivate::readRegister(quint8 reg) const
{
    if (reg == TPortExpander::regGPIO)
        return q->PinLevels();
    return reg < FRegisters.size() ? FRegisters[reg] : 0;
}

void TPortExpander::Write(const QByteArray &bytes)
{
    const qint64 start = d->startTransfer(int(bytes.size()));
    const qint64 bit = d->bitTime();
    for (int i = 0; i < bytes.size(); ++i) {
        const qint64 time = start + (10 + 9 * qint64(i + 1)) * bit;
        const quint8 value = quint8(bytes[i]);
        if (d->FKind != pxMCP23008) {
            d->FPort = value;
            d->drive(time);
        } else if (i == 0) {
            d->FPointer = value;
        } else {
            d->writeRegister(d->FPointer, value);
            d->drive(time);
            if (!(d->FRegisters[regIOCON] & 0x20)) // sequential unless SEQOP
                d->FPointer = quint8((d->FPointer + 1) % d->FRegisters.size());
        }
    }
}

QByteArray TPortExpander::Read(int count)
{
    count = std::clamp(count, 0, 4096);
    d->startTransfer(count);
    QByteArray result(count, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        if (d->FKind != pxMCP23008) {
            result[i] = char(PinLevels());
        } else {
            result[i] = char(d->readRegister(d->FPointer));
            if (!(d->FRegisters[regIOCON] & 0x20))
                d->FPointer = quint8((d->FPointer + 1) % d->FRegisters.size());
        }
    }
    return result;
}

} // namespace uDotrel
