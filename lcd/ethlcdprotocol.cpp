/*
 * Turns a stream of request bytes into controller writes and signals, and collects the replies for
 * the caller to send. Three members carry the state from one feed() to the next: the command still
 * without its argument, the drop flag and the request count. Once the drop flag is set feed()
 * ignores its input, so reset() must run before another client is served.
 */
#include "ethlcdprotocol.h"

#include "uHD44780.h"

EthLcdProtocol::EthLcdProtocol(uDotrel::THD44780 *controller, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
{
}

void EthLcdProtocol::reset()
{
    m_pendingCommand = -1;
    m_dropRequested = false;
    m_requestsCompleted = 0;
}

QByteArray EthLcdProtocol::feed(QByteArrayView bytes)
{
    QByteArray replies;
    if (m_dropRequested || bytes.isEmpty())
        return replies;
    replies.reserve(2 * bytes.size()); // no reply is longer than twice its request

    qsizetype i = 0;
    m_controller->BeginUpdate();
    while (i < bytes.size() && !m_dropRequested) {
        quint8 command;
        quint8 argument = 0;
        // If one call ends with 01 and the next begins with 80, the first stores 1 and neither
        // counts nor answers it; the second takes 80 as the argument, writes the instruction and
        // replies 01. -1 stands for no stored command, which no byte value can equal.
        if (m_pendingCommand >= 0) {
            command = quint8(m_pendingCommand);
            argument = quint8(bytes.at(i++));
            m_pendingCommand = -1;
        } else {
            command = quint8(bytes.at(i++));
            if (hasArgument(command)) {
                // The break below leaves only the loop, so EndUpdate() still pairs with
                // BeginUpdate().
                if (i == bytes.size()) {
                    m_pendingCommand = command; // the argument is still on its way
                    break;
                }
                argument = quint8(bytes.at(i++));
            }
        }
        ++m_requestsCompleted;
        switch (command) {
        case SendInstruction:
            m_controller->WriteInstruction(argument);
            replies.append(char(command));
            break;
        case SendData:
            m_controller->WriteData(argument);
            replies.append(char(command));
            break;
        case GetButtons:
            replies.append(char(command)).append('\0'); // no keypad: nothing pressed
            break;
        case SetBacklight:
            // An argument of 0 or 4 is answered with 0A and emits no signal, though the request
            // has been counted.
            if (argument < BacklightOn || argument > BacklightOff) {
                replies.append(char(UnknownCommand));
                break;
            }
            Q_EMIT backlightChanged(Backlight(argument));
            replies.append(char(command));
            break;
        case Beep:
            Q_EMIT beepRequested();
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
    m_controller->EndUpdate();
    return replies;
}
