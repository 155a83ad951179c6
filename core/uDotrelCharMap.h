// SPDX-License-Identifier: MIT
#ifndef UDOTRELCHARMAP_H
#define UDOTRELCHARMAP_H

#include "dotrelcore_export.h"
#include "uHD44780Rom.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <QtCore/QStringView>

namespace uDotrel {

struct CharacterMapData;

/*! Which Unicode text each character code of a character generator stands for, both ways:
    Encode turns text into codes for APrint and LPrint, Decode turns codes back into text. A small
    value that copies for free; the maps themselves live as long as the program.

    Codes 0x00-0x0F show the user-defined glyphs and decode as U+FFFD, except code 0, which also
    is the blank of a cell never written to and decodes as a space. A code with no character of
    its own decodes as U+FFFD. Where two codes show the same character, it encodes to the lower. */
class DOTREL_CORE_EXPORT TCharacterMap
{
public:
    /*! The built-in map, BuiltIn(). */
    TCharacterMap();

    /*! The display's built-in character set ("SC1602B"), the HD44780's ROM A00 from 0x20 to
        0xDF: ASCII with a yen sign at 0x5C (there is no backslash), arrows → and ← at 0x7E and
        0x7F, a blank at 0xA0 and the half-width katakana U+FF61-U+FF9F at 0xA1-0xDF. */
    static const TCharacterMap &BuiltIn();
    /*! The HD44780's ROM A00 (Japanese): the built-in set plus the Greek letters, umlauts and
        symbols at 0xE0-0xFF, and the characters that match one of its glyphs, such as ß (drawn
        as β), µ and the degree sign (drawn by the semi-voiced mark at 0xDF). */
    static const TCharacterMap &HD44780A00();
    /*! The HD44780's ROM A02 (European): ASCII with backslash and tilde, symbols at 0x10-0x1F,
        a house at 0x7F, Cyrillic and Greek letters at 0x80-0x9F and, from 0xA0, Latin-1 with a
        few symbols of its own. */
    static const TCharacterMap &HD44780A02();

    /*! The map of the character ROM \a rom: HD44780A00() and HD44780A02() for Hitachi's two,
        and for the others the characters their glyphs draw, each at its code. A value out of
        range gives HD44780A00(). */
    static const TCharacterMap &OfRom(THD44780Rom rom);

    /*! A short name for messages: "SC1602B", "HD44780 A00", "HD44780 A02", or the caption of
        another ROM, such as "KS0073" or "WS0010 FT01". */
    QString Name() const;

    /*! The codes that show \a text; every character the map cannot show becomes \a unmappable
        (one byte per character, whether it takes one or two UTF-16 units). */
    QByteArray Encode(QStringView text, char unmappable = '?') const;
    /*! The text that \a codes show, code by code. */
    QString Decode(QByteArrayView codes) const;

    friend bool operator==(const TCharacterMap &a, const TCharacterMap &b) { return a.d == b.d; }
    friend bool operator!=(const TCharacterMap &a, const TCharacterMap &b) { return a.d != b.d; }

private:
    explicit TCharacterMap(const CharacterMapData *data);

    const CharacterMapData *d;
};

} // namespace uDotrel

#endif // UDOTRELCHARMAP_H
