// SPDX-License-Identifier: MIT
#ifndef UPORTEXPANDER_H
#define UPORTEXPANDER_H

#include "dotrelcore_export.h"
#include "uHD44780.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <array>
#include <memory>

namespace uDotrel {

class TPortExpanderPrivate;

/*! How an I2C backpack wires its eight expander pins (0-7) to the module: RS, RW, E, D4-D7
    and the backlight transistor. A pin of -1 is not connected (RW tied low, no backlight). */
struct DOTREL_CORE_EXPORT TBackpackPins
{
    int RS = 0;
    int RW = 1;
    int E = 2;
    int D4 = 4;
    int D5 = 5;
    int D6 = 6;
    int D7 = 7;
    int Backlight = 3;
    /*! Whether the backlight is on while its pin is high. */
    bool BacklightActiveHigh = true;

    /*! The usual PCF8574 backpack: P0 RS, P1 RW, P2 E, P3 backlight (high on), P4-P7 D4-D7. */
    static TBackpackPins Standard();
    /*! The data nibble on P0-P3: P4 E, P5 RW, P6 RS, P7 backlight (low on). */
    static TBackpackPins LowDataNibble();
    /*! Adafruit's I2C/SPI backpack (MCP23008): GP1 RS, GP2 E, GP3-GP6 D4-D7, GP7 backlight
        (high on), RW tied low. */
    static TBackpackPins Adafruit();
};

/*! An I2C port expander between a bus and an HD44780's pins, as on an LCD backpack: a PCF8574
    or PCF8574A (one quasi-bidirectional port, written and read as a whole) or an MCP23008
    (registers IODIR, GPPU, GPIO and OLAT behind a register pointer).

    Each byte of a transfer reaches the chip at the time its last bit would cross the bus at
    BusClock(), so the chip's strict checks see the bus as it would run: a transfer starts when
    its caller makes it, the caller having waited for its earlier transfers as on Linux. */
class DOTREL_CORE_EXPORT TPortExpander : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool backlight READ Backlight NOTIFY BacklightChanged)

public:
    enum TKind { pxPCF8574, pxPCF8574A, pxMCP23008 };
    Q_ENUM(TKind)

    /*! MCP23008 registers that backpack drivers use. */
    enum TRegister : quint8 {
        regIODIR = 0x00,
        regGPPU = 0x06,
        regIOCON = 0x05,
        regGPIO = 0x09,
        regOLAT = 0x0A,
    };

    explicit TPortExpander(THD44780 *chip = nullptr, TKind kind = pxPCF8574,
                           const TBackpackPins &pins = TBackpackPins::Standard(),
                           QObject *parent = nullptr);
    ~TPortExpander() override;

    THD44780 *Chip() const;
    TKind Kind() const;
    TBackpackPins Pins() const;
    void SetPins(const TBackpackPins &pins);

    /*! Bus clock in Hz (default 100 kHz); 1 kHz to 5 MHz. */
    int BusClock() const;
    void SetBusClock(int hertz);
    /*! Replaces the caller's clock the transfers start by; empty: CLOCK_MONOTONIC. */
    void SetClock(THD44780::TClock clock);

    /*! A write transfer of \a bytes after the address byte: each sets the PCF8574's port; the
        MCP23008 takes the first as register pointer, the rest into successive registers. */
    void Write(const QByteArray &bytes);
    /*! A read transfer of \a count bytes: the PCF8574's pins, or the MCP23008's registers from
        the pointer on. A pin the module drives reads as the module drives it. */
    QByteArray Read(int count);

    /*! The levels on the eight pins. */
    quint8 PinLevels() const;
    /*! Whether the backlight is lit. */
    bool Backlight() const;

Q_SIGNALS:
    void BacklightChanged(bool lit);

private:
    std::unique_ptr<TPortExpanderPrivate> d;
};

} // namespace uDotrel

#endif // UPORTEXPANDER_H
