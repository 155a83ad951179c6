// SPDX-License-Identifier: MIT
#ifndef DOTREL_ROMS_KS0073_H
#define DOTREL_ROMS_KS0073_H

#include "romcell.h"

namespace uDotrel {

inline constexpr RomCell kKs0073[] = {
    {0x20, "00000000000000000000", u" "},
};

} // namespace uDotrel

#endif // DOTREL_ROMS_KS0073_H
