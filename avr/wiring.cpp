// SPDX-License-Identifier: GPL-3.0-or-later
#include "wiring.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

namespace DotrelAvr {

namespace {

// Turns a comma-separated list of SIGNAL=PIN pairs into a Wiring, and gives signals and pins their
// printed names. parseWiring() checks each entry as it reads it, then the set as a whole, and
// stops at the first problem with a message and no result. This table serves both lookup and
// messages; it is indexed by the Signal enum, so the two must keep the same order.
const char *const signalNames[Wiring::SignalCount] = {"RS", "RW", "E",  "D0", "D1", "D2",
                                                      "D3", "D4", "D5", "D6", "D7", "BL"};

} // namespace

QString Wiring::signalName(int signal)
{
    return QString::fromLatin1(signalNames[signal]);
}

QString Wiring::pinName(const Pin &pin)
{
    return QStringLiteral("P%1%2").arg(QLatin1Char(pin.port)).arg(pin.bit);
}

std::optional<Wiring> parseWiring(const QString &text, QString *error)
{
    Wiring wiring;
    // Empty entries are skipped, so a trailing comma does no harm; an empty text gets as far as
    // the check for E.
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    // A peer's command line is short; this keeps a message about it short too.
    const auto shown = [](const QString &part) { return part.left(24); };
    static const QRegularExpression pinPattern(QStringLiteral("^P([A-L])([0-7])$"));
    for (const QString &raw : parts) {
        const QString part = raw.trimmed();
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        if (equals < 0) {
            *error = QStringLiteral("--wiring: '%1' is not SIGNAL=PIN").arg(shown(part));
            return std::nullopt;
        }
        const QString name = part.left(equals).trimmed().toUpper();
        const QString pinText = part.mid(equals + 1).trimmed().toUpper();
        int signal = 0;
        // Ending at SignalCount means that no name matched.
        while (signal < Wiring::SignalCount && name != QLatin1String(signalNames[signal]))
            ++signal;
        if (signal == Wiring::SignalCount) {
            *error = QStringLiteral("--wiring: unknown signal '%1' (RS, RW, E, D0-D7, BL)")
                         .arg(shown(name));
            return std::nullopt;
        }
        const QRegularExpressionMatch match = pinPattern.match(pinText);
        if (!match.hasMatch()) {
            *error = QStringLiteral("--wiring: unknown pin '%1' for %2 (P, a port letter and "
                                    "a bit 0-7, such as PB0)")
                         .arg(shown(pinText), name);
            return std::nullopt;
        }
        if (wiring.pins[signal]) {
            *error = QStringLiteral("--wiring: %1 is wired twice").arg(name);
            return std::nullopt;
        }
        // The pattern has matched by now, so both captures exist: "pb3", upper-cased above, gives
        // port 'B' and bit 3.
        const Wiring::Pin pin{char(match.captured(1).at(0).toLatin1()),
                              match.captured(2).toInt()};
        // Runs before the pin is stored, so a signal is never compared with itself.
        for (int other = 0; other < Wiring::SignalCount; ++other) {
            if (wiring.pins[other] && *wiring.pins[other] == pin) {
                *error = QStringLiteral("--wiring: %1 and %2 are both on %3")
                             .arg(Wiring::signalName(other), name, Wiring::pinName(pin));
                return std::nullopt;
            }
        }
        wiring.pins[signal] = pin;
    }
    for (int required : {Wiring::E, Wiring::RS}) {
        if (!wiring.pins[required]) {
            *error = QStringLiteral("--wiring: %1 is not wired").arg(Wiring::signalName(required));
            return std::nullopt;
        }
    }
    int low = 0;
    int high = 0;
    // D4-D7 alone count as low 0, high 4 and pass; adding just D0 makes low 1 and is refused. This
    // all-or-nothing rule is what lets eightBit() look at D0 alone.
    for (int d = Wiring::D0; d <= Wiring::D7; ++d)
        (d < Wiring::D4 ? low : high) += wiring.pins[d] ? 1 : 0;
    if (high != 4 || (low != 0 && low != 4)) {
        *error = QStringLiteral("--wiring: the data lines are D4-D7 (4-bit) or D0-D7 (8-bit)");
        return std::nullopt;
    }
    return wiring;
}

} // namespace DotrelAvr
