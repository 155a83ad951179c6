// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef AVRWIRING_H
#define AVRWIRING_H

#include <QtCore/QString>

#include <array>
#include <optional>

namespace DotrelAvr {

// Which port pin of the microcontroller each of the module's lines hangs on. A line left out
// is not wired: RW then stays low (the module is only written), D0-D3 stay low on a 4-bit bus,
// BL leaves the backlight on.
struct Wiring
{
    enum Signal { RS, RW, E, D0, D1, D2, D3, D4, D5, D6, D7, BL, SignalCount };
    struct Pin
    {
        char port = 0; // 'A'-'L'
        int bit = 0;   // 0-7
        bool operator==(const Pin &other) const { return port == other.port && bit == other.bit; }
    };
    std::array<std::optional<Pin>, SignalCount> pins;

    bool eightBit() const { return pins[D0].has_value(); }
    static QString signalName(int signal);
    static QString pinName(const Pin &pin);
};

// Reads "RS=PB0,RW=PB1,E=PB2,D4=PD4,..."; the wiring, or nothing with one line in \a error
// saying what is wrong: an unknown signal or pin, a signal given twice, two signals on one pin,
// no E or RS, or data lines that are neither D4-D7 nor D0-D7.
std::optional<Wiring> parseWiring(const QString &text, QString *error);

} // namespace DotrelAvr

#endif // AVRWIRING_H
