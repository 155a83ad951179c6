#ifndef ETHLCDPROTOCOL_H
#define ETHLCDPROTOCOL_H

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QObject>

namespace uDotrel { class Keypad; }
using uDotrel::Keypad;

namespace uDotrel {
class THD44780;
}

// The requests of an ethlcd module, without the network: a command byte, for some one argument
// byte, each answered as the device answers and passed on to an HD44780 controller. Bytes come in
// however the connection cut them; a request cut short is kept until the rest arrives.
class EthLcdProtocol : public QObject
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
    enum Backlight : quint8 { BacklightOn = 0x01, BacklightHalf = 0x02, BacklightOff = 0x03 };
    Q_ENUM(Backlight)

    static constexpr quint8 FirmwareVersion = 0x01;
    static constexpr quint8 ProtocolVersion = 0x01;
    static constexpr quint8 EncRevision = 0x06;

    // Whether \a command takes an argument byte after it.
    static bool hasArgument(quint8 command)
    {
        return command == SendInstruction || command == SendData || command == SetBacklight;
    }

    explicit EthLcdProtocol(uDotrel::THD44780 *controller, QObject *parent = nullptr);

    // Carries out the requests that \a bytes complete and returns their replies. Nothing is
    // taken after DropConnection.
    QByteArray feed(QByteArrayView bytes);

    // feed() in two halves, for a connection that answers on a thread of its own: answer()
    // takes the requests and returns their replies, appending what they do to the controller to
    // \a effects as command and argument pairs; apply() does that, on the controller's thread.
    // The board's answers never depend on what the controller holds, so they need not wait.
    QByteArray answer(QByteArrayView bytes, QByteArray *effects);
    void apply(QByteArrayView effects);

    // The buttons that GetButtons reads; without them none is ever pressed.
    void setKeypad(Keypad *keypad) { m_keypad = keypad; }
    // GetButtons' byte for the buttons down in \a keys (bit k for Keypad::Key k): the board reads
    // its six buttons low when pressed, bit 0 Up, 1 Right, 2 Left, 3 Escape, 4 Enter, 5 Down,
    // which LCDd's hd44780 driver takes for its keys C, B, A, F, E and D.
    static quint8 buttonsByte(quint8 keys);

    // Whether DropConnection came: the client is done.
    bool dropRequested() const { return m_dropRequested; }
    // Requests taken since the last reset, DropConnection included.
    quint64 requestsCompleted() const { return m_requestsCompleted; }
    // Forgets the request cut short and the count, for the next client.
    void reset();

Q_SIGNALS:
    void backlightChanged(EthLcdProtocol::Backlight backlight);
    void beepRequested();

private:
    quint8 readButtons();

    uDotrel::THD44780 *m_controller;
    Keypad *m_keypad = nullptr;
    quint8 m_buttons = 0; // the keys the client has been told are down
    int m_pendingCommand = -1; // a command still waiting for its argument byte
    bool m_dropRequested = false;
    quint64 m_requestsCompleted = 0;
};

#endif // ETHLCDPROTOCOL_H
