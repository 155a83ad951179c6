// SPDX-License-Identifier: MIT
#include "uCharacterSets.h"

#include "uDotrelGlyphs.h"
#include "uDotrelNames.h"

namespace uCharacterSets {

// Maps each caption in the font list to a function returning a reference to its glyph table.
const QList<uDotrel::TGlyphEntry> &SC1602B()
{
    return uDotrel::BuiltInCharacterSet();
}

const QList<uDotrel::TGlyphEntry> &SharpPCE500()
{
    return uDotrel::SharpPCE500CharacterSet();
}

const QList<TCharacterSetPreset> &Presets()
{
    using uDotrel::CaptionOf;
    using uDotrel::TNameKind;
    // Built once, on the first call. The entries hold function pointers, so filling the list
    // fetches no glyphs.
    static const QList<TCharacterSetPreset> presets{
        {CaptionOf(TNameKind::CharacterSet, uDotrel::csSC1602B), &SC1602B},
        {CaptionOf(TNameKind::CharacterSet, uDotrel::csSharpPCE500), &SharpPCE500},
    };
    return presets;
}

} // namespace uCharacterSets
