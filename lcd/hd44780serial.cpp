#include "hd44780serial.h"

#include "uHD44780.h"

namespace {

constexpr quint8 kFeEscape = 0xFE;

} // namespace

Hd44780Serial::Adapter Hd44780Serial::adapterOf(Kind kind)
{
    switch (kind) {
    case PicAnLcdKind:
        return Adapter::PicAnLcd;
    case LosPanelKind:
        return Adapter::LosPanel;
    case VdrLcdKind:
        return Adapter::VdrLcd;
    case VdrWakeupKind:
        return Adapter::VdrWakeup;
    case PertelianKind:
        return Adapter::Pertelian;
    case EzioKind:
        return Adapter::Ezio;
    default:
        return Adapter::LcdSerializer;
    }
}

Hd44780Serial::Event Hd44780Serial::Lexer::take(quint8 byte)
{
    const State state = m_state;
    m_state = State::Text;
    switch (state) {
    case State::Data:
        return {Event::Data, byte};
    case State::Backlight:
        return {Event::Backlight, byte};
    case State::Instruction:
        // The Pertelian takes two of the instructions for its backlight, the EZIO one for its
        // key poll.
        if (m_adapter == Adapter::Pertelian && (byte == 0x02 || byte == 0x03))
            return {Event::Backlight, quint8(byte == 0x03 ? 0xFF : 0x00)};
        if (m_adapter == Adapter::Ezio && byte == 0x06)
            return {Event::KeyPoll, byte};
        return {Event::Instruction, byte};
    case State::Text:
        break;
    }

    switch (m_adapter) {
    case Adapter::PicAnLcd:
        // 0x11 escapes an instruction, 0x12 a character below 0x20; LCDd 0.5.9 sends the
        // controller's number (0 or 1) in place of 0x12, so every other control code escapes a
        // character too: none of them can be one unescaped.
        if (byte == 0x11)
            m_state = State::Instruction;
        else if (byte < 0x20)
            m_state = State::Data;
        else
            return {Event::Data, byte};
        return {};
    case Adapter::VdrWakeup:
        // 0xC0-0xCF are the adapter's: 0xC0 an instruction, 0xC4-0xC7 a character for one of
        // its controllers, 0xC8 and 0xC9 the backlight, the rest (0xCF: the client is done)
        // nothing shown.
        if (byte < 0xC0 || byte > 0xCF)
            return {Event::Data, byte};
        if (byte == 0xC0)
            m_state = State::Instruction;
        else if (byte >= 0xC4 && byte <= 0xC7)
            m_state = State::Data;
        else if (byte == 0xC8 || byte == 0xC9)
            return {Event::Backlight, quint8(byte == 0xC8 ? 0xFF : 0x00)};
        return {};
    case Adapter::LosPanel:
        if (byte == 0xFD) {
            m_state = State::Backlight;
            return {};
        }
        break;
    default:
        break;
    }
    if (byte == kFeEscape) {
        m_state = State::Instruction;
        return {};
    }
    return {Event::Data, byte};
}

QByteArray Hd44780Serial::Answers::to(QByteArrayView bytes)
{
    QByteArray answers;
    for (char byte : bytes)
        if (m_lexer.take(quint8(byte)).type == Event::KeyPoll)
            answers += QByteArrayView(EzioKeyAnswer);
    return answers;
}

Hd44780Serial::Hd44780Serial(Adapter adapter, uDotrel::THD44780 *controller, QObject *parent)
    : SerialProtocol(parent)
    , m_controller(controller)
    , m_lexer(adapter)
    , m_answers(adapter)
{
    powerOn(m_controller);
}

Hd44780Serial::~Hd44780Serial() = default;

QByteArray Hd44780Serial::feed(QByteArrayView bytes)
{
    m_controller->BeginUpdate();
    for (char byte : bytes) {
        const Event event = m_lexer.take(quint8(byte));
        switch (event.type) {
        case Event::Instruction:
            m_controller->WriteInstruction(event.value);
            break;
        case Event::Data:
            m_controller->WriteData(event.value);
            break;
        case Event::Backlight:
            if (m_brightness != event.value) {
                m_brightness = event.value;
                Q_EMIT lookChanged();
            }
            break;
        case Event::KeyPoll:
        case Event::None:
            break;
        }
    }
    m_controller->EndUpdate();
    return m_answers.to(bytes);
}
