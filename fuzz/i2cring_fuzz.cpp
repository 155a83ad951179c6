// SPDX-License-Identifier: MIT
// libFuzzer target: dotrel-lcd's reading of the I2C fast path's ring, which the program under
// the module writes as it likes. The input is a tail (8 bytes), a distance to the head (4 bytes,
// which may point anywhere) and the ring's bytes from the tail on, wrapping at its end. Whatever
// they hold, the take ends at the head, reads nothing outside the ring, and gives only
// transfers the bus can carry out.
#include "lines/i2cfastpath.h"
#include "lines/i2cfastring.h"

#include <QtCore/QByteArray>

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    using namespace DotrelLcd;
    if (size < 12)
        return 0;
    quint64 tail = 0;
    quint32 distance = 0;
    std::memcpy(&tail, input, sizeof tail);
    std::memcpy(&distance, input + 8, sizeof distance);
    // Far from wrapping round 2^64, as a ring fed for centuries would be.
    tail %= quint64(1) << 60;
    const quint64 head = tail + distance;
    static QByteArray data(DotrelRingCapacity, '\0');
    data.fill('\0');
    for (size_t i = 12; i < size && i - 12 < size_t(DotrelRingCapacity); ++i)
        data[qsizetype((tail + i - 12) % DotrelRingCapacity)] = char(input[i]);

    constexpr qint64 now = 1000;
    const RingTake take =
        takeRecords(reinterpret_cast<const uchar *>(data.constData()), tail, head, now);
    if (take.tail != head)
        std::abort();
    for (const I2cTransfer &transfer : take.transfers) {
        if (transfer.time > now || transfer.messages.isEmpty()
            || transfer.messages.size() > DotrelRingMaxMessages)
            std::abort();
        for (const I2cMessage &message : transfer.messages) {
            if (message.read || message.tenBit || message.address > 0x7f
                || message.bytes.size() > DotrelRingMaxMessageBytes)
                std::abort();
        }
    }
    return 0;
}
