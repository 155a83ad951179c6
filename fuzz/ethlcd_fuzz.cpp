// SPDX-License-Identifier: MIT
// libFuzzer target: the request framing of dotrel-lcd's ethlcd endpoint. A TCP connection cuts
// its bytes wherever it likes, as a serial line does, so the input takes the form of the serial
// targets' (see serialfuzz.h): the same bytes whole and in slices must come to the same module.
#include "protocols/ethlcd.h"
#include "serialfuzz.h"

namespace {

using DotrelLcd::EthLcdProtocol;

// Replies are whole: a command byte, and one value after those that report one.
bool wellFormed(const QByteArray &replies)
{
    for (qsizetype i = 0; i < replies.size(); ++i) {
        switch (quint8(replies.at(i))) {
        case EthLcdProtocol::SendInstruction:
        case EthLcdProtocol::SendData:
        case EthLcdProtocol::SetBacklight:
        case EthLcdProtocol::Beep:
        case EthLcdProtocol::UnknownCommand:
            break;
        case EthLcdProtocol::GetButtons:
        case EthLcdProtocol::GetFirmwareVersion:
        case EthLcdProtocol::GetProtocolVersion:
        case EthLcdProtocol::GetEncRevision:
            if (++i == replies.size())
                return false;
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    SerialFuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Nothing is answered after DropConnection; answers are whole and known.
    bool dropped = false;
    SerialFuzz::run(SerialFuzz::protocol("ethlcd"), data, size,
                    [&dropped](QByteArrayView, const QByteArray &replies, SerialFuzz::ModuleSize,
                               const DotrelLcd::ModuleProtocol &protocol) {
                        SerialFuzz::check(!dropped || replies.isEmpty(),
                                          "a reply after DropConnection");
                        SerialFuzz::check(wellFormed(replies), "a reply cut short or unknown");
                        dropped = static_cast<const EthLcdProtocol &>(protocol).dropRequested();
                    });
    return 0;
}
