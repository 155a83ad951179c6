// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef AVRBOARD_H
#define AVRBOARD_H

#include "firmware.h"
#include "wiring.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <array>
#include <functional>

struct avr_t;
struct avr_irq_t;
struct avr_uart_t;
struct avr_ioport_t;

namespace uDotrel {
class Hd44780Module;
class THD44780;
class TPortExpander;
}

namespace DotrelAvr {

// A microcontroller on simavr running one firmware, its port pins wired to a module's
// controller. Time is the microcontroller's: cycles over its frequency. Everything runs on the
// caller's thread, from run().
class AvrBoard
{
public:
    // Held in reset this long after power-on with an AVR's default start-up fuses, while the
    // module is already powered: the module's clock starts that much before the first cycle.
    static constexpr qint64 StartUpNs = 65000000;
    // Bytes typed to the USART that may wait for the firmware to take them.
    static constexpr qsizetype MaxUartInput = 4096;

    enum class State { Running, Crashed, Slept };

    AvrBoard();
    ~AvrBoard();
    AvrBoard(const AvrBoard &) = delete;
    AvrBoard &operator=(const AvrBoard &) = delete;

    // Makes \a mcu at \a frequency (Hz) and loads \a image; false with one line in \a error.
    bool start(const QString &mcu, quint32 frequency, const FirmwareImage &image, QString *error);
    // Wires \a module's (first) controller as \a wiring says and gives it this board's clock;
    // false with one line in \a error if a pin is not on this MCU.
    bool attach(uDotrel::Hd44780Module *module, const Wiring &wiring, QString *error);
    // Puts \a expander, on \a module's controller, on the TWI bus at the 7-bit \a address,
    // instead of port pins; false with one line in \a error if the MCU has no TWI.
    bool attachBackpack(uDotrel::Hd44780Module *module, uDotrel::TPortExpander *expander,
                        int address, QString *error);
    // Ties the pins of \a mask on \a port low through resistors, as inputs read them with
    // nothing else on them.
    void pullDown(char port, quint8 mask);
    // Makes the external interrupts on the pins of \a mask on \a port fire on the edge alone
    // in their low-level mode, as for lines that are known not to be interrupt sources.
    void edgeTriggerOnly(char port, quint8 mask);
    // Connects the first USART: bytes the firmware sends go to \a output; false if there is none.
    bool openUart(std::function<void(char)> output, QString *error);
    // Queues \a bytes for the USART's receiver; false (and nothing queued) if they do not fit.
    bool typeToUart(const QByteArray &bytes);
    // Bytes typed and not yet taken by the receiver.
    qsizetype uartWaiting() const { return m_uartPending.size(); }

    // Runs until the cycle \a until, or until \a instructions have run, or the firmware stops.
    State run(quint64 until, quint64 instructions);
    quint64 cycle() const;
    quint32 frequency() const;
    // Nanoseconds of the module's clock at the current cycle.
    qint64 nanoseconds() const;
    // The program counter, a byte address: after a crash, that of the instruction that crashed.
    quint32 pc() const;

private:
    static void portChanged(avr_irq_t *irq, uint32_t value, void *self);
    static void twiMessage(avr_irq_t *irq, uint32_t value, void *self);
    void setClockOf(uDotrel::Hd44780Module *module);
    static void uartByte(avr_irq_t *irq, uint32_t value, void *self);
    void updatePins();
    quint8 portValue(char port) const;
    void driveData(bool drive, quint8 value);
    void feedUart();

    avr_t *m_avr = nullptr;
    QString m_mcu;
    quint32 m_pc = 0;
    uDotrel::THD44780 *m_chip = nullptr;
    uDotrel::Hd44780Module *m_module = nullptr;
    Wiring m_wiring;
    QByteArray m_ports; // the port letters the wiring uses
    // Each of those ports' PORT register, by letter from 'A', read on every change of its pins.
    std::array<avr_ioport_t *, 16> m_ioports = {};
    // Each data line's pin, through which the module drives the firmware's PIN register.
    std::array<avr_irq_t *, 8> m_dataPins = {};
    qint64 m_clockOffset = 0;
    bool m_inCallback = false;
    bool m_driving = false;
    quint8 m_driven = 0;
    int m_lastBacklight = -1;
    std::array<bool, Wiring::SignalCount> m_last = {};
    uDotrel::TPortExpander *m_expander = nullptr;
    int m_address = 0;
    bool m_selected = false;
    bool m_firstByte = false;
    QByteArray m_transfer; // an MCP23008's bytes since its address, given to it whole at the stop
    avr_irq_t *m_twiInput = nullptr;
    std::function<void(char)> m_uartOutput;
    avr_irq_t *m_uartInput = nullptr;
    avr_uart_t *m_uart = nullptr;
    QByteArray m_uartPending;
};

} // namespace DotrelAvr

#endif // AVRBOARD_H
