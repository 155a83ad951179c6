#include "uCharacterSets.h"

#include "uDotrelGlyphs.h"

namespace uCharacterSets {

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
    static const QList<TCharacterSetPreset> presets{
        {QStringLiteral("SC1602B"), &SC1602B},
        {QStringLiteral("SHARP PC-E500"), &SharpPCE500},
    };
    return presets;
}

} // namespace uCharacterSets
