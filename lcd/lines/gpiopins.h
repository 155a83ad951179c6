// SPDX-License-Identifier: MIT
#ifndef GPIOPINS_H
#define GPIOPINS_H

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <array>
#include <optional>

namespace uDotrel {
class THD44780;
}

namespace DotrelLcd {

// A Raspberry Pi's GPIO pins (BCM numbers) wired to the module's lines, as --gpio gives them:
// line name (RS, RW, E, D0-D7, BL) to pin. RS, E and D4-D7 are needed; RW left out is tied low.
using GpioWiring = QMap<QString, int>;

// RS=7,E=8,D4=25,D5=24,D6=23,D7=18[,RW=N][,BL=N]; the mistake in \a error otherwise.
std::optional<GpioWiring> parseGpioWiring(const QString &text, QString *error);

// The pins on the module's thread: a program's pin changes reach the chip's lines one by one,
// as its calls make them; what the program reads is what the chip drives while it is read.
class GpioPins : public QObject
{
    Q_OBJECT

public:
    static constexpr int Pins = 64;

    GpioPins(uDotrel::THD44780 *chip, const GpioWiring &wiring, QObject *parent = nullptr);

    // Pairs of pin and level (0 or 1), set in order; pins out of range are ignored.
    void set(QByteArrayView pairs);
    // The level on each pin, one byte each.
    QByteArray levels() const;
    // Whether the backlight is lit: BL low, as Dotrel.GPIO takes it, or no BL wired.
    bool backlight() const;

Q_SIGNALS:
    void backlightChanged(bool lit);

private:
    bool line(const char *name) const;

    QPointer<uDotrel::THD44780> m_chip;
    GpioWiring m_wiring;
    std::array<bool, Pins> m_levels{};
    quint8 m_driven = 0; // D7-D0 as the chip drives them, while it does
    bool m_chipDrives = false;
    bool m_backlight = true;
};

} // namespace DotrelLcd

#endif // GPIOPINS_H
