// SPDX-License-Identifier: MIT
#include "lines/gpiopins.h"

#include "uHD44780.h"

#include <QtCore/QRegularExpression>

namespace DotrelLcd {

namespace {

// Translates between a program's GPIO pins and the lines of an HD44780. parseGpioWiring() turns
// the option text into a map from line to pin; set() replays pin changes through that map into the
// chip and keeps what it returns; levels() lays that over the stored levels while the chip drives
// the bus. An index here is the line's bit in the data byte.
const char *const kDataLines[] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7"};

} // namespace

std::optional<GpioWiring> parseGpioWiring(const QString &text, QString *error)
{
    static const QRegularExpression pair(QStringLiteral("^(RS|RW|E|D[0-7]|BL)=(\\d{1,2})$"));
    GpioWiring wiring;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QRegularExpressionMatch match = pair.match(part);
        const int pin = match.captured(2).toInt();
        // Without a match the capture is empty and converts to 0, a valid pin, so the range test
        // alone would not do.
        if (!match.hasMatch() || pin > 27) {
            *error = QStringLiteral("--gpio wants LINE=PIN pairs (RS, RW, E, D0-D7, BL; pins "
                                    "0-27 as BCM numbers them), such as "
                                    "RS=7,E=8,D4=25,D5=24,D6=23,D7=18");
            return std::nullopt;
        }
        // Refuses a repeated line and a shared pin alike: RS=7,E=7 fails at E=7.
        if (wiring.contains(match.captured(1)) || wiring.values().contains(pin)) {
            *error = QStringLiteral("--gpio: %1 named twice").arg(part);
            return std::nullopt;
        }
        wiring.insert(match.captured(1), pin);
    }
    for (const char *needed : {"RS", "E", "D4", "D5", "D6", "D7"}) {
        if (!wiring.contains(QLatin1String(needed))) {
            *error = QStringLiteral("--gpio wants at least RS, E and D4-D7");
            return std::nullopt;
        }
    }
    return wiring;
}

GpioPins::GpioPins(uDotrel::THD44780 *chip, const GpioWiring &wiring, QObject *parent)
    : QObject(parent)
    , m_chip(chip)
    , m_wiring(wiring)
{
    m_backlight = backlight();
}

bool GpioPins::line(const char *name) const
{
    // A line that is not wired reads low, so D0-D3 left out count as 0.
    const int pin = m_wiring.value(QLatin1String(name), -1);
    return pin >= 0 && m_levels[size_t(pin)];
}

bool GpioPins::backlight() const
{
    return !m_wiring.contains(QStringLiteral("BL")) || !line("BL");
}

void GpioPins::set(QByteArrayView pairs)
{
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
        const int pin = quint8(pairs[i]);
        if (pin >= Pins)
            continue;
        m_levels[size_t(pin)] = pairs[i + 1] != 0;
        // Rebuilt for each pair, so the chip sees every edge: with E=8, the bytes 8,1,8,0 raise
        // and lower E in one call.
        quint8 data = 0;
        for (int bit = 0; bit < 8; ++bit) {
            if (line(kDataLines[bit]))
                data |= quint8(1 << bit);
        }
        const bool rw = line("RW");
        const bool e = line("E");
        if (m_chip)
            m_driven = m_chip->SetPins(line("RS"), rw, e, data);
        m_chipDrives = m_chip && rw && e;
    }
    // Compared once after all pairs: a backlight switched and restored within one call emits
    // nothing.
    const bool lit = backlight();
    if (lit != m_backlight) {
        m_backlight = lit;
        Q_EMIT backlightChanged(lit);
    }
}

QByteArray GpioPins::levels() const
{
    QByteArray result(Pins, '\0');
    for (int pin = 0; pin < Pins; ++pin)
        result[pin] = char(m_levels[size_t(pin)]);
    if (!m_chipDrives)
        return result;
    // With D4=25, bit 4 of m_driven replaces the stored level of pin 25.
    for (int bit = 0; bit < 8; ++bit) {
        const int pin = m_wiring.value(QLatin1String(kDataLines[bit]), -1);
        if (pin >= 0)
            result[pin] = char((m_driven >> bit) & 1);
    }
    return result;
}

} // namespace DotrelLcd
