// SPDX-License-Identifier: MIT
#include "uDotrelCharMap.h"

#include "roms/ks0073.h"
#include "roms/sed1278f-0b.h"
#include "roms/st7066u-0b.h"
#include "roms/winstar-cyrillic.h"
#include "roms/ws0010.h"

#include <QtCore/QHash>
#include <QtCore/QList>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace uDotrel {

namespace {

// The tables below hold sixteen codes a line, one column of the datasheet's code table, first
// code at the left, one UTF-16 unit per code. U+FFFD (�) marks a code with no character of its
// own there; a code shown by more than one UTF-16 unit is listed apart.
struct CodeRow
{
    quint8 first;
    std::u16string_view cells;
};

// A code whose text takes more than one UTF-16 unit.
struct CodeText
{
    quint8 code;
    std::u16string_view text;
};

// A character that is drawn by another character's code.
using Alias = RomAlias;

constexpr char16_t kReplacement = 0xFFFD;

template <std::size_t N>
constexpr bool wholeRows(const CodeRow (&table)[N])
{
    for (const CodeRow &row : table)
        if (row.cells.size() != 16 || row.first % 16 != 0)
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// ROM A00 from 0x20 to 0x7F: ASCII, with the yen sign in place of the backslash and two arrows
// in place of tilde and delete. The built-in set and A00 share it.

constexpr CodeRow kA00Ascii[] = {
    {0x20, u" !\"#$%&'()*+,-./"},
    {0x30, u"0123456789:;<=>?"},
    {0x40, u"@ABCDEFGHIJKLMNO"},
    {0x50, u"PQRSTUVWXYZ[¥]^_"},
    {0x60, u"`abcdefghijklmno"},
    {0x70, u"pqrstuvwxyz{|}→←"},
};
static_assert(wholeRows(kA00Ascii));

// ---------------------------------------------------------------------------------------------
// ROM A00 from 0xA0 to 0xDF: a blank, then the half-width katakana U+FF61-U+FF9F in order.

constexpr CodeRow kA00Katakana[] = {
    {0xA0, u" ｡｢｣､･ｦｧｨｩｪｫｬｭｮｯ"},
    {0xB0, u"ｰｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿ"},
    {0xC0, u"ﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏ"},
    {0xD0, u"ﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝﾞﾟ"},
};
static_assert(wholeRows(kA00Katakana));

// ---------------------------------------------------------------------------------------------
// ROM A00 from 0xE0 to 0xFF: Greek letters, umlauts, symbols, the letters g j p q y with
// descenders (they read as the plain letters, which encode to 0x67 and so on), three kanji,
// a blank and a full block.

constexpr CodeRow kA00Upper[] = {
    {0xE0, u"αäβεμσρg√�jˣ¢£ñö"},
    {0xF0, u"pqθ∞ΩüΣπ�y千万円÷ █"},
};
static_assert(wholeRows(kA00Upper));

constexpr CodeText kA00Texts[] = {
    {0xE9, u"⁻¹"},      // superscript minus one
    {0xF8, u"x\u0304"}, // x with a bar above
};

// Characters that A00 draws with the glyph of another: LCDd's hd44780 driver sends them so too.
constexpr Alias kA00Aliases[] = {
    {U'ß', 0xE2},      // the beta
    {U'\u00B5', 0xE4}, // micro sign: the mu
    {U'°', 0xDF},      // the semi-voiced mark is a small ring
    {U'·', 0xA5},      // the katakana middle dot
    {U'\u2126', 0xF4}, // ohm sign: the omega
};

// ---------------------------------------------------------------------------------------------
// ROM A02: symbols at 0x10-0x1F, ASCII with backslash and tilde and a house at 0x7F, Cyrillic
// and Greek letters at 0x80-0x9F, then Latin-1 with symbols of its own at 0xA0, 0xA8, 0xAC,
// 0xAD, 0xAF, 0xB8 and 0xD8. The glyph at 0xB4 has no Unicode counterpart.

constexpr CodeRow kA02[] = {
    {0x10, u"▶◀“”⏫⏬●↲↑↓→←≤≥▲▼"},
    {0x20, u" !\"#$%&'()*+,-./"},
    {0x30, u"0123456789:;<=>?"},
    {0x40, u"@ABCDEFGHIJKLMNO"},
    {0x50, u"PQRSTUVWXYZ[\\]^_"},
    {0x60, u"`abcdefghijklmno"},
    {0x70, u"pqrstuvwxyz{|}~⌂"},
    {0x80, u"БДЖЗИЙЛПУЦЧШЩЪЫЭ"},
    {0x90, u"α♪ΓπΣσ♬τ�θΩδ∞♥ε∩"},
    {0xA0, u"‖¡¢£¤¥¦§ƒ©ª«ЮЯ®´"},
    {0xB0, u"°±²³�µ¶·ω¹º»¼½¾¿"},
    {0xC0, u"ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏ"},
    {0xD0, u"ÐÑÒÓÔÕÖ×ΦÙÚÛÜÝÞß"},
    {0xE0, u"àáâãäåæçèéêëìíîï"},
    {0xF0, u"ðñòóôõö÷øùúûüýþÿ"},
};
static_assert(wholeRows(kA02));

constexpr CodeText kA02Texts[] = {
    {0x98, u"\U0001F514"}, // bell
};

constexpr Alias kA02Aliases[] = {
    {U'\u03BC', 0xB5}, // Greek mu: the micro sign
    {U'\u2126', 0x9A}, // ohm sign: the omega
    {U'Ø', 0xD8},      // the phi; Latin-1 text sends its Ø there
};

// ---------------------------------------------------------------------------------------------
// The English/Russian font (the WS0010's FT10, Winstar's Cyrillic ROM) has no glyph of its own for
// the Russian letters that look like Latin ones: Russian text takes those, as the LiquidCrystalRus
// library and luma.oled send them.

constexpr Alias kRussianLookAlikes[] = {
    {U'А', 'A'}, {U'В', 'B'}, {U'Е', 'E'}, {U'К', 'K'}, {U'М', 'M'}, {U'Н', 'H'}, {U'О', 'O'},
    {U'Р', 'P'}, {U'С', 'C'}, {U'Т', 'T'}, {U'Х', 'X'}, {U'Ь', 'b'}, {U'а', 'a'}, {U'е', 'e'},
    {U'о', 'o'}, {U'р', 'p'}, {U'с', 'c'}, {U'у', 'y'}, {U'х', 'x'},
};

// ---------------------------------------------------------------------------------------------

// Collects a map's decodings, then derives its encodings from them.
class MapBuilder
{
public:
    explicit MapBuilder(const char *name);

    template <std::size_t N>
    MapBuilder &rows(const CodeRow (&table)[N])
    {
        for (const CodeRow &row : table)
            for (std::size_t i = 0; i < row.cells.size(); ++i)
                if (row.cells[i] != kReplacement)
                    m_decoding[row.first + i] = QString(QChar(row.cells[i]));
        return *this;
    }

    template <std::size_t N>
    MapBuilder &texts(const CodeText (&table)[N])
    {
        for (const CodeText &entry : table)
            m_decoding[entry.code] = QString::fromUtf16(entry.text.data(), qsizetype(entry.text.size()));
        return *this;
    }

    // A ROM given as whole cells: each cell's text, where it has one.
    template <std::size_t N>
    MapBuilder &cells(const RomCell (&table)[N])
    {
        for (const RomCell &cell : table)
            if (!cell.text.empty())
                m_decoding[cell.code] = QString::fromUtf16(cell.text.data(), qsizetype(cell.text.size()));
        return *this;
    }

    template <std::size_t N>
    MapBuilder &aliases(const Alias (&table)[N])
    {
        m_aliases.insert(m_aliases.end(), std::begin(table), std::end(table));
        return *this;
    }

    CharacterMapData build() const;

private:
    QString m_name;
    std::array<QString, 256> m_decoding;
    std::vector<Alias> m_aliases;
};

} // namespace

struct CharacterMapData
{
    QString name;
    std::array<QString, 256> decoding;
    QHash<char32_t, quint8> encoding;            // texts of one code point
    QList<std::pair<QString, quint8>> sequences; // texts of several code points, longest first
};

namespace {

MapBuilder::MapBuilder(const char *name)
    : m_name(QString::fromLatin1(name))
{
    m_decoding.fill(QString(QChar(kReplacement)));
}

CharacterMapData MapBuilder::build() const
{
    CharacterMapData data;
    data.name = m_name;
    data.decoding = m_decoding;
    // A cell never written holds code 0: it reads as blank, not as the user glyph it also shows.
    data.decoding[0] = QStringLiteral(" ");

    // User glyphs have no character to encode from; every other code claims its text unless a
    // lower code did.
    for (int code = 0x10; code < 256; ++code) {
        const QString &text = m_decoding[code];
        if (text.size() == 1 && text.at(0) == QChar(kReplacement))
            continue;
        const QList<uint> points = text.toUcs4();
        if (points.size() == 1) {
            if (!data.encoding.contains(points.first()))
                data.encoding.insert(points.first(), quint8(code));
        } else if (std::none_of(data.sequences.cbegin(), data.sequences.cend(),
                                [&text](const auto &s) { return s.first == text; })) {
            data.sequences.append({text, quint8(code)});
        }
    }
    for (const Alias &alias : m_aliases)
        if (!data.encoding.contains(alias.character))
            data.encoding.insert(alias.character, alias.code);
    std::stable_sort(data.sequences.begin(), data.sequences.end(),
                     [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    return data;
}

} // namespace

TCharacterMap::TCharacterMap()
    : d(BuiltIn().d)
{
}

TCharacterMap::TCharacterMap(const CharacterMapData *data)
    : d(data)
{
}

const TCharacterMap &TCharacterMap::BuiltIn()
{
    static const CharacterMapData data =
        MapBuilder("SC1602B").rows(kA00Ascii).rows(kA00Katakana).build();
    static const TCharacterMap map(&data);
    return map;
}

const TCharacterMap &TCharacterMap::HD44780A00()
{
    static const CharacterMapData data = MapBuilder("HD44780 A00")
                                             .rows(kA00Ascii)
                                             .rows(kA00Katakana)
                                             .rows(kA00Upper)
                                             .texts(kA00Texts)
                                             .aliases(kA00Aliases)
                                             .build();
    static const TCharacterMap map(&data);
    return map;
}

const TCharacterMap &TCharacterMap::HD44780A02()
{
    static const CharacterMapData data =
        MapBuilder("HD44780 A02").rows(kA02).texts(kA02Texts).aliases(kA02Aliases).build();
    static const TCharacterMap map(&data);
    return map;
}

const TCharacterMap &TCharacterMap::OfRom(THD44780Rom rom)
{
    static const CharacterMapData ks0073Data = MapBuilder("KS0073").cells(kKs0073).build();
    static const TCharacterMap ks0073(&ks0073Data);
    static const CharacterMapData sed1278f0bData = MapBuilder("SED1278F-0B").cells(kSed1278f0b).build();
    static const TCharacterMap sed1278f0b(&sed1278f0bData);
    static const CharacterMapData st7066u0bData = MapBuilder("ST7066U-0B").cells(kSt7066u0b).build();
    static const TCharacterMap st7066u0b(&st7066u0bData);
    static const CharacterMapData winstarCyrillicData = MapBuilder("Winstar Cyrillic").cells(kWinstarCyrillic).aliases(kRussianLookAlikes).build();
    static const TCharacterMap winstarCyrillic(&winstarCyrillicData);
    static const CharacterMapData ft00Data = MapBuilder("WS0010 FT00").cells(kWs0010Ft00).build();
    static const TCharacterMap ft00(&ft00Data);
    static const CharacterMapData ft01Data = MapBuilder("WS0010 FT01").cells(kWs0010Ft01).build();
    static const TCharacterMap ft01(&ft01Data);
    static const CharacterMapData ft10Data = MapBuilder("WS0010 FT10").cells(kWs0010Ft10).aliases(kRussianLookAlikes).build();
    static const TCharacterMap ft10(&ft10Data);
    static const CharacterMapData ft11Data = MapBuilder("WS0010 FT11").cells(kWs0010Ft11).build();
    static const TCharacterMap ft11(&ft11Data);
    switch (rom) {
    case romA02:
        return HD44780A02();
    case romKs0073:
        return ks0073;
    case romSed1278f0b:
        return sed1278f0b;
    case romSt7066u0b:
        return st7066u0b;
    case romWinstarCyrillic:
        return winstarCyrillic;
    case romWs0010Ft00:
        return ft00;
    case romWs0010Ft01:
        return ft01;
    case romWs0010Ft10:
        return ft10;
    case romWs0010Ft11:
        return ft11;
    case romA00:
        break;
    }
    return HD44780A00();
}

QString TCharacterMap::Name() const
{
    return d->name;
}

QByteArray TCharacterMap::Encode(QStringView text, char unmappable) const
{
    QByteArray codes;
    codes.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QStringView rest = text.sliced(i);
        const auto sequence = std::find_if(d->sequences.cbegin(), d->sequences.cend(),
                                           [rest](const auto &s) { return rest.startsWith(s.first); });
        if (sequence != d->sequences.cend()) {
            codes.append(char(sequence->second));
            i += sequence->first.size();
            continue;
        }
        char32_t point = text.at(i).unicode();
        qsizetype units = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            point = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        const auto found = d->encoding.constFind(point);
        codes.append(found != d->encoding.cend() ? char(*found) : unmappable);
        i += units;
    }
    return codes;
}

QString TCharacterMap::Decode(QByteArrayView codes) const
{
    QString text;
    text.reserve(codes.size());
    for (const char code : codes)
        text.append(d->decoding[quint8(code)]);
    return text;
}

} // namespace uDotrel
