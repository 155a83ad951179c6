// SPDX-License-Identifier: MIT
// libFuzzer target: the Matrix Orbital protocol of dotrel-lcd's serial line (see serialfuzz.h),
// on every size the module comes in, the 40 x 4 with its two controllers among them.
#include "serialfuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    SerialFuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SerialFuzz::run(
        SerialFuzz::protocol("matrixorbital"), data, size,
        [](QByteArrayView, const QByteArray &, SerialFuzz::ModuleSize, const DotrelLcd::ModuleProtocol &) {},
        SerialFuzz::kSizesWithTwoControllers);
    return 0;
}
