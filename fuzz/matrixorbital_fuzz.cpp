// libFuzzer target: the Matrix Orbital parser of dotrel-lcd's serial line (see serialfuzz.h).
// The line's reader answers queries on its own from the bytes alone; it must answer exactly
// what the module does, slice by slice.
#include "matrixorbital.h"
#include "serialfuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    SerialFuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray partial;
    SerialFuzz::run<MatrixOrbital>(
        data, size,
        [&partial](QByteArrayView slice, const QByteArray &answer, SerialFuzz::ModuleSize module) {
            SerialFuzz::check(MatrixOrbital::answersTo(slice, partial, module.columns * module.rows)
                                  == answer,
                              "the line's reader answers otherwise than the module");
        },
        SerialFuzz::kSizesWithTwoControllers);
    return 0;
}
