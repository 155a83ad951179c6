// SPDX-License-Identifier: MIT
#ifndef UHD44780ROM_H
#define UHD44780ROM_H

#include "uDotrelTypes.h"

namespace uDotrel {

/*! The character ROMs of the HD44780U. */
enum THD44780Rom : int {
    romA00,             /*!< Japanese standard font: ASCII with a yen sign, katakana, and 5 x 10 characters at 0xE0-0xFF */
    romA02,             /*!< European font: symbols, ASCII, Cyrillic, Greek and Latin-1 letters, all 5 x 8 */
    romKs0073,          /*!< Samsung KS0073's font: ASCII with its own symbols, Latin-1 letters, Greek */
    romSed1278f0b,      /*!< Epson SED1278F-0B: ASCII with European letters and symbols */
    romSt7066u0b,       /*!< Sitronix ST7066U-0B: ASCII with Latin-1 letters, Cyrillic and Greek */
    romWinstarCyrillic, /*!< Winstar's Cyrillic font: ASCII with the Russian alphabet */
    romWs0010Ft00,      /*!< WS0010 font table FT1:FT0 = 00: English and Japanese */
    romWs0010Ft01,      /*!< WS0010 font table 01: Western European I */
    romWs0010Ft10,      /*!< WS0010 font table 10: English and Russian */
    romWs0010Ft11       /*!< WS0010 font table 11: Western European II */
};

/*! The 256 patterns of a ROM, parsed once; codes the ROM leaves empty are all zero, and so are
    0x00-0x0F, which address CGRAM. A 5 x 8 pattern of A00 takes rows 0-6; A02 draws its patterns
    one row lower and uses all eight rows, the cursor line included; a 5 x 10 pattern takes rows
    0-9. The other ROMs give every pattern as the chip's whole cell, rows 0-9: a 5 x 8 cell shows
    rows 0-7 of it. A value out of range reads as romA00. */
DOTREL_CORE_EXPORT const std::array<TTallGlyphImage, 256> &HD44780RomImages(THD44780Rom rom);

/*! Whether \a code is one of the ROM's 5 x 10 characters: one that lights rows 8 or 9. */
DOTREL_CORE_EXPORT bool HD44780RomIsTall(THD44780Rom rom, quint8 code);

} // namespace uDotrel

#endif // UHD44780ROM_H
