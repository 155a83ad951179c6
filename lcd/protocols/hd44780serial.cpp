// SPDX-License-Identifier: MIT
#include "protocols/hd44780serial.h"

#include "hd44780module.h"
#include "protocols/textfirmware.h"
#include "uHD44780.h"

namespace DotrelLcd {

namespace {

// A negative first switches the range off, so no byte matches it; both ends are inclusive.
bool within(quint8 byte, int first, int last)
{
    return first >= 0 && byte >= first && byte <= last;
}

} // namespace

Hd44780Serial::Hd44780Serial(const AdapterBytes &adapter, uDotrel::Hd44780Module *module,
                             QObject *parent)
    : ModuleProtocol(module, nullptr, parent)
    , m_adapter(adapter)
{
    // The module is dereferenced here, so it must not be null.
    TextFirmware::powerOn(module->controllers());
}

Hd44780Serial::~Hd44780Serial() = default;

ModuleProtocol *Hd44780Serial::create(const ProtocolSetup &setup)
{
    return new Hd44780Serial(setup.info->adapter, setup.module, setup.parent);
}

// Works byte by byte, with m_state carrying an escape over to the next call: if one read ends on
// the instruction escape, the first byte of the next read is still taken as the instruction.
QByteArray Hd44780Serial::parse(QByteArrayView bytes, Effects &effects)
{
    QByteArray answers;
    for (char each : bytes) {
        const quint8 byte = quint8(each);
        const State state = m_state;
        // Falling back to Text first makes an escape cover exactly one byte; only the escape tests
        // below set another state.
        m_state = State::Text;
        switch (state) {
        // An escaped character skips the tests below, so even a byte equal to an escape or in the
        // reserved range reaches the controller as text.
        case State::Data:
            effects.text(byte);
            continue;
        case State::Backlight:
            effects.command(Backlight, byte);
            continue;
        case State::Instruction:
            // Some adapters take an instruction or two for themselves.
            if (byte == m_adapter.backlightOnInstruction || byte == m_adapter.backlightOffInstruction)
                effects.command(Backlight, quint8(byte == m_adapter.backlightOnInstruction ? 0xFF : 0));
            else if (byte == m_adapter.keyPollInstruction)
                answers += QByteArrayView(EzioKeyAnswer);
            else
                effects.command(Instruction, byte);
            continue;
        case State::Text:
            break;
        }
        // The first match wins, so the order decides where an adapter's values overlap. Reserved
        // bytes that match nothing earlier are dropped.
        if (byte == m_adapter.instruction)
            m_state = State::Instruction;
        else if (within(byte, m_adapter.characterFirst, m_adapter.characterLast))
            m_state = State::Data;
        else if (byte == m_adapter.backlightLevel)
            m_state = State::Backlight;
        else if (byte == m_adapter.backlightOn || byte == m_adapter.backlightOff)
            effects.command(Backlight, quint8(byte == m_adapter.backlightOn ? 0xFF : 0));
        else if (!within(byte, m_adapter.reservedFirst, m_adapter.reservedLast))
            effects.text(byte);
    }
    return answers;
}

void Hd44780Serial::carryOut(const Effects::Item &item)
{
    uDotrel::THD44780 *chip = controller();
    if (item.kind == Effects::Item::Text) {
        for (char byte : item.bytes)
            chip->WriteData(quint8(byte));
        return;
    }
    // Each command that parse() queues carries exactly one byte, so at(0) is valid.
    const quint8 value = quint8(item.bytes.at(0));
    // A backlight value is both switch and brightness: 0 is off, 1 to 255 is on at that level.
    if (item.code == Instruction)
        chip->WriteInstruction(value);
    else
        setLook(TextFirmware::look(value > 0, value, 128));
}

} // namespace DotrelLcd
