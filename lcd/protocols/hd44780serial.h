// SPDX-License-Identifier: MIT
#ifndef HD44780SERIAL_H
#define HD44780SERIAL_H

#include "protocols/moduleprotocol.h"
#include "protocols/protocolinfo.h"

namespace DotrelLcd {

// A serial adapter in front of a bare HD44780, of the kinds LCDd's hd44780 driver speaks to on
// a serial line: bytes are characters for the controller's data register, and an escape byte
// says that the next one is an instruction instead (or, on some, a character, a backlight level
// or a key poll). Which bytes those are is the adapter's row in the registry. The client
// initialises the controller itself.
class Hd44780Serial : public ModuleProtocol
{
    Q_OBJECT

public:
    // The EZIO's answer to its key poll: key escape, then "no key" (its key codes are not
    // documented).
    static constexpr char EzioKeyAnswer[] = "\xFD\x4F";

    Hd44780Serial(const AdapterBytes &adapter, uDotrel::Hd44780Module *module,
                  QObject *parent = nullptr);
    ~Hd44780Serial() override;
    static ModuleProtocol *create(const ProtocolSetup &setup);

protected:
    QByteArray parse(QByteArrayView bytes, Effects &effects) override;
    void carryOut(const Effects::Item &item) override;

private:
    enum Effect : quint8 { Instruction, Backlight };
    enum class State { Text, Instruction, Data, Backlight };

    AdapterBytes m_adapter;
    State m_state = State::Text; // the line's: an escape waiting for its byte
};

} // namespace DotrelLcd

#endif // HD44780SERIAL_H
