// SPDX-License-Identifier: MIT
#include "protocols/lcdterm.h"

#include "uHD44780.h"

namespace DotrelLcd {

LcdTerm::LcdTerm(uDotrel::Hd44780Module *module, QObject *parent)
    : ModuleProtocol(module, nullptr, parent)
    , m_firmware(module)
{
    m_firmware.powerOn();
}

LcdTerm::~LcdTerm() = default;

ModuleProtocol *LcdTerm::create(const ProtocolSetup &setup)
{
    return new LcdTerm(setup.module, setup.parent);
}

// Nothing is ever answered, and every byte is taken at once: only the state between bytes waits.
QByteArray LcdTerm::parse(QByteArrayView bytes, Effects &effects)
{
    qsizetype i = 0;
    while (i < bytes.size()) {
        // Characters come in runs; every code of the adapter's is a control code.
        if (m_state == State::Text && quint8(bytes.at(i)) >= 0x20) {
            qsizetype end = i + 1;
            while (end < bytes.size() && quint8(bytes.at(end)) >= 0x20)
                ++end;
            effects.text(bytes.sliced(i, end - i));
            i = end;
            continue;
        }
        take(quint8(bytes.at(i++)), effects);
    }
    return {};
}

void LcdTerm::take(quint8 byte, Effects &effects)
{
    switch (m_state) {
    case State::Instruction:
        m_state = State::Text;
        effects.command(Instruction, byte);
        return;
    case State::Data:
        m_state = State::Text;
        effects.command(Data, byte);
        return;
    case State::Escape:
        m_state = State::Text;
        // Control codes come escaped when they are meant as characters; anything else after
        // ESC sets the adapter up (its keypad scanning, say), which has nothing to show.
        if (byte < 0x20)
            effects.text(byte);
        return;
    case State::CharacterGeneratorAddress:
        effects.command(CharacterGeneratorAddress, byte);
        m_state = State::CharacterGenerator;
        return;
    case State::CharacterGenerator:
        if (byte & 0x80) {
            effects.command(CharacterGeneratorData, byte);
            return;
        }
        m_state = State::Text; // the pattern is done; this byte is a command or text again
        break;
    case State::Text:
        break;
    }

    switch (byte) {
    case Instruction:
        m_state = State::Instruction;
        break;
    case Data:
        m_state = State::Data;
        break;
    case Escape:
        m_state = State::Escape;
        break;
    case CharacterGenerator:
        m_state = State::CharacterGeneratorAddress;
        break;
    case ClearScreen:
    case ClearTerminal:
    case Home:
    case LineFeed:
    case CarriageReturn:
    case CursorOff:
        effects.command(byte);
        break;
    default:
        // Other control codes have no meaning known here; a character never is one.
        if (byte >= 0x20)
            effects.text(byte);
        break;
    }
}

void LcdTerm::carryOut(const Effects::Item &item)
{
    if (item.kind == Effects::Item::Text) {
        for (char code : item.bytes)
            putCharacter(quint8(code));
        return;
    }
    uDotrel::THD44780 *chip = m_firmware.controller(0);
    const quint8 value = item.bytes.isEmpty() ? 0 : quint8(item.bytes.at(0));
    switch (item.code) {
    case Instruction:
        chip->WriteInstruction(value);
        break;
    case Data:
        chip->WriteData(value);
        break;
    case CharacterGeneratorAddress:
        chip->WriteInstruction(quint8(0x40 | (value & 0x3F)));
        break;
    case CharacterGeneratorData:
        chip->WriteData(value & 0x1F);
        break;
    case ClearScreen:
    case ClearTerminal:
        m_firmware.clear();
        m_row = 0;
        m_column = 0;
        break;
    case Home:
        m_row = 0;
        m_column = 0;
        break;
    case LineFeed:
        m_row = (m_row + 1) % m_firmware.rows();
        break;
    case CarriageReturn:
        m_column = 0;
        break;
    case CursorOff:
        chip->WriteInstruction(0x0C);
        break;
    default:
        break;
    }
}

// A full row leaves the cursor past its end; the next character starts the next row, so that
// the CR LF after a full row does not skip one.
void LcdTerm::putCharacter(quint8 code)
{
    if (m_column >= m_firmware.columns()) {
        m_column = 0;
        m_row = (m_row + 1) % m_firmware.rows();
    }
    m_firmware.writeCell(m_row, m_column, code);
    ++m_column;
}

} // namespace DotrelLcd
