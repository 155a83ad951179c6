// SPDX-License-Identifier: MIT
#ifndef I2CBUS_H
#define I2CBUS_H

#include "uPortExpander.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <optional>
#include <variant>

namespace DotrelLcd {

// A backpack on the bus: its expander, the address it answers at and how it is wired.
struct Backpack
{
    uDotrel::TPortExpander::TKind kind = uDotrel::TPortExpander::pxPCF8574;
    quint8 address = 0x27;
    uDotrel::TBackpackPins pins;
    QString pinsName = QStringLiteral("standard");
};

// KIND@ADDRESS[,pins=NAME], such as pcf8574@0x27,pins=lcdd; the mistake in \a error otherwise.
std::optional<Backpack> parseBackpack(const QString &text, QString *error);
// The wirings by name: the core's presets, and lcdd, the one LCDd's i2c connection draws.
std::optional<uDotrel::TBackpackPins> backpackPins(const QString &name);
QStringList backpackPinsNames();

// One segment of a transfer, as i2c-dev's I2C_RDWR passes it.
struct I2cMessage
{
    quint16 address = 0;
    bool read = false;
    bool tenBit = false;
    QByteArray bytes; // written; or read, once transferred
    int length = 0; // to read
};

// A transfer's messages and the time its caller made it: on the bus, which counts the pauses
// the fast path skipped for it, and on the steady clock (negative: unknown).
struct I2cTransfer
{
    QList<I2cMessage> messages;
    qint64 time = -1;
    qint64 issued = -1;
};

// The bus between the program and its backpacks, on the module's thread: transfers reach the
// expanders, and through them the chips, in the order the program made them.
class I2cBus : public QObject
{
    Q_OBJECT

public:
    // What i2c-dev's I2C_FUNCS tells: plain I2C and the SMBus calls the kernel makes of it, as
    // on a Raspberry Pi.
    static const unsigned long Functionality;
    // What i2c-dev takes at most: messages in one I2C_RDWR, bytes in one message.
    static constexpr int MaxMessages = 42;
    static constexpr int MaxMessageBytes = 8192;

    explicit I2cBus(QObject *parent = nullptr);

    // \a expander answers at \a address from now on; the bus does not own it, and its clock
    // becomes the bus's.
    void attach(quint8 address, uDotrel::TPortExpander *expander);
    bool answers(quint16 address, bool tenBit = false) const;

    // The steady clock in nanoseconds, the time base of transfer().
    static qint64 now();

    // Carries \a messages out in order, filling in what is read, as if the caller had made them
    // at \a time (now() if negative): a transfer applied late still reaches the chip when its
    // caller made it. 0, or the errno that ended the transfer as a Raspberry Pi's bus driver
    // returns it: EREMOTEIO where nobody acknowledges the address, EOPNOTSUPP for what the bus
    // cannot do.
    // \a issued is the steady clock's time the caller made it, issued() meanwhile.
    int transfer(QList<I2cMessage> &messages, qint64 time = -1, qint64 issued = -1);
    // While a transfer is carried out, the steady clock's time its caller made it, the pauses
    // it skipped left out; -1 otherwise, or when that is unknown.
    qint64 issued() const { return m_issued; }
    // From any thread: \a transfers, which only write and were answered already, carried out
    // on \a bus's thread after whatever reached it before, each at its caller's time. False if
    // they cannot get there.
    static bool transferLater(const QPointer<I2cBus> &bus, QList<I2cTransfer> transfers);

private:
    QMap<quint8, uDotrel::TPortExpander *> m_devices;
    qint64 m_time = 0;
    qint64 m_issued = -1;
};

// i2c-dev's I2C_SMBUS, as the kernel emulates it with plain I2C messages.
namespace Smbus {

// How many bytes of the caller's union i2c_smbus_data the kernel reads and writes for \a size;
// -1 for a size it refuses, 0 when it takes none.
int dataBytes(quint8 readWrite, quint32 size);
// The messages of one call, or the errno it is refused with.
std::variant<QList<I2cMessage>, int> messages(quint16 address, quint8 readWrite, quint8 command,
                                             quint32 size, QByteArrayView data);
// The caller's union after \a messages were transferred: \a data with what was read.
QByteArray result(quint32 size, const QList<I2cMessage> &messages, QByteArrayView data);

} // namespace Smbus

} // namespace DotrelLcd

#endif // I2CBUS_H
