// SPDX-License-Identifier: MIT
#ifndef DEVICENODES_H
#define DEVICENODES_H

#include <QtCore/QObject>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>

#include <memory>
#include <vector>

namespace DotrelLcd {

class GpioPins;
class I2cBus;

// Device nodes that only a program started with environment() sees, through umockdev's test
// bed and its preload library: /dev/i2c-N, answered as the kernel's i2c-dev answers, and a node
// for the pins of a Raspberry Pi's GPIO header.
//
// umockdev reads the program's calls on a thread of its own, where they are decoded once; the
// transfers cross to this object's thread, the module's, which alone touches the chips, and the
// program is answered from there. The program waits for each answer, as for a real bus, but for
// a transfer that only writes: that one is answered at once and applied after, in order. Such
// transfers may come through the fast path's ring instead (lines/i2cfastpath.h).
class DeviceNodes : public QObject
{
    Q_OBJECT

public:
    explicit DeviceNodes(QObject *parent = nullptr);
    ~DeviceNodes() override;

    // /dev/i2c-<number>, whose transfers reach \a bus, with the backpacks attached to it by
    // now; false with the reason in \a error. With \a fastPath, the program's transfers that
    // only write reach the bus through libdotrel-i2c-fastpath's ring when that library is
    // there, without umockdev's round trips; with \a skipPauses as well, its short pauses
    // return at once and count in the time its transfers carry (I2cFastPath::create).
    bool addI2cBus(int number, I2cBus *bus, bool fastPath, bool skipPauses, QString *error);
    // The ring's descriptor, which the program inherits (-1: none): close-on-exec but in the
    // program's process.
    int inheritedDescriptor() const;
    // Takes what the program left in the ring: it has ended.
    void drain();
    // /dev/<GpioNode>, whose writes set \a pins (pairs of pin and level) and whose reads give
    // their levels, one byte a pin: what RPi.GPIO of dotrel-lcd's own speaks.
    static constexpr char GpioNode[] = "dotrel-gpio";
    bool addGpio(GpioPins *pins, QString *error);

    // \a base with umockdev's preload library and test bed added.
    QProcessEnvironment environment(QProcessEnvironment base) const;

    struct Node;

private:
    bool addNode(const QByteArray &name, const QByteArray &subsystem, const QByteArray &numbers,
                 std::unique_ptr<Node> node, QString *error);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace DotrelLcd

#endif // DEVICENODES_H
