// SPDX-License-Identifier: MIT
#ifndef DOTREL_ROMS_SED1278F_0B_H
#define DOTREL_ROMS_SED1278F_0B_H

#include "romcell.h"

namespace uDotrel {

inline constexpr RomCell kSed1278f0b[] = {
    {0x20, "00000000000000000000", u" "},
};

} // namespace uDotrel

#endif // DOTREL_ROMS_SED1278F_0B_H
