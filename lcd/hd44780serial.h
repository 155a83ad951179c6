#ifndef HD44780SERIAL_H
#define HD44780SERIAL_H

#include "serialprotocol.h"

// A serial adapter in front of a bare HD44780, of the kinds LCDd's hd44780 driver speaks to on
// a serial line: bytes are characters for the controller's data register, and an escape byte
// says that the next one is an instruction instead (or, on some, a character, a backlight level
// or a key poll). The client initialises the controller itself.
class Hd44780Serial : public SerialProtocol
{
    Q_OBJECT

public:
    enum class Adapter { PicAnLcd, LcdSerializer, LosPanel, VdrLcd, VdrWakeup, Pertelian, Ezio };
    static Adapter adapterOf(Kind kind);

    // One byte's meaning, as the adapter reads it.
    struct Event
    {
        enum Type { None, Instruction, Data, Backlight, KeyPoll } type = None;
        quint8 value = 0;
    };

    // Splits the line into events; the state between two bytes is an escape waiting for its byte.
    class Lexer
    {
    public:
        explicit Lexer(Adapter adapter) : m_adapter(adapter) {}
        Event take(quint8 byte);

    private:
        enum class State { Text, Instruction, Data, Backlight };
        Adapter m_adapter;
        State m_state = State::Text;
    };

    // The EZIO's answers to its key polls, for the line's own thread: nothing pressed.
    class Answers
    {
    public:
        explicit Answers(Adapter adapter) : m_lexer(adapter) {}
        QByteArray to(QByteArrayView bytes);

    private:
        Lexer m_lexer;
    };
    static constexpr char EzioKeyAnswer[] = "\xFD\x4F"; // key escape, then "no key"

    Hd44780Serial(Adapter adapter, uDotrel::THD44780 *controller, QObject *parent = nullptr);
    ~Hd44780Serial() override;

    QByteArray feed(QByteArrayView bytes) override;

    bool backlight() const override { return m_brightness > 0; }
    int brightness() const override { return m_brightness; }

private:
    uDotrel::THD44780 *m_controller;
    Lexer m_lexer;
    Answers m_answers;
    int m_brightness = 255;
};

#endif // HD44780SERIAL_H
