// SPDX-License-Identifier: MIT
#ifndef LCDTERM_H
#define LCDTERM_H

#include "protocols/moduleprotocol.h"
#include "protocols/protocolinfo.h"
#include "protocols/textfirmware.h"

namespace DotrelLcd {

// A serial-to-HD44780 adapter of the LCDTerm kind. Two command sets share the line, as their
// control codes do not overlap:
// - instructions and data passed through: 0x12 then an instruction, 0x14 then a data byte,
//   0x03 clears (lcd4linux's LCDTerm driver);
// - a terminal: characters at a cursor that CR and LF move, 0x1A clears, 0x1E goes home,
//   0x1F then an address starts writing CGRAM there with bytes that have bit 7 set, ESC then a
//   control code writes that code as a character (LCDd's lcterm driver).
class LcdTerm : public ModuleProtocol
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

    explicit LcdTerm(uDotrel::Hd44780Module *module, QObject *parent = nullptr);
    ~LcdTerm() override;
    static ModuleProtocol *create(const ProtocolSetup &setup);

protected:
    QByteArray parse(QByteArrayView bytes, Effects &effects) override;
    void carryOut(const Effects::Item &item) override;

private:
    enum class State { Text, Instruction, Data, Escape, CharacterGeneratorAddress, CharacterGenerator };
    // What the parser passes on besides text, beside the codes above.
    enum Effect : quint8 { CharacterGeneratorAddress = 0x80, CharacterGeneratorData = 0x81 };

    void take(quint8 byte, Effects &effects);
    void putCharacter(quint8 code);

    State m_state = State::Text; // the line's
    TextFirmware m_firmware;
    int m_row = 0;
    int m_column = 0;
};

} // namespace DotrelLcd

#endif // LCDTERM_H
