// SPDX-License-Identifier: MIT
#include "protocols/ethlcd.h"

#include "keypad.h"
#include "uHD44780.h"

namespace DotrelLcd {

using uDotrel::Keypad;

namespace {

// The board's input bit of each key, in Keypad::Key's order.
constexpr quint8 kButtonBits[Keypad::KeyCount] = {
    1 << 2, // Left: the driver's A
    1 << 1, // Right: B
    1 << 0, // Up: C
    1 << 5, // Down: D
    1 << 4, // Enter: E
    1 << 3, // Escape: F
};

} // namespace

EthLcdProtocol::EthLcdProtocol(uDotrel::Hd44780Module *module, uDotrel::Keypad *keypad,
                               QObject *parent)
    : ModuleProtocol(module, keypad, parent)
{
}

ModuleProtocol *EthLcdProtocol::create(const ProtocolSetup &setup)
{
    return new EthLcdProtocol(setup.module, setup.keypad, setup.parent);
}

void EthLcdProtocol::reset()
{
    m_pendingCommand = -1;
    m_dropRequested = false;
    m_requestsCompleted = 0;
}

QByteArray EthLcdProtocol::parse(QByteArrayView bytes, Effects &effects)
{
    QByteArray replies;
    if (m_dropRequested || bytes.isEmpty())
        return replies;
    replies.reserve(2 * bytes.size()); // no reply is longer than twice its request

    qsizetype i = 0;
    while (i < bytes.size() && !m_dropRequested) {
        quint8 command;
        quint8 argument = 0;
        if (m_pendingCommand >= 0) {
            command = quint8(m_pendingCommand);
            argument = quint8(bytes.at(i++));
            m_pendingCommand = -1;
        } else {
            command = quint8(bytes.at(i++));
            if (hasArgument(command)) {
                if (i == bytes.size()) {
                    m_pendingCommand = command; // the argument is still on its way
                    break;
                }
                argument = quint8(bytes.at(i++));
            }
        }
        ++m_requestsCompleted;
        switch (command) {
        case SendData:
            effects.text(argument);
            replies.append(char(command));
            break;
        case SendInstruction:
        case Beep:
            effects.command(command, argument);
            replies.append(char(command));
            break;
        case GetButtons:
            replies.append(char(command)).append(char(readButtons()));
            break;
        case SetBacklight:
            if (argument < BacklightOn || argument > BacklightOff) {
                replies.append(char(UnknownCommand));
                break;
            }
            effects.command(command, argument);
            replies.append(char(command));
            break;
        case GetFirmwareVersion:
            replies.append(char(command)).append(char(FirmwareVersion));
            break;
        case GetProtocolVersion:
            replies.append(char(command)).append(char(ProtocolVersion));
            break;
        case GetEncRevision:
            replies.append(char(command)).append(char(EncRevision));
            break;
        case DropConnection:
            m_dropRequested = true;
            break;
        default:
            replies.append(char(UnknownCommand));
            break;
        }
    }
    return replies;
}

void EthLcdProtocol::carryOut(const Effects::Item &item)
{
    uDotrel::THD44780 *chip = controller();
    if (item.kind == Effects::Item::Text) {
        for (char byte : item.bytes)
            chip->WriteData(quint8(byte));
        return;
    }
    const quint8 argument = quint8(item.bytes.at(0));
    switch (item.code) {
    case SendInstruction:
        chip->WriteInstruction(argument);
        break;
    case SetBacklight: {
        // Half and off dim the panel; off leaves it as dark as the glass gets.
        Look look;
        look.backlight = Look::Backlight(argument);
        look.lightPercent = argument == BacklightOn ? 100 : argument == BacklightHalf ? 75 : 50;
        look.contrast = 128;
        setLook(look);
        break;
    }
    case Beep:
        Q_EMIT beepRequested();
        break;
    default:
        break;
    }
}

quint8 EthLcdProtocol::buttonsByte(quint8 keys)
{
    quint8 low = 0;
    for (int key = 0; key < Keypad::KeyCount; ++key) {
        if (keys & (1u << key))
            low |= kButtonBits[key];
    }
    return quint8(~low);
}

// Each poll takes at most one press or release, so that the client sees every key go down and
// up however briefly it was held; with none waiting the buttons read as they are.
quint8 EthLcdProtocol::readButtons()
{
    // Without a keypad the inputs read low, more than one at a time: no key, to the driver.
    if (!keypad())
        return 0;
    Keypad::Event event;
    if (keypad()->peek(event)) {
        keypad()->pop();
        const quint8 bit = quint8(1u << event.key);
        m_buttons = event.pressed ? quint8(m_buttons | bit) : quint8(m_buttons & ~bit);
    }
    return buttonsByte(m_buttons);
}

} // namespace DotrelLcd
