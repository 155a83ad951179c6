// SPDX-License-Identifier: MIT
#ifndef UDOTRELNAMES_H
#define UDOTRELNAMES_H

// The one spelling of every name a user types or reads: colour schemes, cursor shapes and
// character sets, for the command line, QML, the demo and messages alike. Nothing here knows
// about widgets.

#include "dotrelcore_export.h"
#include "uDotrelTypes.h"
#include "uHD44780Rom.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

namespace uDotrel {

class TCharacterMap;

/*! The character sets a display can be given whole: glyphs and the map text goes through. */
enum TCharacterSet : int {
    csSC1602B,     /*!< the display's built-in set */
    csSharpPCE500, /*!< the SHARP PC-E500's glyphs, text mapped as for the built-in set */
    csA00,         /*!< the HD44780U's ROM A00 (Japanese standard) */
    csA02,         /*!< the HD44780U's ROM A02 (European) */
    csKs0073,           /*!< the ROM of Samsung's KS0073 */
    csSed1278f0b,       /*!< the ROM of Epson's SED1278F-0B */
    csSt7066u0b,        /*!< the ROM of Sitronix's ST7066U-0B */
    csWinstarCyrillic,  /*!< Winstar's Cyrillic ROM */
    csWs0010Ft00,       /*!< the WS0010's font table 00 (English, Japanese) */
    csWs0010Ft01,       /*!< the WS0010's font table 01 (Western European I) */
    csWs0010Ft10,       /*!< the WS0010's font table 10 (English, Russian) */
    csWs0010Ft11        /*!< the WS0010's font table 11 (Western European II) */
};

/*! What a name names; the values are those of TLCDColor, TLCDCursorType, TCharacterSet and
    THD44780::TVariant (Controller). */
enum class TNameKind : int {
    ColorScheme,
    CursorShape,
    CharacterSet,
    Controller
};

/*! The names of one value. Enumeration keys spell the name in CamelCase after their lower-case
    prefix: lcdcWhiteOnBlue and WhiteOnBlue are "white-on-blue", SharpPCE500 "sharp-pc-e500". */
struct TNameEntry
{
    int value;
    const char *name;    /*!< lower-case words joined by hyphens */
    const char *caption; /*!< what a list on screen shows, or nullptr to show the name */
    const char *alias;   /*!< an older spelling that is still understood, or nullptr */
};

/*! Every value of \a kind with its names, in the order of the values, from 0. */
DOTREL_CORE_EXPORT const QList<TNameEntry> &NameEntries(TNameKind kind);

/*! The name of \a value, such as "white-on-blue"; empty for a value out of range. */
DOTREL_CORE_EXPORT QString NameOf(TNameKind kind, int value);

/*! What a list on screen shows for \a value, such as "SHARP PC-E500"; the name where there is
    no caption, empty for a value out of range. */
DOTREL_CORE_EXPORT QString CaptionOf(TNameKind kind, int value);

/*! The value called \a name, by its name or its alias, in any case; none for a name unknown. */
DOTREL_CORE_EXPORT std::optional<int> ValueOfName(TNameKind kind, QStringView name);

/*! The names of \a kind for a message, in order: "underline, double-underline, …, insert". */
DOTREL_CORE_EXPORT QString NameChoices(TNameKind kind);

/*! The 256 patterns of \a set; codes it leaves empty, 0x00-0x0F among them, are all zero. */
DOTREL_CORE_EXPORT const std::array<TTallGlyphImage, 256> &CharacterSetImages(TCharacterSet set);

/*! The map that text shown in \a set goes through. */
DOTREL_CORE_EXPORT const TCharacterMap &CharacterSetMap(TCharacterSet set);

/*! The character ROM that \a set is, or none for the sets of no controller (sc1602b and
    sharp-pc-e500). */
DOTREL_CORE_EXPORT std::optional<THD44780Rom> CharacterSetRom(TCharacterSet set);

/*! The character set that is \a rom (csA00 for a value out of range). */
DOTREL_CORE_EXPORT TCharacterSet RomCharacterSet(THD44780Rom rom);

/*! The name of \a rom where a ROM is chosen (--rom, recordings): its character set's name, but
    "A00" and "A02" in the capitals of Hitachi's datasheet. */
DOTREL_CORE_EXPORT QString RomName(THD44780Rom rom);

/*! The ROM called \a name, in any case; none for a name unknown or a set that is no ROM. */
DOTREL_CORE_EXPORT std::optional<THD44780Rom> RomOfName(QStringView name);

/*! The names of every ROM for a message: "A00, A02, ks0073, …, ws0010-ft11". */
DOTREL_CORE_EXPORT QString RomNameChoices();

} // namespace uDotrel

#endif // UDOTRELNAMES_H
