// SPDX-License-Identifier: MIT
#ifndef UCHARACTERSETS_H
#define UCHARACTERSETS_H

#include "uDotrelGlyphs.h"

#include <QtCore/QList>
#include <QtCore/QString>

/*! The character sets that the demo's "LCD Font" list offers. */
namespace uCharacterSets {

/*! "SC1602B": exactly the display's built-in set, codes 0x21-0x7F and 0xA0-0xDF. */
const QList<uDotrel::TGlyphEntry> &SC1602B();

/*! "SHARP PC-E500": 158 glyphs, codes 0x21-0x7E and 0xA0-0xDF, ascending; no 0x7F. */
const QList<uDotrel::TGlyphEntry> &SharpPCE500();

/*! One entry of the "LCD Font" list: its caption and its glyph table. */
struct TCharacterSetPreset
{
    QString name;
    const QList<uDotrel::TGlyphEntry> &(*glyphs)();
};

/*! The presets in list order: item 0 "SC1602B", item 1 "SHARP PC-E500". */
const QList<TCharacterSetPreset> &Presets();

} // namespace uCharacterSets

#endif // UCHARACTERSETS_H
