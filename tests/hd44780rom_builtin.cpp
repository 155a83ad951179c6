// The built-in character set as plain codes and column bytes, for tst_hd44780rom. It has a file of
// its own because uDotrel.h and uDotrelTypes.h each still define the shared value types, so the
// two headers cannot meet in one file yet.
#include "uDotrelGlyphs.h"

#include <utility>
#include <vector>

std::vector<std::pair<int, std::array<quint8, 5>>> builtInPatterns()
{
    std::vector<std::pair<int, std::array<quint8, 5>>> patterns;
    for (const uDotrel::TGlyphEntry &entry : uDotrel::BuiltInCharacterSet())
        patterns.emplace_back(entry.code, uDotrel::GlyphImageFromHex(entry.hex));
    return patterns;
}
