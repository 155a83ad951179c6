// SPDX-License-Identifier: MIT
// libFuzzer target: the CFA-632/634 parser of dotrel-lcd's serial line (see serialfuzz.h).
#include "serialfuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    SerialFuzz::initialize();
    return 0;
}

// The CFA-632 and CFA-634, the only sizes --size lets this protocol have: the module's own row
// addressing does not reach further.
constexpr SerialFuzz::ModuleSize kModels[] = {{16, 2}, {20, 4}};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SerialFuzz::run(
        SerialFuzz::protocol("crystalfontz"), data, size,
        [](QByteArrayView, const QByteArray &answer, SerialFuzz::ModuleSize, const DotrelLcd::ModuleProtocol &) {
            SerialFuzz::check(answer.isEmpty(), "a CFA-632/634 answered");
        },
        kModels);
    return 0;
}
