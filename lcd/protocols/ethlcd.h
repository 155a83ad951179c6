// SPDX-License-Identifier: MIT
#ifndef ETHLCD_H
#define ETHLCD_H

#include "protocols/moduleprotocol.h"
#include "protocols/protocolinfo.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>

namespace DotrelLcd {

// The requests of an ethlcd module, without the network: a command byte, for some one argument
// byte, each answered as the device answers and passed on to an HD44780 controller. Bytes come in
// however the connection cut them; a request cut short is kept until the rest arrives. The
// board's answers never depend on what the controller holds, so they need not wait for it.
class EthLcdProtocol : public ModuleProtocol
{
    Q_OBJECT

public:
    enum Command : quint8 {
        SendInstruction = 0x01,
        SendData = 0x02,
        GetButtons = 0x03,
        SetBacklight = 0x04,
        Beep = 0x05,
        GetFirmwareVersion = 0x06,
        GetProtocolVersion = 0x07,
        GetEncRevision = 0x08,
        DropConnection = 0x09,
        UnknownCommand = 0x0A,
    };
    // The argument of SetBacklight.
    enum Backlight : quint8 { BacklightOn = 0x01, BacklightHalf = 0x02, BacklightOff = 0x03 };

    static constexpr quint8 FirmwareVersion = 0x01;
    static constexpr quint8 ProtocolVersion = 0x01;
    static constexpr quint8 EncRevision = 0x06;

    // Whether \a command takes an argument byte after it.
    static bool hasArgument(quint8 command)
    {
        return command == SendInstruction || command == SendData || command == SetBacklight;
    }

    EthLcdProtocol(uDotrel::Hd44780Module *module, uDotrel::Keypad *keypad = nullptr,
                   QObject *parent = nullptr);
    static ModuleProtocol *create(const ProtocolSetup &setup);

    // GetButtons' byte for the buttons down in \a keys (bit k for Keypad::Key k): the board reads
    // its six buttons low when pressed, bit 0 Up, 1 Right, 2 Left, 3 Escape, 4 Enter, 5 Down,
    // which LCDd's hd44780 driver takes for its keys C, B, A, F, E and D.
    static quint8 buttonsByte(quint8 keys);

    // The line's: whether DropConnection came (the client is done; nothing after it is taken),
    // and the requests taken since the last reset, DropConnection included.
    bool dropRequested() const { return m_dropRequested; }
    quint64 requestsCompleted() const { return m_requestsCompleted; }
    // Forgets the request cut short and the count, for the next client.
    void reset();

protected:
    QByteArray parse(QByteArrayView bytes, Effects &effects) override;
    void carryOut(const Effects::Item &item) override;

private:
    quint8 readButtons();

    quint8 m_buttons = 0; // the keys the client has been told are down
    int m_pendingCommand = -1; // a command still waiting for its argument byte
    bool m_dropRequested = false;
    quint64 m_requestsCompleted = 0;
};

} // namespace DotrelLcd

#endif // ETHLCD_H
