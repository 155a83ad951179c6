// SPDX-License-Identifier: MIT
#ifndef DOTREL_ROMS_WINSTAR_CYRILLIC_H
#define DOTREL_ROMS_WINSTAR_CYRILLIC_H

#include "romcell.h"

namespace uDotrel {

// MapBuilder::cells() reads this table by code; codes absent here, except 0, decode as U+FFFD.
inline constexpr RomCell kWinstarCyrillic[] = {
    {0x20, "00000000000000000000", u" "},
};

} // namespace uDotrel

#endif // DOTREL_ROMS_WINSTAR_CYRILLIC_H
