// SPDX-License-Identifier: MIT
// libFuzzer target: the LCDTerm parser of dotrel-lcd's serial line (see serialfuzz.h).
#include "serialfuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    SerialFuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SerialFuzz::run(SerialFuzz::protocol("lcdterm"), data, size,
                             [](QByteArrayView, const QByteArray &answer, SerialFuzz::ModuleSize, const DotrelLcd::ModuleProtocol &) {
                                 SerialFuzz::check(answer.isEmpty(), "an LCDTerm adapter answered");
                             });
    return 0;
}
