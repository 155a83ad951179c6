// SPDX-License-Identifier: MIT
#ifndef DOTREL_ROMS_ROMCELL_H
#define DOTREL_ROMS_ROMCELL_H

#include <QtCore/QtGlobal>

#include <string_view>

namespace uDotrel {

// One character of a ROM that draws a whole cell: its code, its ten dot rows top to bottom (two
// hex digits a row, the leftmost dot in bit 4, rows 8 and 9 only lit in the 5 x 10 font) and the
// text it shows, empty where the glyph stands for no character. The glyph tables and the
// character maps both read these, so a ROM's dots and its text cannot drift apart.
struct RomCell
{
    quint8 code;
    const char *rows;
    std::u16string_view text;
};

// A character a ROM has no glyph of its own for but draws with another's, as the text of a
// Russian font sends its Latin look-alikes.
struct RomAlias
{
    char32_t character;
    quint8 code;
};

} // namespace uDotrel

#endif // DOTREL_ROMS_ROMCELL_H
