// SPDX-License-Identifier: MIT
// dotrel-avr's firmware loader on any bytes: an ELF file or Intel HEX is loaded within an AVR's
// memories, anything else refused in one line; nothing is read outside the input.
#include "firmware.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const std::optional<DotrelAvr::FirmwareImage> image = DotrelAvr::parseFirmware(bytes, &error);
    if (!image) {
        if (error.isEmpty() || error.contains(QLatin1Char('\n')))
            std::abort();
        return 0;
    }
    if (image->flash.isEmpty() || image->flash.size() > DotrelAvr::MaxFlash
        || image->eeprom.size() > DotrelAvr::MaxEeprom)
        std::abort();
    return 0;
}
