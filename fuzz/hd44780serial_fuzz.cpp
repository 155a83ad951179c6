// SPDX-License-Identifier: MIT
// libFuzzer target: the serial HD44780 adapters of dotrel-lcd's serial line (see serialfuzz.h);
// the first byte picks the adapter among the registry's rows.
#include "serialfuzz.h"

#include <QtCore/QList>

namespace {

QList<const DotrelLcd::ProtocolInfo *> adapters()
{
    QList<const DotrelLcd::ProtocolInfo *> rows;
    for (const DotrelLcd::ProtocolInfo &info : DotrelLcd::protocols())
        if (QByteArrayView(info.name).startsWith("hd44780-"))
            rows.append(&info);
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    SerialFuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QList<const DotrelLcd::ProtocolInfo *> rows = adapters();
    if (size == 0)
        return 0;
    const DotrelLcd::ProtocolInfo &info = *rows.at(data[0] % rows.size());
    const bool keyPoll = info.adapter.keyPollInstruction >= 0;
    SerialFuzz::run(info, data + 1, size - 1,
                    [keyPoll](QByteArrayView, const QByteArray &answer, SerialFuzz::ModuleSize, const DotrelLcd::ModuleProtocol &) {
                        SerialFuzz::check(keyPoll || answer.isEmpty(),
                                          "an adapter without a keypad answered");
                    });
    return 0;
}
