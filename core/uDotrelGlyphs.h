// SPDX-License-Identifier: MIT
#ifndef UDOTRELGLYPHS_H
#define UDOTRELGLYPHS_H

#include "uDotrelTypes.h"

#include <QtCore/QList>

namespace uDotrel {

/*! One glyph of a character set: its code and its five column bytes as ten hex digits,
    first byte = leftmost column, bit 0 = top row. */
struct TGlyphEntry
{
    quint8 code;
    const char *hex;
};

namespace detail {
constexpr quint8 hexDigit(char c)
{
    return quint8(c >= '0' && c <= '9' ? c - '0'
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                         : 0);
}
} // namespace detail

/*! Parses ten hex digits into a glyph image. */
constexpr TGlyphImage GlyphImageFromHex(const char *hex)
{
    TGlyphImage image{};
    for (int i = 0; i < 5; ++i)
        image[i] = quint8(detail::hexDigit(hex[2 * i]) << 4 | detail::hexDigit(hex[2 * i + 1]));
    return image;
}

/*! The character set every display starts with (codes 0x21-0x7F and 0xA0-0xDF), ascending. */
DOTREL_CORE_EXPORT const QList<TGlyphEntry> &BuiltInCharacterSet();

/*! The SHARP PC-E500's character set: 158 glyphs, codes 0x21-0x7E and 0xA0-0xDF, ascending; it
    has a tilde at 0x7E and nothing at 0x7F. */
DOTREL_CORE_EXPORT const QList<TGlyphEntry> &SharpPCE500CharacterSet();

/*! The built-in character set as the 256 glyph images of a display, parsed once; codes the set
    leaves out are all zero. */
DOTREL_CORE_EXPORT const std::array<TGlyphImage, 256> &BuiltInFontImages();

/*! The five cursor images every display starts with, indexed by TLCDCursorType. */
DOTREL_CORE_EXPORT const std::array<TGlyphImage, 5> &BuiltInCursorImages();

} // namespace uDotrel

#endif // UDOTRELGLYPHS_H
