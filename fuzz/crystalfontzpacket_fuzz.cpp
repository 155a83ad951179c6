// SPDX-License-Identifier: MIT
// libFuzzer target: the Crystalfontz packet parser of dotrel-lcd's serial line (see serialfuzz.h).
#include "protocols/crystalfontzpacket.h"
#include "serialfuzz.h"

// Feeds fuzzer bytes to the packet protocol and walks each answer as back-to-back packets, each
// made of a type byte, a length byte, the data and two closing bytes.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    SerialFuzz::initialize();
    return 0;
}

// Every answer is whole packets with good CRCs, replies or errors only.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SerialFuzz::run(
        SerialFuzz::protocol("crystalfontz-packet"), data, size, [](QByteArrayView, const QByteArray &answer, SerialFuzz::ModuleSize, const DotrelLcd::ModuleProtocol &) {
            qsizetype at = 0;
            while (at < answer.size()) {
                // Four bytes is a packet without data; checking this first keeps the two header
                // reads below inside the answer.
                SerialFuzz::check(answer.size() - at >= 4, "a packet cut short");
                const quint8 type = quint8(answer.at(at));
                const int length = quint8(answer.at(at + 1));
                SerialFuzz::check((type & 0xC0) == 0x40 || (type & 0xC0) == 0xC0, "not a reply");
                SerialFuzz::check(answer.size() - at >= length + 4, "a reply cut short");
                // With a length of 3, body is 5 bytes, its last 3 are the data, and the rebuilt
                // packet must equal all 7 bytes.
                const QByteArrayView body = QByteArrayView(answer).sliced(at, length + 2);
                SerialFuzz::check(DotrelLcd::CrystalfontzPacket::packet(type, body.sliced(2))
                                      == QByteArrayView(answer).sliced(at, length + 4),
                                  "a reply with a bad CRC");
                at += length + 4;
            }
        });
    return 0;
}
