// SPDX-License-Identifier: MIT
#include "lines/i2cbus.h"

#include <QtCore/QRegularExpression>

#include <linux/i2c.h>

#include <cerrno>
#include <chrono>

using namespace uDotrel;

namespace DotrelLcd {

namespace {

// LCDd's i2c connection: D4-D7 on P0-P3, RS P4, RW P5, EN P6, and the backlight through a PNP
// transistor on P7, so lit while the pin is low.
TBackpackPins lcddPins()
{
    TBackpackPins pins;
    pins.D4 = 0;
    pins.D5 = 1;
    pins.D6 = 2;
    pins.D7 = 3;
    pins.RS = 4;
    pins.RW = 5;
    pins.E = 6;
    pins.Backlight = 7;
    pins.BacklightActiveHigh = false;
    return pins;
}

struct PinsName
{
    const char *name;
    TBackpackPins (*pins)();
};

// Order matters only for display: backpackPinsNames() lists the names as they stand here. Each
// wiring is a function called on lookup, so the table itself can be constexpr.
constexpr PinsName kPins[] = {
    {"standard", &TBackpackPins::Standard},
    {"low-data-nibble", &TBackpackPins::LowDataNibble},
    {"adafruit", &TBackpackPins::Adafruit},
    {"lcdd", &lcddPins},
};

struct Expander
{
    const char *name;
    TPortExpander::TKind kind;
    quint8 first; // the eight addresses its three address pins pick
    const char *defaultPins;
};

// Each kind owns the eight addresses from first on: 0x20-0x27 for the first row, 0x38-0x3f for the
// second. defaultPins has to be a name in kPins, or parseBackpack() would refuse that kind
// whenever pins= is left out.
constexpr Expander kExpanders[] = {
    {"pcf8574", TPortExpander::pxPCF8574, 0x20, "standard"},
    {"pcf8574a", TPortExpander::pxPCF8574A, 0x38, "standard"},
    {"mcp23008", TPortExpander::pxMCP23008, 0x20, "adafruit"},
};

} // namespace

// The match is exact, case included; an unlisted name gives nullopt, which parseBackpack() turns
// into its message about pins=.
std::optional<TBackpackPins> backpackPins(const QString &name)
{
    for (const PinsName &entry : kPins) {
        if (name == QLatin1String(entry.name))
            return entry.pins();
    }
    return std::nullopt;
}

QStringList backpackPinsNames()
{
    QStringList names;
    for (const PinsName &entry : kPins)
        names.append(QLatin1String(entry.name));
    return names;
}

// Checks run from syntax to address to wiring, and the first that fails writes *error and returns.
// error must not be null; on success it is left untouched.
std::optional<Backpack> parseBackpack(const QString &text, QString *error)
{
    // The captures are kind, address and optional wiring: "pcf8574@0x27,pins=lcdd" gives
    // "pcf8574", "0x27" and "lcdd". The anchors refuse text before or after.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^([a-z0-9]+)@(0x[0-9a-fA-F]{1,2}|[0-9]{1,3})"
                                          "(?:,pins=([a-z-]+))?$"))
            .match(text);
    const Expander *expander = nullptr;
    // hasMatch() is tested in here so that malformed text and an unknown kind both leave expander
    // null and share one message.
    for (const Expander &entry : kExpanders) {
        if (match.hasMatch() && match.captured(1) == QLatin1String(entry.name))
            expander = &entry;
    }
    if (!expander) {
        *error = QStringLiteral("--backpack wants KIND@ADDRESS[,pins=NAME] with KIND pcf8574, "
                                "pcf8574a or mcp23008, such as pcf8574@0x27");
        return std::nullopt;
    }
    bool ok = false;
    // Base 0 goes by the prefix: "0x27" and "39" both give 39, but a leading zero means octal, so
    // "047" is 39 too and "039" fails.
    const uint address = match.captured(2).toUInt(&ok, 0);
    if (!ok || address < expander->first || address > expander->first + 7u) {
        *error = QStringLiteral("--backpack: a %1 answers at 0x%2-0x%3 only")
                     .arg(QLatin1String(expander->name))
                     .arg(expander->first, 2, 16, QLatin1Char('0'))
                     .arg(expander->first + 7, 2, 16, QLatin1Char('0'));
        return std::nullopt;
    }
    Backpack backpack;
    backpack.kind = expander->kind;
    // The range check above keeps the address at 0x3f or lower, so the narrowing loses nothing.
    backpack.address = quint8(address);
    backpack.pinsName = match.captured(3).isEmpty() ? QLatin1String(expander->defaultPins)
                                                    : match.captured(3);
    const std::optional<TBackpackPins> pins = backpackPins(backpack.pinsName);
    if (!pins) {
        *error = QStringLiteral("--backpack: pins= wants one of %1")
                     .arg(backpackPinsNames().join(QStringLiteral(", ")));
        return std::nullopt;
    }
    backpack.pins = *pins;
    return backpack;
}

const unsigned long I2cBus::Functionality = I2C_FUNC_I2C | I2C_FUNC_SMBUS_EMUL;

I2cBus::I2cBus(QObject *parent)
    : QObject(parent)
{
}

// expander must not be null, and attaching a second one at the same address replaces the first in
// the map. The clock captures this bus, so the expander must not ask for the time once the bus is
// gone. It reads m_time, which transfer() sets, and not the running clock.
void I2cBus::attach(quint8 address, TPortExpander *expander)
{
    m_devices.insert(address, expander);
    expander->SetClock([this] { return m_time; });
}

qint64 I2cBus::now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool I2cBus::answers(quint16 address, bool tenBit) const
{
    // The range is tested before the narrowing: otherwise 0x127 would be cut to 0x27 and reach a
    // backpack there.
    return !tenBit && address < 0x80 && m_devices.contains(quint8(address));
}

int I2cBus::transfer(QList<I2cMessage> &messages, qint64 time, qint64 issued)
{
    // Set once for the whole transfer, so all its messages share one time on the expanders'
    // clocks. It keeps its value afterwards, unlike m_issued.
    m_time = time < 0 ? now() : time;
    m_issued = issued;
    int error = 0;
    for (I2cMessage &message : messages) {
        // The first address nobody answers ends the transfer; messages before it have already
        // taken effect and are not undone.
        if (!answers(message.address, message.tenBit)) {
            error = EREMOTEIO;
            break;
        }
        TPortExpander *expander = m_devices.value(quint8(message.address));
        if (message.read)
            message.bytes = expander->Read(message.length);
        else
            expander->Write(message.bytes);
    }
    m_issued = -1;
    return error;
}

// The caller hears only whether the transfers were queued. The errno of each is dropped, as the
// program had its answer before.
bool I2cBus::transferLater(const QPointer<I2cBus> &bus, QList<I2cTransfer> transfers)
{
    if (!bus)
        return false;
    // Queued even when called on the bus's own thread, so nothing is carried out before this
    // returns. The list moves into the call, which is mutable because transfer() takes its
    // messages by non-const reference.
    return QMetaObject::invokeMethod(
        bus.data(),
        [bus, transfers = std::move(transfers)]() mutable {
            for (I2cTransfer &transfer : transfers) {
                // Checked for each transfer, as the bus may be destroyed while an earlier one is
                // carried out.
                if (bus)
                    bus->transfer(transfer.messages, transfer.time, transfer.issued);
            }
        },
        Qt::QueuedConnection);
}

namespace Smbus {

int dataBytes(quint8 readWrite, quint32 size)
{
    // The kernel numbers the sizes from 0 up, with I2C_SMBUS_I2C_BLOCK_DATA (8) the highest known
    // here, so one comparison refuses the rest.
    if ((readWrite != I2C_SMBUS_READ && readWrite != I2C_SMBUS_WRITE) || size > I2C_SMBUS_I2C_BLOCK_DATA)
        return -1;
    // A byte write sends its one byte as the command, so it needs nothing from the union.
    if (size == I2C_SMBUS_QUICK || (size == I2C_SMBUS_BYTE && readWrite == I2C_SMBUS_WRITE))
        return 0;
    if (size == I2C_SMBUS_BYTE || size == I2C_SMBUS_BYTE_DATA)
        return 1;
    if (size == I2C_SMBUS_WORD_DATA || size == I2C_SMBUS_PROC_CALL)
        return 2;
    // Block sizes take the whole block of the union, 34 bytes: the count, up to 32 of data and one
    // spare.
    return I2C_SMBUS_BLOCK_MAX + 2;
}

std::variant<QList<I2cMessage>, int> messages(quint16 address, quint8 readWrite, quint8 command,
                                             quint32 size, QByteArrayView data)
{
    const int needed = dataBytes(readWrite, size);
    // This covers the reads of data below: a block needs 34 bytes, and a count of at most 32 with
    // its count byte takes 33.
    if (needed < 0 || data.size() < needed)
        return EINVAL;
    const bool read = readWrite == I2C_SMBUS_READ;
    const auto byte = [&data](int i) { return char(data[i]); };
    const auto write = [address](QByteArray bytes) {
        return I2cMessage{address, false, false, std::move(bytes), 0};
    };
    const auto reading = [address](int length) {
        return I2cMessage{address, true, false, {}, length};
    };
    const QByteArray commandByte(1, char(command));
    switch (size) {
    case I2C_SMBUS_QUICK:
        // A quick command carries no bytes; the message's direction is all it says.
        return QList<I2cMessage>{read ? reading(0) : write({})};
    case I2C_SMBUS_BYTE:
        return QList<I2cMessage>{read ? reading(1) : write(commandByte)};
    case I2C_SMBUS_BYTE_DATA:
        if (read)
            return QList<I2cMessage>{write(commandByte), reading(1)};
        return QList<I2cMessage>{write(commandByte + byte(0))};
    case I2C_SMBUS_WORD_DATA:
        if (read)
            return QList<I2cMessage>{write(commandByte), reading(2)};
        // The bytes go out in the order they have in the union: command 0x12 with data 34 56 sends
        // 12 34 56.
        return QList<I2cMessage>{write(commandByte + byte(0) + byte(1))};
    case I2C_SMBUS_PROC_CALL:
        return QList<I2cMessage>{write(commandByte + byte(0) + byte(1)), reading(2)};
    case I2C_SMBUS_I2C_BLOCK_BROKEN:
    case I2C_SMBUS_I2C_BLOCK_DATA: {
        // The old call reads as many as a block holds.
        const int count = size == I2C_SMBUS_I2C_BLOCK_BROKEN && read ? I2C_SMBUS_BLOCK_MAX
                                                                     : quint8(data[0]);
        if (count > I2C_SMBUS_BLOCK_MAX)
            return EINVAL;
        if (read)
            return QList<I2cMessage>{write(commandByte), reading(count)};
        // The count only says how much to send and stays off the bus: command 0x10 with data 02 AA
        // BB sends 10 AA BB.
        return QList<I2cMessage>{write(commandByte + data.sliced(1, count).toByteArray())};
    }
    case I2C_SMBUS_BLOCK_DATA:
        if (!read) {
            const int count = quint8(data[0]);
            if (count > I2C_SMBUS_BLOCK_MAX)
                return EINVAL;
            // Here the count is part of what is sent: command 0x10 with data 02 AA BB sends 10 02
            // AA BB.
            return QList<I2cMessage>{write(commandByte + data.sliced(0, count + 1).toByteArray())};
        }
        break;
    }
    // Reads whose length the device tells first: a Pi's bus driver cannot do them.
    return EOPNOTSUPP;
}

// Starts from the caller's bytes and overwrites only what the last read message brought, so a call
// that read nothing gives data back unchanged.
QByteArray result(quint32 size, const QList<I2cMessage> &messages, QByteArrayView data)
{
    QByteArray bytes = data.toByteArray();
    const I2cMessage *read = nullptr;
    for (const I2cMessage &message : messages) {
        if (message.read)
            read = &message;
    }
    if (!read || read->bytes.isEmpty())
        return bytes;
    if (size == I2C_SMBUS_I2C_BLOCK_DATA || size == I2C_SMBUS_I2C_BLOCK_BROKEN) {
        // A block read puts the count in front: 32 bytes read become 32 in byte 0 and the data
        // from byte 1 on. Other sizes have no count and start at byte 0.
        bytes[0] = char(read->bytes.size());
        bytes.replace(1, read->bytes.size(), read->bytes);
    } else {
        bytes.replace(0, read->bytes.size(), read->bytes);
    }
    return bytes;
}

} // namespace Smbus

} // namespace DotrelLcd
