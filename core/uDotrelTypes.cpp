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
    // Winstar's OLED colours: the dots light themselves; unlit, they are a shade off the black
    // glass (no byte of the panel a whitespace character, for the PPM readers). TColor is 0xBBGGRR.
    {0x00C8FF, 0x161A1C, 0x080808},
    {0x78FF3C, 0x181C16, 0x080808},
    {0xFFF8F0, 0x1A1A1A, 0x080808},
    {0xFFA030, 0x1E1A16, 0x080808},
    {0x2828FF, 0x16161C, 0x080808},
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
