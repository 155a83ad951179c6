// SPDX-License-Identifier: MIT
#ifndef UHD44780ROM_H
#define UHD44780ROM_H

#include "uDotrelTypes.h"

namespace uDotrel {

/*! The character ROMs of the HD44780U. */
enum THD44780Rom : int {
    romA00, /*!< Japanese standard font: ASCII with a yen sign, katakana, and 5 x 10 characters at 0xE0-0xFF */
    romA02  /*!< European font: symbols, ASCII, Cyrillic, Greek and Latin-1 letters, all 5 x 8 */
};

/*! The 256 patterns of a ROM, parsed once; codes the ROM leaves empty are all zero, and so are
    0x00-0x0F, which address CGRAM. A 5 x 8 pattern of A00 takes rows 0-6; A02 draws its patterns
    one row lower and uses all eight rows, the cursor line included; a 5 x 10 pattern takes rows
    0-9. Any value other than romA02 reads as romA00. */
DOTREL_CORE_EXPORT const std::array<TTallGlyphImage, 256> &HD44780RomImages(THD44780Rom rom);

/*! Whether \a code is one of the ROM's 5 x 10 characters. */
DOTREL_CORE_EXPORT bool HD44780RomIsTall(THD44780Rom rom, quint8 code);

} // namespace uDotrel

#endif // UHD44780ROM_H
