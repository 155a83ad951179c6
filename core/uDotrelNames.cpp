// SPDX-License-Identifier: MIT
#include "uDotrelNames.h"

#include "uDotrelCharMap.h"
#include "uDotrelGlyphs.h"
#include "uHD44780.h"
#include "uHD44780Rom.h"

#include <QtCore/QStringList>


namespace uDotrel {

namespace {

// The command line has spelled these since it first took them; the widget's and QML's enum keys
// follow them. "custom" is a scheme of one's own colours.
const QList<TNameEntry> kSchemeNames{
    {0, "custom", nullptr, nullptr},
    {1, "standard", nullptr, nullptr},
    {2, "white-on-blue", nullptr, nullptr},
    {3, "white-on-black", nullptr, nullptr},
    {4, "black-on-orange", nullptr, nullptr},
    {5, "black-on-white", nullptr, nullptr},
    {6, "oled-yellow", nullptr, nullptr},
    {7, "oled-green", nullptr, nullptr},
    {8, "oled-white", nullptr, nullptr},
    {9, "oled-blue", nullptr, nullptr},
    {10, "oled-red", nullptr, nullptr},
};

const QList<TNameEntry> kCursorNames{
    {0, "underline", nullptr, nullptr},
    {1, "double-underline", nullptr, nullptr},
    {2, "full-mark", nullptr, nullptr},
    {3, "full-space", nullptr, nullptr},
    {4, "insert", nullptr, nullptr},
};

// The captions are those the demo's font list has always shown and TCharacterMap::Name gives.
const QList<TNameEntry> kCharacterSetNames{
    {csSC1602B, "sc1602b", "SC1602B", "builtin"},
    {csSharpPCE500, "sharp-pc-e500", "SHARP PC-E500", nullptr},
    {csA00, "a00", "HD44780 A00", nullptr},
    {csA02, "a02", "HD44780 A02", nullptr},
    {csKs0073, "ks0073", "KS0073", nullptr},
    {csSed1278f0b, "sed1278f-0b", "SED1278F-0B", nullptr},
    {csSt7066u0b, "st7066u-0b", "ST7066U-0B", nullptr},
    {csWinstarCyrillic, "winstar-cyrillic", "Winstar Cyrillic", nullptr},
    {csWs0010Ft00, "ws0010-ft00", "WS0010 FT00", nullptr},
    {csWs0010Ft01, "ws0010-ft01", "WS0010 FT01", nullptr},
    {csWs0010Ft10, "ws0010-ft10", "WS0010 FT10", nullptr},
    {csWs0010Ft11, "ws0010-ft11", "WS0010 FT11", nullptr},
};

// The sets that are a controller's ROM, from csA00 on, in the order of the ROMs.
constexpr TCharacterSet kFirstRomSet = csA00;
// Taken from the last ROM, so it holds while the ROMs count up from 0 without a gap. A ROM added
// at the end needs this line changed, and its character set must sit at the same distance from
// csA00.
constexpr int kRomCount = romWs0010Ft11 + 1;

// The chips a module can be driven by, by their makers' part numbers.
const QList<TNameEntry> kControllerNames{
    {THD44780::Hd44780, "hd44780", "Hitachi HD44780", nullptr},
    {THD44780::Ws0010, "ws0010", "Winstar WS0010 (OLED)", nullptr},
};

// Looks a value up by position instead of searching, so each table must list its values from 0
// upwards with none left out. An entry out of place would give its neighbour's name. The pointer
// is into the static table; callers must check it for null.
const TNameEntry *entryOf(TNameKind kind, int value)
{
    const QList<TNameEntry> &entries = NameEntries(kind);
    // For CursorShape, 4 finds "insert", while 5 and -1 give nullptr.
    return value >= 0 && value < entries.size() ? &entries.at(value) : nullptr;
}

// Tall patterns from a list of glyphs, for the sets that are given as one.
std::array<TTallGlyphImage, 256> imagesOf(const QList<TGlyphEntry> &glyphs)
{
    // The braces zero every pattern, so a code the list doesn't mention stays blank.
    std::array<TTallGlyphImage, 256> images{};
    // Codes below 0x10 are skipped even if the list has them, because the controller shows its
    // CGRAM patterns there. If a code comes twice, the later glyph wins.
    for (const TGlyphEntry &glyph : glyphs)
        if (glyph.code >= 0x10)
            images[glyph.code] = TallGlyphImage(GlyphImageFromHex(glyph.hex));
    return images;
}

} // namespace

const QList<TNameEntry> &NameEntries(TNameKind kind)
{
    switch (kind) {
    case TNameKind::ColorScheme:
        return kSchemeNames;
    case TNameKind::CursorShape:
        return kCursorNames;
    case TNameKind::Controller:
        return kControllerNames;
    case TNameKind::CharacterSet:
        break;
    }
    // Outside the switch so that a kind beyond the enumerators still returns a valid reference.
    return kCharacterSetNames;
}

QString NameOf(TNameKind kind, int value)
{
    const TNameEntry *entry = entryOf(kind, value);
    return entry ? QString::fromLatin1(entry->name) : QString();
}

QString CaptionOf(TNameKind kind, int value)
{
    const TNameEntry *entry = entryOf(kind, value);
    if (!entry)
        return QString();
    return QString::fromLatin1(entry->caption ? entry->caption : entry->name);
}

// Searches in table order and returns the first match, so a new name or alias must not repeat
// another of its kind. Captions are not compared: "BuiltIn" gives 0 through the alias, but
// "HD44780 A00" gives none.
std::optional<int> ValueOfName(TNameKind kind, QStringView name)
{
    for (const TNameEntry &entry : NameEntries(kind)) {
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0
            || (entry.alias && name.compare(QLatin1String(entry.alias), Qt::CaseInsensitive) == 0))
            return entry.value;
    }
    return std::nullopt;
}

QString NameChoices(TNameKind kind)
{
    QStringList names;
    for (const TNameEntry &entry : NameEntries(kind))
        names << QString::fromLatin1(entry.name);
    return names.join(QStringLiteral(", "));
}

const std::array<TTallGlyphImage, 256> &CharacterSetImages(TCharacterSet set)
{
    // Both tables are built on the first call, whichever set is asked for, and then live until the
    // program ends, so the returned reference stays valid.
    static const std::array<TTallGlyphImage, 256> builtIn = imagesOf(BuiltInCharacterSet());
    static const std::array<TTallGlyphImage, 256> sharp = imagesOf(SharpPCE500CharacterSet());
    if (const std::optional<THD44780Rom> rom = CharacterSetRom(set))
        return HD44780RomImages(*rom);
    // A value that is no set at all also ends here and gets the built-in glyphs.
    return set == csSharpPCE500 ? sharp : builtIn;
}

const TCharacterMap &CharacterSetMap(TCharacterSet set)
{
    if (const std::optional<THD44780Rom> rom = CharacterSetRom(set))
        return TCharacterMap::OfRom(*rom);
    // The SHARP set comes here too: it has glyphs of its own but shares the built-in text mapping.
    return TCharacterMap::BuiltIn();
}

std::optional<THD44780Rom> CharacterSetRom(TCharacterSet set)
{
    // csA00 is 2, so csKs0073 (4) becomes ROM 2, while csSC1602B (0) becomes -2 and is rejected
    // below.
    const int rom = set - kFirstRomSet;
    if (rom < 0 || rom >= kRomCount)
        return std::nullopt;
    return THD44780Rom(rom);
}

// The inverse of CharacterSetRom for every ROM in range.
TCharacterSet RomCharacterSet(THD44780Rom rom)
{
    return rom >= 0 && rom < kRomCount ? TCharacterSet(kFirstRomSet + rom) : csA00;
}

QString RomName(THD44780Rom rom)
{
    const QString name = NameOf(TNameKind::CharacterSet, RomCharacterSet(rom));
    // The capitals don't hinder reading a name back, since RomOfName ignores case.
    return rom == romA00 || rom == romA02 ? name.toUpper() : name;
}

std::optional<THD44780Rom> RomOfName(QStringView name)
{
    const std::optional<int> set = ValueOfName(TNameKind::CharacterSet, name);
    // Two steps can fail: the name may be unknown, or it may belong to a set without a ROM, as
    // "sc1602b" does.
    return set ? CharacterSetRom(TCharacterSet(*set)) : std::nullopt;
}

QString RomNameChoices()
{
    QStringList names;
    // Goes through RomName rather than NameChoices, which would list the two sets without a ROM
    // and spell A00 and A02 in lower case.
    for (int rom = 0; rom < kRomCount; ++rom)
        names << RomName(THD44780Rom(rom));
    return names.join(QStringLiteral(", "));
}

} // namespace uDotrel
