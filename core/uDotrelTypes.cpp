// SPDX-License-Identifier: MIT
#include "uDotrelTypes.h"

#include <iterator>

namespace uDotrel {

namespace {

// Here rather than in the header, so that a scheme's colours can change without a rebuild.
constexpr TColorScheme kSchemes[] = {
    {0, 0, 0},
    {0x303020, 0x70A080, 0x80B090},
    {0xFFFFF0, 0xF03030, 0xFF8000},
    {0xFFFFF0, 0x603030, 0x302020},
    {0x303020, 0x2080E0, 0x3090FF},
    {0x202020, 0xE8E8E8, 0xF8F8F8},
};

} // namespace

TColorScheme ColorSchemeColors(int scheme)
{
    if (scheme < 0 || scheme >= ColorSchemeCount())
        return {0, 0, 0};
    return kSchemes[scheme];
}

int ColorSchemeCount()
{
    return int(std::size(kSchemes));
}

} // namespace uDotrel
