#ifndef LCDTERM_H
#define LCDTERM_H

#include "serialprotocol.h"

// A serial-to-HD44780 adapter of the LCDTerm kind. Two command sets share the line, as their
// control codes do not overlap:
// - instructions and data passed through: 0x12 then an instruction, 0x14 then a data byte,
//   0x03 clears (lcd4linux's LCDTerm driver);
// - a terminal: characters at a cursor that CR and LF move, 0x1A clears, 0x1E goes home,
//   0x1F then an address starts writing CGRAM there with bytes that have bit 7 set, ESC then a
//   control code writes that code as a character (LCDd's lcterm driver).
class LcdTerm : public SerialProtocol
{
    Q_OBJECT

public:
    enum Code : quint8 {
        ClearScreen = 0x03,
        LineFeed = 0x0A,
        CarriageReturn = 0x0D,
        Instruction = 0x12,
        Data = 0x14,
        CursorOff = 0x16,
        ClearTerminal = 0x1A,
        Escape = 0x1B,
        Home = 0x1E,
        CharacterGenerator = 0x1F,
    };

    LcdTerm(uDotrel::THD44780 *controller, int columns, int rows, QObject *parent = nullptr);
    ~LcdTerm() override;

    QByteArray feed(QByteArrayView bytes) override;

private:
    enum class State { Text, Instruction, Data, Escape, CharacterGeneratorAddress, CharacterGenerator };

    void take(quint8 byte);
    void putCharacter(quint8 code);
    void clear();

    uDotrel::THD44780 *m_controller;
    int m_columns;
    int m_rows;
    State m_state = State::Text;
    int m_row = 0;
    int m_column = 0;
    int m_controllerAddress = -1; // the controller's address counter in DDRAM, -1 when not known
};

#endif // LCDTERM_H
