// SPDX-License-Identifier: MIT
// The character maps both ways: text to codes and codes to text, checked against the code
// tables' facts written out here, and each whole table against itself.
#include "uDotrelCharMap.h"
#include "uDotrelNames.h"
#include "uHD44780Rom.h"

#include <QtTest/QtTest>

using uDotrel::TCharacterMap;
using namespace uDotrel;

namespace {

// Picks one of the three maps for a data row. A row is built before its test runs and carries
// plain values, so it holds this tag, and mapOf turns the tag into the map inside the test.
enum class Map { BuiltIn, A00, A02 };

// Returns the shared map by reference. BuiltIn has no case of its own and is reached through
// default, so every value gives a map; a new enumerator without a case here would silently be
// tested against the built-in map.
const TCharacterMap &mapOf(Map map)
{
    switch (map) {
    case Map::A00:
        return TCharacterMap::HD44780A00();
    case Map::A02:
        return TCharacterMap::HD44780A02();
    default:
        return TCharacterMap::BuiltIn();
    }
}

// The text Decode gives for one code that has no character: a single U+FFFD. decodeOnly expects
// one for each such code, and wholeTables uses it to recognise the codes to pass over.
const QString kReplacement(QChar(0xFFFD));

} // namespace

// addColumn and QFETCH carry row values through Qt's meta-type system, which has to know these two
// enums. The macro specialises a Qt template, so it stands at global scope, after the unnamed
// namespace is closed.
Q_DECLARE_METATYPE(Map)
Q_DECLARE_METATYPE(uDotrel::THD44780Rom)

class tst_DotrelCharMap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs each of these slots as a test and finds its rows by name: the slot with the
    // same name plus _data is called first to fill the table. Rename the two together, or the test
    // loses its rows. ranges and romMapNames have no such partner and run once.
    void bothWays_data();
    void bothWays();
    void encodeOnly_data();
    void encodeOnly();
    void decodeOnly_data();
    void decodeOnly();
    void ranges();
    void wholeTables_data();
    void wholeTables();
    void romLetters_data();
    void romLetters();
    void romMapNames();
    void russianLookAlikes_data();
    void russianLookAlikes();
};

// Text and codes that stand for each other in both directions.
void tst_DotrelCharMap::bothWays_data()
{
    // The column names and types must agree with the QFETCH lines of bothWays, which look the
    // values up by name at run time; the compiler does not check the match.
    QTest::addColumn<Map>("map");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("codes");

    QTest::newRow("ASCII") << Map::BuiltIn << QStringLiteral("Hello, World! {42}") << QByteArray("Hello, World! {42}");
    // The code 0x5C is the ASCII backslash, but this set draws a yen sign there, so U+00A5 goes to
    // 0x5C and 0x5C reads back as U+00A5. The first row of encodeOnly shows the other side: a real
    // backslash has no code in this map.
    QTest::newRow("yen sign where ASCII has the backslash") << Map::BuiltIn << QStringLiteral("C:¥") << QByteArray("C:\x5C");
    QTest::newRow("arrows after the braces") << Map::BuiltIn << QStringLiteral("}→←") << QByteArray("}\x7E\x7F");
    // Half-width katakana lie in the same order as in Unicode, from 0xA1 for U+FF61: ｱ is U+FF71,
    // 0x10 further on, and so has the code 0xB1.
    QTest::newRow("half-width katakana") << Map::BuiltIn << QStringLiteral("ｱｲｳｴｵ") << QByteArray("\xB1\xB2\xB3\xB4\xB5");
    QTest::newRow("katakana punctuation and sound marks") << Map::BuiltIn << QStringLiteral("｡ｰﾞﾟ") << QByteArray("\xA1\xB0\xDE\xDF");
    // A sound mark is a character and a code of its own, so ﾃﾞ is two of each, 0xC3 and 0xDE, and
    // is not joined into one on the way back.
    QTest::newRow("A00 keeps the built-in set") << Map::A00 << QStringLiteral("¥→ﾃﾞｨｽﾌﾟﾚｲ") << QByteArray("\x5C\x7E\xC3\xDE\xA8\xBD\xCC\xDF\xDA\xB2");
    QTest::newRow("A00 umlauts") << Map::A00 << QStringLiteral("äöü") << QByteArray("\xE1\xEF\xF5");
    // The codes skip 0xE1 between α and β because A00 has ä there, as the row above shows.
    QTest::newRow("A00 Greek") << Map::A00 << QStringLiteral("αβεμσρθΩΣπ") << QByteArray("\xE0\xE2\xE3\xE4\xE5\xE6\xF2\xF4\xF6\xF7");
    QTest::newRow("A00 symbols") << Map::A00 << QStringLiteral("√∞¢£ñ÷█") << QByteArray("\xE8\xF3\xEC\xED\xEE\xFD\xFF");
    // Some codes stand for two characters. ⁻¹ together is 0xE9, and x followed by the combining
    // macron U+0304 is 0xF8, while the first x, with no macron after it, stays 0x78. Encode
    // therefore has to look at what follows a character before it settles on a code.
    QTest::newRow("A00 superscripts and x bar") << Map::A00 << QStringLiteral("x⁻¹ ˣ x\u0304") << QByteArray("x\xE9 \xEB \xF8");
    QTest::newRow("A00 kanji") << Map::A00 << QStringLiteral("千万円") << QByteArray("\xFA\xFB\xFC");
    QTest::newRow("A02 ASCII with backslash and tilde") << Map::A02 << QStringLiteral("C:\\~") << QByteArray("C:\\~");
    // A02 has its arrows at 0x1A and 0x1B, not at 0x7E and 0x7F as the built-in set does, so the
    // same text gives different codes in different maps.
    QTest::newRow("A02 symbols below the space") << Map::A02 << QStringLiteral("▶◀≤≥▲▼→←") << QByteArray("\x10\x11\x1C\x1D\x1E\x1F\x1A\x1B");
    QTest::newRow("A02 house") << Map::A02 << QStringLiteral("⌂") << QByteArray("\x7F");
    QTest::newRow("A02 Cyrillic") << Map::A02 << QStringLiteral("БДЖЮЯ") << QByteArray("\x80\x81\x82\xAC\xAD");
    QTest::newRow("A02 Greek and music") << Map::A02 << QStringLiteral("αΓπΣ♪♥") << QByteArray("\x90\x92\x93\x94\x91\x9D");
    // The bell is U+1F514, two UTF-16 units in a QString, yet it must give the one code 0x98 and
    // come back as the whole pair.
    QTest::newRow("A02 bell outside the BMP") << Map::A02 << QStringLiteral("\U0001F514!") << QByteArray("\x98!");
    // The literals are split after \xDF and \xD1 because a hex escape takes in every hex digit
    // that follows: the e of "e: 5" and the a of "and" would otherwise become part of the number.
    // \xB5m needs no split, since m is no hex digit.
    QTest::newRow("A02 Latin-1") << Map::A02 << QStringLiteral("Größe: 5 µm, ±½°, ¿Ñandú?") << QByteArray("Gr\xF6\xDF" "e: 5 \xB5m, \xB1\xBD\xB0, \xBF\xD1" "and\xFA?");
}

void tst_DotrelCharMap::bothWays()
{
    QFETCH(Map, map);
    QFETCH(QString, text);
    QFETCH(QByteArray, codes);

    // Encode is called without the unmappable character, so its default applies; a row whose text
    // has no code fails here by the wrong bytes. QCOMPARE leaves the function on failure, so
    // Decode is checked just for rows whose encoding was right.
    QCOMPARE(mapOf(map).Encode(text), codes);
    QCOMPARE(mapOf(map).Decode(codes), text);
}

// Text that encodes to codes which decode to something else: characters drawn by another's glyph,
// and characters the map cannot show.
void tst_DotrelCharMap::encodeOnly_data()
{
    QTest::addColumn<Map>("map");
    QTest::addColumn<QString>("text");
    QTest::addColumn<char>("unmappable");
    QTest::addColumn<QByteArray>("codes");

    // Both characters are missing because their ASCII codes are taken: 0x5C draws the yen sign and
    // 0x7E the right arrow. Passing them through unchanged would show the wrong glyph, so each
    // becomes the unmappable character.
    QTest::newRow("no backslash or tilde in the built-in set") << Map::BuiltIn << QStringLiteral("a\\b~c") << '?' << QByteArray("a?b?c");
    QTest::newRow("no Latin-1 letters in the built-in set") << Map::BuiltIn << QStringLiteral("ä") << '?' << QByteArray("?");
    // Newline and tab are 0x0A and 0x09, which as codes are among the user glyphs 1-15. They must
    // be replaced and not copied, or the display would draw a user glyph.
    QTest::newRow("control characters") << Map::BuiltIn << QStringLiteral("a\nb\tc") << '?' << QByteArray("a?b?c");
    QTest::newRow("user glyph codes are not characters") << Map::A02 << QStringLiteral("\x01") << '?' << QByteArray("?");
    QTest::newRow("unmappable of the caller's choice") << Map::BuiltIn << QStringLiteral("€5") << '*' << QByteArray("*5");
    QTest::newRow("one byte for a character outside the BMP") << Map::BuiltIn << QStringLiteral("a\U0001F600b") << '?' << QByteArray("a?b");
    // A high surrogate followed by an ordinary letter, and a low surrogate at the end. Each half
    // gives its own '?', and the x in between must survive: a high surrogate may take the next
    // unit with it just when that is a low one. The string is put together from QChars because a
    // literal cannot name a lone surrogate.
    QTest::newRow("lone surrogates") << Map::A02 << QString(QChar(0xD83D)) + u'x' + QChar(0xDE00) << '?' << QByteArray("?x?");
    // A glyph can serve two characters, but its code reads back as one of them: ß goes to 0xE2,
    // and bothWays has 0xE2 reading as β.
    QTest::newRow("A00 sharp s drawn as beta") << Map::A00 << QStringLiteral("ß") << '?' << QByteArray("\xE2");
    QTest::newRow("A00 micro sign drawn as mu") << Map::A00 << QStringLiteral("\u00B5") << '?' << QByteArray("\xE4");
    // 0xDF is the katakana mark ﾟ, which looks like a degree sign, and reads back as that mark.
    // The literal is split because C is a hex digit.
    QTest::newRow("A00 degree sign drawn as the sound mark") << Map::A00 << QStringLiteral("20°C") << '?' << QByteArray("20\xDF" "C");
    // A00 also has these letters at 0xE7, 0xEA, 0xF0, 0xF1 and 0xF9, which decodeOnly reads back
    // as the same text. Encode has to choose the ASCII codes.
    QTest::newRow("A00 letters with descenders encode plain") << Map::A00 << QStringLiteral("gjpqy") << '?' << QByteArray("gjpqy");
    // The middle x joins with the macron after it into 0xF8, and its neighbours stay plain: four
    // characters become three codes.
    QTest::newRow("A00 x alone is the letter") << Map::A00 << QStringLiteral("xx\u0304x") << '?' << QByteArray("x\xF8x");
    // The minus has a code just as the first half of ⁻¹. Without the ¹ the pair does not match,
    // and the character falls through to the replacement.
    QTest::newRow("A00 a lone superscript minus") << Map::A00 << QStringLiteral("⁻") << '?' << QByteArray("?");
    QTest::newRow("A00 no capital umlauts") << Map::A00 << QStringLiteral("Ä") << '?' << QByteArray("?");
    // The reverse of A00: here 0xB5 reads back as the micro sign U+00B5, and the Greek letter
    // U+03BC borrows its code.
    QTest::newRow("A02 Greek mu drawn as micro sign") << Map::A02 << QStringLiteral("\u03BC") << '?' << QByteArray("\xB5");
    QTest::newRow("A02 ohm sign drawn as omega") << Map::A02 << QStringLiteral("\u2126") << '?' << QByteArray("\x9A");
    QTest::newRow("A02 no katakana") << Map::A02 << QStringLiteral("ｱ¥") << '?' << QByteArray("?\xA5");
}

void tst_DotrelCharMap::encodeOnly()
{
    QFETCH(Map, map);
    QFETCH(QString, text);
    QFETCH(char, unmappable);
    QFETCH(QByteArray, codes);

    QCOMPARE(mapOf(map).Encode(text, unmappable), codes);
}

// Codes that decode to text which encodes elsewhere, or to no character at all.
void tst_DotrelCharMap::decodeOnly_data()
{
    QTest::addColumn<Map>("map");
    QTest::addColumn<QByteArray>("codes");
    QTest::addColumn<QString>("text");

    const QString r = kReplacement;
    // The length is given because the constructor without one stops at the first zero byte and
    // would leave just "a". Code 0 reads as a space, while a space encodes to 0x20, so this holds
    // in one direction.
    QTest::newRow("code 0 is the blank of a fresh cell") << Map::BuiltIn << QByteArray("a\0b", 3) << QStringLiteral("a b");
    QTest::newRow("code 0 in A02") << Map::A02 << QByteArray(1, '\0') << QStringLiteral(" ");
    // Four codes give four replacement characters, so the text keeps one character for each
    // unreadable code instead of dropping or merging them.
    QTest::newRow("user glyphs 1-15") << Map::BuiltIn << QByteArray("\x01\x07\x08\x0F") << r + r + r + r;
    QTest::newRow("user glyphs in A00") << Map::A00 << QByteArray("\x05") << r;
    QTest::newRow("built-in set has nothing at 0x10, 0x80, 0xE0, 0xFF") << Map::BuiltIn << QByteArray("\x10\x80\xE0\xFF") << r + r + r + r;
    QTest::newRow("blank at 0xA0") << Map::BuiltIn << QByteArray("\xA0") << QStringLiteral(" ");
    QTest::newRow("A00 has nothing at 0x10-0x1F and 0x80-0x9F") << Map::A00 << QByteArray("\x1F\x9F") << r + r;
    // Second copies of letters that also have their ASCII codes; both read as the same letter, and
    // the encoding in encodeOnly leads to the ASCII ones.
    QTest::newRow("A00 letters with descenders") << Map::A00 << QByteArray("\xE7\xEA\xF0\xF1\xF9") << QStringLiteral("gjpqy");
    QTest::newRow("A00 blank at 0xFE") << Map::A00 << QByteArray("\xFE") << QStringLiteral(" ");
    QTest::newRow("A02 glyph with no character") << Map::A02 << QByteArray("\xB4") << r;
    QTest::newRow("A02 phi") << Map::A02 << QByteArray("\xD8") << QStringLiteral("Φ");
}

void tst_DotrelCharMap::decodeOnly()
{
    QFETCH(Map, map);
    QFETCH(QByteArray, codes);
    QFETCH(QString, text);

    QCOMPARE(mapOf(map).Decode(codes), text);
}

// Runs the tables write out character by character, against the arithmetic they follow.
void tst_DotrelCharMap::ranges()
{
    // The two maps share these runs, so one body checks both. The list holds pointers because an
    // initializer list cannot hold references.
    for (const TCharacterMap *map : {&TCharacterMap::BuiltIn(), &TCharacterMap::HD44780A00()}) {
        // In this run the code is the Unicode value itself. It stops at 0x7D because 0x7E and 0x7F
        // are the arrows, and it steps over 0x5C, the yen sign.
        for (int code = 0x20; code <= 0x7D; ++code)
            if (code != 0x5C)
                QCOMPARE(map->Decode(QByteArray(1, char(code))), QString(QChar(code)));
        // The katakana run lies a fixed distance from Unicode: 0xA1 gives U+FF61 and 0xDF gives
        // 0xFF61 + 0x3E, U+FF9F, the last sound mark.
        for (int code = 0xA1; code <= 0xDF; ++code)
            QCOMPARE(map->Decode(QByteArray(1, char(code))), QString(QChar(0xFF61 + code - 0xA1)));
    }
    const TCharacterMap &a02 = TCharacterMap::HD44780A02();
    // A02 keeps the backslash and the tilde, so nothing is skipped and the run goes one code
    // further than above; 0x7F is the house.
    for (int code = 0x20; code <= 0x7E; ++code)
        QCOMPARE(a02.Decode(QByteArray(1, char(code))), QString(QChar(code)));
    // Latin-1 from 0xC0, but for the phi in place of Ø.
    for (int code = 0xC0; code <= 0xFF; ++code)
        if (code != 0xD8)
            QCOMPARE(a02.Decode(QByteArray(1, char(code))), QString(QChar(code)));
}

void tst_DotrelCharMap::wholeTables_data()
{
    QTest::addColumn<Map>("map");
    QTest::addColumn<int>("rom"); // the map of this ROM, where map is not the built-in one
    QTest::newRow("built-in") << Map::BuiltIn << -1;
    // Counts through the enum, so the ROM values must be consecutive from romA00 to romWs0010Ft11;
    // a ROM added after the last one is tested once this bound is moved. The A00 in these rows is
    // a filler that wholeTables does not look at when rom is not negative.
    for (int rom = romA00; rom <= romWs0010Ft11; ++rom)
        QTest::newRow(qPrintable(RomName(THD44780Rom(rom)))) << Map::A00 << rom;
}

// Every code's text encodes back to that code, or to a lower code that reads the same; no two
// codes are mixed up by a slip in a table.
void tst_DotrelCharMap::wholeTables()
{
    QFETCH(Map, map);
    QFETCH(int, rom);
    const TCharacterMap &m = rom < 0 ? mapOf(map) : TCharacterMap::OfRom(THD44780Rom(rom));
    // Starts past the codes 0-15. The user glyphs there have no character, and code 0 would break
    // the rule below: it reads as a space, which encodes to the higher code 0x20.
    for (int code = 0x10; code < 256; ++code) {
        const QByteArray one(1, char(code));
        const QString text = m.Decode(one);
        if (text == kReplacement)
            continue;
        const QByteArray back = m.Encode(text);
        // The text of one code may be two characters, such as x with its macron, and must still
        // return as one code. This check also guards the at(0) that follows.
        QVERIFY2(back.size() == 1, qPrintable(QStringLiteral("code %1 reads as \"%2\", which encodes to %3 codes")
                                                  .arg(code, 2, 16).arg(text).arg(back.size())));
        // Through quint8 because char may be signed: 0xB1 would then become -79 and count as lower
        // than any code.
        const int backCode = quint8(back.at(0));
        // Where two codes read alike, Encode must give the lower. In A00, 0xE7 reads as "g", which
        // encodes to 0x67; that is lower and also reads as "g", so it passes. If 0x67 encoded to
        // 0xE7 the test would fail. Decoding the result again rejects a lower code that merely
        // draws a similar glyph for another character.
        QVERIFY2(backCode == code || (backCode < code && m.Decode(back) == text),
                 qPrintable(QStringLiteral("code %1 reads as \"%2\", which encodes to %3")
                                .arg(code, 2, 16).arg(text).arg(backCode, 2, 16)));
    }
}

// Every letter the map of each ROM places, a row of its code table at a time: the text goes to
// these codes and back, and each code draws a glyph of the ROM. Where a ROM has a letter twice,
// the lower code is the one listed.
void tst_DotrelCharMap::romLetters_data()
{
    // The rows list letters and leave out digits, punctuation and symbols, so the codes of a row
    // may have gaps. The nth character belongs to the nth code; keep both in step when a row
    // changes, as a shift shows up as a failure of the whole row.
    QTest::addColumn<THD44780Rom>("rom");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("codes");

    QTest::newRow("ks0073 0x40-0x4F") << romKs0073 << QStringLiteral("ABCDEFGHIJKLMNO") << QByteArray("\x41\x42\x43\x44\x45\x46\x47\x48\x49\x4A\x4B\x4C\x4D\x4E\x4F");
    // This ROM has Ä, Ö, Ñ and Ü at 0x5B-0x5E, where ASCII has brackets, backslash and caret; the
    // row for 0x70 has the small ones at 0x7B-0x7E in the same way.
    QTest::newRow("ks0073 0x50-0x5F") << romKs0073 << QStringLiteral("PQRSTUVWXYZÄÖÑÜ") << QByteArray("\x50\x51\x52\x53\x54\x55\x56\x57\x58\x59\x5A\x5B\x5C\x5D\x5E");
    QTest::newRow("ks0073 0x60-0x6F") << romKs0073 << QStringLiteral("abcdefghijklmno") << QByteArray("\x61\x62\x63\x64\x65\x66\x67\x68\x69\x6A\x6B\x6C\x6D\x6E\x6F");
    QTest::newRow("ks0073 0x70-0x7F") << romKs0073 << QStringLiteral("pqrstuvwxyzäöñüà") << QByteArray("\x70\x71\x72\x73\x74\x75\x76\x77\x78\x79\x7A\x7B\x7C\x7D\x7E\x7F");
    QTest::newRow("ks0073 0x80-0x8F") << romKs0073 << QStringLiteral("µ") << QByteArray("\x8F");
    QTest::newRow("ks0073 0xA0-0xAF") << romKs0073 << QStringLiteral("èéùìòÇªØøÅå") << QByteArray("\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAE\xAF");
    QTest::newRow("ks0073 0xB0-0xBF") << romKs0073 << QStringLiteral("ÆæßÉ") << QByteArray("\xBC\xBD\xBE\xBF");
    QTest::newRow("ks0073 0xC0-0xCF") << romKs0073 << QStringLiteral("ÈÊêç") << QByteArray("\xC5\xC6\xC7\xC8");
    QTest::newRow("ks0073 0xE0-0xEF") << romKs0073 << QStringLiteral("ÁÓÚÝáíóúýÔôû") << QByteArray("\xE2\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEF");
    QTest::newRow("sed1278f-0b 0x40-0x4F") << romSed1278f0b << QStringLiteral("ABCDEFGHIJKLMNO") << QByteArray("\x41\x42\x43\x44\x45\x46\x47\x48\x49\x4A\x4B\x4C\x4D\x4E\x4F");
    QTest::newRow("sed1278f-0b 0x50-0x5F") << romSed1278f0b << QStringLiteral("PQRSTUVWXYZ") << QByteArray("\x50\x51\x52\x53\x54\x55\x56\x57\x58\x59\x5A");
    QTest::newRow("sed1278f-0b 0x60-0x6F") << romSed1278f0b << QStringLiteral("abcdefghijklmno") << QByteArray("\x61\x62\x63\x64\x65\x66\x67\x68\x69\x6A\x6B\x6C\x6D\x6E\x6F");
    QTest::newRow("sed1278f-0b 0x70-0x7F") << romSed1278f0b << QStringLiteral("pqrstuvwxyz") << QByteArray("\x70\x71\x72\x73\x74\x75\x76\x77\x78\x79\x7A");
    QTest::newRow("sed1278f-0b 0x80-0x8F") << romSed1278f0b << QStringLiteral("ÇüéâäàåçêëèïîìÄÅ") << QByteArray("\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F");
    QTest::newRow("sed1278f-0b 0x90-0x9F") << romSed1278f0b << QStringLiteral("ÉæÆôöòûùÖÜñÑ") << QByteArray("\x90\x91\x92\x93\x94\x95\x96\x97\x99\x9A\x9B\x9C");
    QTest::newRow("sed1278f-0b 0xA0-0xAF") << romSed1278f0b << QStringLiteral("áíóúÃãÕõØø") << QByteArray("\xA0\xA1\xA2\xA3\xAA\xAB\xAC\xAD\xAE\xAF");
    QTest::newRow("sed1278f-0b 0xE0-0xEF") << romSed1278f0b << QStringLiteral("µ") << QByteArray("\xEA");
    QTest::newRow("st7066u-0b 0x40-0x4F") << romSt7066u0b << QStringLiteral("ABCDEFGHIJKLMNO") << QByteArray("\x41\x42\x43\x44\x45\x46\x47\x48\x49\x4A\x4B\x4C\x4D\x4E\x4F");
    QTest::newRow("st7066u-0b 0x50-0x5F") << romSt7066u0b << QStringLiteral("PQRSTUVWXYZ") << QByteArray("\x50\x51\x52\x53\x54\x55\x56\x57\x58\x59\x5A");
    QTest::newRow("st7066u-0b 0x60-0x6F") << romSt7066u0b << QStringLiteral("abcdefghijklmno") << QByteArray("\x61\x62\x63\x64\x65\x66\x67\x68\x69\x6A\x6B\x6C\x6D\x6E\x6F");
    QTest::newRow("st7066u-0b 0x70-0x7F") << romSt7066u0b << QStringLiteral("pqrstuvwxyz") << QByteArray("\x70\x71\x72\x73\x74\x75\x76\x77\x78\x79\x7A");
    QTest::newRow("st7066u-0b 0x80-0x8F") << romSt7066u0b << QStringLiteral("ÇüéâäàåçêëèïîìÄÅ") << QByteArray("\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F");
    // The letters from 0x80 up to 0x9A lie as in code page 437, but ñÑªº follow directly at
    // 0x9B-0x9E, where that page has other signs. A table copied from the page would go wrong from
    // there on.
    QTest::newRow("st7066u-0b 0x90-0x9F") << romSt7066u0b << QStringLiteral("ÉæÆôöòûùÿÖÜñÑªº") << QByteArray("\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E");
    QTest::newRow("st7066u-0b 0xA0-0xAF") << romSt7066u0b << QStringLiteral("áíóúƒÃãÕõØø") << QByteArray("\xA0\xA1\xA2\xA3\xA8\xAA\xAB\xAC\xAD\xAE\xAF");
    QTest::newRow("st7066u-0b 0xD0-0xDF") << romSt7066u0b << QStringLiteral("ΓΔΘΛΞΠΣΥΦΨΩα") << QByteArray("\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xDB\xDC\xDD\xDE\xDF");
    QTest::newRow("st7066u-0b 0xE0-0xEF") << romSt7066u0b << QStringLiteral("βγδεζηθικλμνξπρσ") << QByteArray("\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF");
    // The last two are mathematical bold letters outside the BMP, two UTF-16 units each with one
    // code each, so nine units stand against seven codes.
    QTest::newRow("st7066u-0b 0xF0-0xFF") << romSt7066u0b << QStringLiteral("τυχψω𝐑𝐅") << QByteArray("\xF0\xF1\xF2\xF3\xF4\xF8\xFA");
    QTest::newRow("winstar-cyrillic 0x40-0x4F") << romWinstarCyrillic << QStringLiteral("ABCDEFGHIJKLMNO") << QByteArray("\x41\x42\x43\x44\x45\x46\x47\x48\x49\x4A\x4B\x4C\x4D\x4E\x4F");
    QTest::newRow("winstar-cyrillic 0x50-0x5F") << romWinstarCyrillic << QStringLiteral("PQRSTUVWXYZ") << QByteArray("\x50\x51\x52\x53\x54\x55\x56\x57\x58\x59\x5A");
    QTest::newRow("winstar-cyrillic 0x60-0x6F") << romWinstarCyrillic << QStringLiteral("abcdefghijklmno") << QByteArray("\x61\x62\x63\x64\x65\x66\x67\x68\x69\x6A\x6B\x6C\x6D\x6E\x6F");
    QTest::newRow("winstar-cyrillic 0x70-0x7F") << romWinstarCyrillic << QStringLiteral("pqrstuvwxyz") << QByteArray("\x70\x71\x72\x73\x74\x75\x76\x77\x78\x79\x7A");
    // Latin-1 moved down by 0x50, so Ð, 0xD0, is at 0x80 and ß, 0xDF, at 0x8F. Two places differ:
    // 0x87 is not listed, and 0x88 reads as Φ where the shift would give Ø.
    QTest::newRow("winstar-cyrillic 0x80-0x8F") << romWinstarCyrillic << QStringLiteral("ÐÑÒÓÔÕÖΦÙÚÛÜÝÞß") << QByteArray("\x80\x81\x82\x83\x84\x85\x86\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F");
    QTest::newRow("winstar-cyrillic 0x90-0x9F") << romWinstarCyrillic << QStringLiteral("àáâãäåæçèéêëìíîï") << QByteArray("\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F");
    // Just the Cyrillic letters with a shape of their own are placed here. Those that look Latin,
    // such as А, В and Е, have no code of their own and are tested in russianLookAlikes.
    QTest::newRow("winstar-cyrillic 0xA0-0xAF") << romWinstarCyrillic << QStringLiteral("БГЁЖЗИЙЛПУФЧШЪЫЭ") << QByteArray("\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF");
    QTest::newRow("winstar-cyrillic 0xB0-0xBF") << romWinstarCyrillic << QStringLiteral("ЮЯбвгёжзийклмнпт") << QByteArray("\xB0\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\xBB\xBC\xBD\xBE\xBF");
    QTest::newRow("winstar-cyrillic 0xC0-0xCF") << romWinstarCyrillic << QStringLiteral("чшъыьэюяƒ") << QByteArray("\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xCE");
    // Д, Ц and Щ and their small forms, with ф, are missing from the alphabetical runs above and
    // stand here, so Cyrillic codes cannot be worked out from the alphabet.
    QTest::newRow("winstar-cyrillic 0xE0-0xEF") << romWinstarCyrillic << QStringLiteral("ДЦЩдфцщĳ") << QByteArray("\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xEC");
    // Hebrew in Unicode order, final forms included, from א at 0x10 to ן at 0x1F; the row for 0x80
    // goes on with נ. An editor may show the text right to left, but the pairing goes by stored
    // order, so the first code belongs to א.
    QTest::newRow("ws0010-ft00 0x10-0x1F") << romWs0010Ft00 << QStringLiteral("אבגדהוזחטיךכלםמן") << QByteArray("\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F");
    QTest::newRow("ws0010-ft00 0x40-0x4F") << romWs0010Ft00 << QStringLiteral("ABCDEFGHIJKLMNO") << QByteArray("\x41\x42\x43\x44\x45\x46\x47\x48\x49\x4A\x4B\x4C\x4D\x4E\x4F");
    QTest::newRow("ws0010-ft00 0x50-0x5F") << romWs0010Ft00 << QStringLiteral("PQRSTUVWXYZ") << QByteArray("\x50\x51\x52\x53\x54\x55\x56\x57\x58\x59\x5A");
    QTest::newRow("ws0010-ft00 0x60-0x6F") << romWs0010Ft00 << QStringLiteral("abcdefghijklmno") << QByteArray("\x61\x62\x63\x64\x65\x66\x67\x68\x69\x6A\x6B\x6C\x6D\x6E\x6F");
    QTest::newRow("ws0010-ft00 0x70-0x7F") << romWs0010Ft00 << QStringLiteral("pqrstuvwxyz") << QByteArray("\x70\x71\x72\x73\x74\x75\x76\x77\x78\x79\x7A");
    QTest::newRow("ws0010-ft00 0x80-0x8F") << romWs0010Ft00 << QStringLiteral("נסעףפץצקרשת") << QByteArray("\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A");
    QTest::newRow("ws0010-ft00 0xA0-0xAF") << romWs0010Ft00 << QStringLiteral("ｦｧｨｩｪｫｬｭｮｯ") << QByteArray("\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF");
    QTest::newRow("ws0010-ft00 0xB0-0xBF") << romWs0010Ft00 << QStringLiteral("ｰｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿ") << QByteArray("\xB0\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\xBB\xBC\xBD\xBE\xBF");
    QTest::newRow("ws0010-ft00 0xC0-0xCF") << romWs0010Ft00 << QStringLiteral("ﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏ") << QByteArray("\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF");
    QTest::newRow("ws0010-ft00 0xD0-0xDF") << romWs0010Ft00 << QStringLiteral("ﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝﾞﾟ") << QByteArray("\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xDB\xDC\xDD\xDE\xDF");
    QTest::newRow("ws0010-ft00 0xE0-0xEF") << romWs0010Ft00 << QStringLiteral("αäβεμσρˣñö") << QByteArray("\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xEB\xEE\xEF");
    QTest::newRow("ws0010-ft00 0xF0-0xFF") << romWs0010Ft00 << QStringLiteral("θΩüΣπ千万円") << QByteArray("\xF2\xF4\xF5\xF6\xF7\xFA\xFB\xFC");
    QTest::newRow("ws0010-ft01 0x40-0x4F") << romWs0010Ft01 << QStringLiteral("ABCDEFGHIJKLMNO") << QByteArray("\x41\x42\x43\x44\x45\x46\x47\x48\x49\x4A\x4B\x4C\x4D\x4E\x4F");
    QTest::newRow("ws0010-ft01 0x50-0x5F") << romWs0010Ft01 << QStringLiteral("PQRSTUVWXYZ") << QByteArray("\x50\x51\x52\x53\x54\x55\x56\x57\x58\x59\x5A");
    QTest::newRow("ws0010-ft01 0x60-0x6F") << romWs0010Ft01 << QStringLiteral("abcdefghijklmno") << QByteArray("\x61\x62\x63\x64\x65\x66\x67\x68\x69\x6A\x6B\x6C\x6D\x6E\x6F");
    QTest::newRow("ws0010-ft01 0x70-0x7F") << romWs0010Ft01 << QStringLiteral("pqrstuvwxyz") << QByteArray("\x70\x71\x72\x73\x74\x75\x76\x77\x78\x79\x7A");
    QTest::newRow("ws0010-ft01 0x80-0x8F") << romWs0010Ft01 << QStringLiteral("ÛÙÚÜûùúÔÒÓºôòóö") << QByteArray("\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E");
    QTest::newRow("ws0010-ft01 0x90-0x9F") << romWs0010Ft01 << QStringLiteral("ÊÈÉËêèéëÄâàáä") << QByteArray("\x90\x91\x92\x93\x94\x95\x96\x97\x99\x9B\x9C\x9D\x9E");
    QTest::newRow("ws0010-ft01 0xA0-0xAF") << romWs0010Ft01 << QStringLiteral("ªîìíïÑñÆ") << QByteArray("\xA0\xA1\xA2\xA3\xA4\xA6\xA7\xAF");
    QTest::newRow("ws0010-ft01 0xB0-0xBF") << romWs0010Ft01 << QStringLiteral("ĳƒ") << QByteArray("\xB2\xB6");
    QTest::newRow("ws0010-ft01 0xC0-0xCF") << romWs0010Ft01 << QStringLiteral("øĿÐßçµØÿÃãÕõ") << QByteArray("\xC0\xC1\xC2\xC3\xC4\xC8\xC9\xCA\xCB\xCD\xCE\xCF");
    QTest::newRow("ws0010-ft01 0xD0-0xDF") << romWs0010Ft01 << QStringLiteral("ŀ") << QByteArray("\xD9");
    QTest::newRow("ws0010-ft01 0xE0-0xEF") << romWs0010Ft01 << QStringLiteral("αρЮШ") << QByteArray("\xE0\xE6\xEE\xEF");
    QTest::newRow("ws0010-ft01 0xF0-0xFF") << romWs0010Ft01 << QStringLiteral("θΩβΣΦЙЦ") << QByteArray("\xF2\xF4\xF5\xF6\xF8\xFC\xFD");
    // Latin-1 moved down by 0xB0, from À, 0xC0, at 0x10 to Ï, 0xCF, at 0x1F. The rest of its
    // letters go on at 0x80 with another shift, as the rows below show.
    QTest::newRow("ws0010-ft10 0x10-0x1F") << romWs0010Ft10 << QStringLiteral("ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏ") << QByteArray("\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F");
    QTest::newRow("ws0010-ft10 0x40-0x4F") << romWs0010Ft10 << QStringLiteral("ABCDEFGHIJKLMNO") << QByteArray("\x41\x42\x43\x44\x45\x46\x47\x48\x49\x4A\x4B\x4C\x4D\x4E\x4F");
    QTest::newRow("ws0010-ft10 0x50-0x5F") << romWs0010Ft10 << QStringLiteral("PQRSTUVWXYZ") << QByteArray("\x50\x51\x52\x53\x54\x55\x56\x57\x58\x59\x5A");
    QTest::newRow("ws0010-ft10 0x60-0x6F") << romWs0010Ft10 << QStringLiteral("abcdefghijklmno") << QByteArray("\x61\x62\x63\x64\x65\x66\x67\x68\x69\x6A\x6B\x6C\x6D\x6E\x6F");
    QTest::newRow("ws0010-ft10 0x70-0x7F") << romWs0010Ft10 << QStringLiteral("pqrstuvwxyz") << QByteArray("\x70\x71\x72\x73\x74\x75\x76\x77\x78\x79\x7A");
    QTest::newRow("ws0010-ft10 0x80-0x8F") << romWs0010Ft10 << QStringLiteral("ÐÑÒÓÔÕÖΦÙÚÛÜÝÞß") << QByteArray("\x80\x81\x82\x83\x84\x85\x86\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F");
    QTest::newRow("ws0010-ft10 0x90-0x9F") << romWs0010Ft10 << QStringLiteral("àáâãäåæçèéêëìíîï") << QByteArray("\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F");
    QTest::newRow("ws0010-ft10 0xA0-0xAF") << romWs0010Ft10 << QStringLiteral("БГЁЖЗИЙЛПУФЧШЪЫЭ") << QByteArray("\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF");
    QTest::newRow("ws0010-ft10 0xB0-0xBF") << romWs0010Ft10 << QStringLiteral("ЮЯбвгёжзийклмнпт") << QByteArray("\xB0\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\xBB\xBC\xBD\xBE\xBF");
    QTest::newRow("ws0010-ft10 0xC0-0xCF") << romWs0010Ft10 << QStringLiteral("чшъыьэюяƒ") << QByteArray("\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xCE");
    QTest::newRow("ws0010-ft10 0xE0-0xEF") << romWs0010Ft10 << QStringLiteral("ДЦЩдфцщĳ") << QByteArray("\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xEC");
    QTest::newRow("ws0010-ft11 0x40-0x4F") << romWs0010Ft11 << QStringLiteral("ABCDEFGHIJKLMNO") << QByteArray("\x41\x42\x43\x44\x45\x46\x47\x48\x49\x4A\x4B\x4C\x4D\x4E\x4F");
    QTest::newRow("ws0010-ft11 0x50-0x5F") << romWs0010Ft11 << QStringLiteral("PQRSTUVWXYZ") << QByteArray("\x50\x51\x52\x53\x54\x55\x56\x57\x58\x59\x5A");
    QTest::newRow("ws0010-ft11 0x60-0x6F") << romWs0010Ft11 << QStringLiteral("abcdefghijklmno") << QByteArray("\x61\x62\x63\x64\x65\x66\x67\x68\x69\x6A\x6B\x6C\x6D\x6E\x6F");
    QTest::newRow("ws0010-ft11 0x70-0x7F") << romWs0010Ft11 << QStringLiteral("pqrstuvwxyz") << QByteArray("\x70\x71\x72\x73\x74\x75\x76\x77\x78\x79\x7A");
    QTest::newRow("ws0010-ft11 0x80-0x8F") << romWs0010Ft11 << QStringLiteral("ÇüéâäàåçêëèïîìÄÅ") << QByteArray("\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F");
    QTest::newRow("ws0010-ft11 0x90-0x9F") << romWs0010Ft11 << QStringLiteral("ÉæÆôöòûùÿÖÜñÑªº") << QByteArray("\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E");
    QTest::newRow("ws0010-ft11 0xA0-0xAF") << romWs0010Ft11 << QStringLiteral("áíóúƒÃãÕõØø") << QByteArray("\xA0\xA1\xA2\xA3\xA8\xAA\xAB\xAC\xAD\xAE\xAF");
    QTest::newRow("ws0010-ft11 0xD0-0xDF") << romWs0010Ft11 << QStringLiteral("ΓΔΘΛΞΠΣΥΦΨΩα") << QByteArray("\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xDB\xDC\xDD\xDE\xDF");
    QTest::newRow("ws0010-ft11 0xE0-0xEF") << romWs0010Ft11 << QStringLiteral("βγδεζηθικλμνξπρσ") << QByteArray("\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF");
    QTest::newRow("ws0010-ft11 0xF0-0xFF") << romWs0010Ft11 << QStringLiteral("τυχψω") << QByteArray("\xF0\xF1\xF2\xF3\xF4");
}

// Checks the map against the rows and then against the glyph images, which are separate data: a
// code can convert both ways and still belong to an empty cell.
void tst_DotrelCharMap::romLetters()
{
    QFETCH(THD44780Rom, rom);
    QFETCH(QString, text);
    QFETCH(QByteArray, codes);

    const TCharacterMap &map = TCharacterMap::OfRom(rom);
    QCOMPARE(map.Encode(text), codes);
    QCOMPARE(map.Decode(codes), text);
    // An image equal to a value-initialised one has nothing drawn in it. The index goes through
    // quint8 because codes from 0x80 up would be negative where char is signed.
    for (const char code : codes)
        QVERIFY2(HD44780RomImages(rom)[quint8(code)] != TTallGlyphImage{},
                 qPrintable(QStringLiteral("code %1 draws nothing").arg(quint8(code), 2, 16)));
}

// The Russian font draws the letters that look Latin with the Latin glyphs; text reads back Latin.
void tst_DotrelCharMap::russianLookAlikes_data()
{
    QTest::addColumn<THD44780Rom>("rom");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("codes");
    // Needs a column that the other tests lack, since the text read back differs from the text put
    // in even though both look the same.
    QTest::addColumn<QString>("decoded");

    // П and И have codes of their own, 0xA8 and 0xA5; Р, В, Е and Т borrow the Latin P, B, E and
    // T. The decoded text therefore mixes both alphabets and would not compare equal to the input.
    QTest::newRow("Winstar Cyrillic") << romWinstarCyrillic << QStringLiteral("ПРИВЕТ")
                                      << QByteArray("\xA8P\xA5" "BET") << QStringLiteral("ПPИBET");
    QTest::newRow("WS0010 FT10, small letters") << romWs0010Ft10 << QStringLiteral("жарко")
                                                << QByteArray("\xB6" "ap\xBA" "o") << QStringLiteral("жapкo");
    // The text is the Cyrillic А, not the Latin letter. In a ROM without the Russian font it is
    // not replaced by its Latin look-alike but becomes '?', which then reads back as itself.
    QTest::newRow("not in the other fonts") << romWs0010Ft11 << QStringLiteral("А") << QByteArray("?")
                                            << QStringLiteral("?");
}

void tst_DotrelCharMap::russianLookAlikes()
{
    QFETCH(THD44780Rom, rom);
    QFETCH(QString, text);
    QFETCH(QByteArray, codes);
    QFETCH(QString, decoded);

    const TCharacterMap &map = TCharacterMap::OfRom(rom);
    QCOMPARE(map.Encode(text), codes);
    QCOMPARE(map.Decode(codes), decoded);
}

// Each ROM has a map of its own, named as the catalogue's caption names the ROM; Hitachi's two
// are the maps they always were, and a ROM out of range reads as A00.
void tst_DotrelCharMap::romMapNames()
{
    QCOMPARE(TCharacterMap::OfRom(romA00), TCharacterMap::HD44780A00());
    QCOMPARE(TCharacterMap::OfRom(romA02), TCharacterMap::HD44780A02());
    QCOMPARE(TCharacterMap::OfRom(THD44780Rom(99)), TCharacterMap::HD44780A00());
    // Compares the map's name with the caption built from the ROM's character set, so a caption
    // changed in one place alone fails here. Like the loop in wholeTables_data, it needs
    // consecutive ROM values.
    for (int rom = romKs0073; rom <= romWs0010Ft11; ++rom)
        QCOMPARE(TCharacterMap::OfRom(THD44780Rom(rom)).Name(),
                 CaptionOf(TNameKind::CharacterSet, RomCharacterSet(THD44780Rom(rom))));
}

// Makes a main without an application object, as converting text needs no event loop. The moc file
// is included after the class because Q_OBJECT is used in a source file and the generated code has
// to see the definition.
QTEST_APPLESS_MAIN(tst_DotrelCharMap)
#include "tst_dotrel_charmap.moc"
