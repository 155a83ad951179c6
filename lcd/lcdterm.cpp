#include "lcdterm.h"

#include "uHD44780.h"

LcdTerm::LcdTerm(uDotrel::THD44780 *controller, int columns, int rows, QObject *parent)
    : SerialProtocol(parent)
    , m_controller(controller)
    , m_columns(columns)
    , m_rows(rows)
{
    powerOn(m_controller);
    m_controllerAddress = 0;
}

LcdTerm::~LcdTerm() = default;

// Nothing is ever answered, and every byte is taken at once: only the state between bytes waits.
QByteArray LcdTerm::feed(QByteArrayView bytes)
{
    m_controller->BeginUpdate();
    for (char byte : bytes)
        take(quint8(byte));
    m_controller->EndUpdate();
    return {};
}

void LcdTerm::take(quint8 byte)
{
    switch (m_state) {
    case State::Instruction:
        m_state = State::Text;
        m_controller->WriteInstruction(byte);
        m_controllerAddress = -1;
        return;
    case State::Data:
        m_state = State::Text;
        m_controller->WriteData(byte);
        m_controllerAddress = -1;
        return;
    case State::Escape:
        m_state = State::Text;
        // Control codes come escaped when they are meant as characters; anything else after
        // ESC sets the adapter up (its keypad scanning, say), which has nothing to show.
        if (byte < 0x20)
            putCharacter(byte);
        return;
    case State::CharacterGeneratorAddress:
        m_controller->WriteInstruction(quint8(0x40 | (byte & 0x3F)));
        m_controllerAddress = -1;
        m_state = State::CharacterGenerator;
        return;
    case State::CharacterGenerator:
        if (byte & 0x80) {
            m_controller->WriteData(byte & 0x1F);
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
    case ClearScreen:
    case ClearTerminal:
        clear();
        break;
    case Home:
        m_row = 0;
        m_column = 0;
        break;
    case LineFeed:
        m_row = (m_row + 1) % m_rows;
        break;
    case CarriageReturn:
        m_column = 0;
        break;
    case CursorOff:
        m_controller->WriteInstruction(0x0C);
        break;
    case Escape:
        m_state = State::Escape;
        break;
    case CharacterGenerator:
        m_state = State::CharacterGeneratorAddress;
        break;
    default:
        // Other control codes have no meaning known here; a character never is one.
        if (byte >= 0x20)
            putCharacter(byte);
        break;
    }
}

// A full row leaves the cursor past its end; the next character starts the next row, so that
// the CR LF after a full row does not skip one.
void LcdTerm::putCharacter(quint8 code)
{
    if (m_column >= m_columns) {
        m_column = 0;
        m_row = (m_row + 1) % m_rows;
    }
    const quint8 address = cellAddress(m_row, m_column, m_columns);
    if (m_controllerAddress != address)
        m_controller->WriteInstruction(quint8(0x80 | address));
    m_controller->WriteData(code);
    m_controllerAddress = nextAddress(address);
    ++m_column;
}

void LcdTerm::clear()
{
    m_controller->WriteInstruction(0x01);
    m_controllerAddress = 0;
    m_row = 0;
    m_column = 0;
}
