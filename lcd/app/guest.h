// SPDX-License-Identifier: MIT
#ifndef GUEST_H
#define GUEST_H

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

QT_BEGIN_NAMESPACE
class QProcess;
QT_END_NAMESPACE

namespace DotrelLcd {

class DeviceNodes;
class I2cBus;
class LcdModule;
struct LcdOptions;

// The program given after --, run under the module with the bus it drives the module through:
// /dev/i2c-N with the backpacks on it, or the GPIO pins that our RPi.GPIO sets. The module lives as long as the program, and the
// application exits with the program's status (128 + the signal that killed it).
class GuestCommand : public QObject
{
    Q_OBJECT

public:
    explicit GuestCommand(QObject *parent = nullptr);
    ~GuestCommand() override;

    // Wires the backpacks to \a module (the first one; each further one drives a module of its
    // own that nothing shows) and starts the command; false with the reason in \a error.
    bool start(LcdModule *module, const LcdOptions &options, QString *error);
    // Applies now what the command wrote so far: its writes are answered before they reach
    // the chip, and its short pauses may have let it run ahead of the module.
    void settle();
    // The I2C bus the program drives, once started.
    I2cBus *bus() const { return m_bus; }

private:
    I2cBus *m_bus = nullptr;
    DeviceNodes *m_nodes = nullptr;
    QProcess *m_process = nullptr;
};

} // namespace DotrelLcd

#endif // GUEST_H
