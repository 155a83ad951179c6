// SPDX-License-Identifier: MIT
// The character ROMs against the pictures of them (Hitachi's datasheet, luma.oled's WS0010
// tables): spot checks drawn dot by dot, the codes each ROM leaves blank, and the built-in character set where it shares codes with
// A00.
#include "uDotrelGlyphs.h"
#include "uHD44780Rom.h"

#include <QtTest/QtTest>

#include <utility>
#include <vector>

using namespace uDotrel;

namespace {

// Pairs each code of the built-in set with its five column bytes, decoded from the entry's hex
// text. Order and repeats are kept, which matters to builtInSetMatchesA00, as it counts what it
// gets.
std::vector<std::pair<int, std::array<quint8, 5>>> builtInPatterns()
{
    std::vector<std::pair<int, std::array<quint8, 5>>> patterns;
    for (const TGlyphEntry &entry : BuiltInCharacterSet())
        patterns.emplace_back(entry.code, GlyphImageFromHex(entry.hex));
    return patterns;
}

// One row for each bit of a quint16 column, so a picture shows all the dots an image can hold.
constexpr int kRows = 16;

// A pattern as rows of '#' (lit) and '.' (dark), top to bottom, all 16 rows.
QStringList picture(const TTallGlyphImage &image)
{
    QStringList rows;
    // An image is stored by columns but drawn by rows, so each text row takes the same bit from
    // every column, with bit 0 at the top. The left column of A00's A is dark in row 0 and lit in
    // rows 1 to 6, which is 0x7E.
    for (int row = 0; row < kRows; ++row) {
        QString line;
        for (quint16 column : image)
            line += (column >> row) & 1 ? '#' : '.';
        rows << line;
    }
    return rows;
}

// Adds dark rows at the bottom up to 16, so a drawing may stop at its last lit row. Those rows are
// still compared: a stray dot below the drawing fails the test. Dark rows at the top are not added
// and have to be drawn.
QStringList padded(QStringList rows)
{
    while (rows.size() < kRows)
        rows << ".....";
    return rows;
}

} // namespace

// Qt Test runs a slot once for each row of the _data slot with the same name; builtInSetMatchesA00
// has none and runs once.
class tst_HD44780Rom : public QObject
{
    Q_OBJECT

private slots:
    void glyph_data();
    void glyph();
    void blankCodes_data();
    void blankCodes();
    void builtInSetMatchesA00();
    void fontsTheWs0010AlsoHas_data();
    void fontsTheWs0010AlsoHas();
};

// The tall flag is an expectation of its own and does not follow from the rows drawn: A00's 0xE1
// has seven rows and is tall, A02's 0x41 has eight and is not.
void tst_HD44780Rom::glyph_data()
{
    QTest::addColumn<int>("rom");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("tall");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("A00 0x41 A")
        << int(romA00) << 0x41 << false
        << QStringList{".###.", "#...#", "#...#", "#...#", "#####", "#...#", "#...#"};
    QTest::newRow("A00 0x5C yen sign")
        << int(romA00) << 0x5C << false
        << QStringList{"#...#", ".#.#.", "#####", "..#..", "#####", "..#..", "..#.."};
    QTest::newRow("A00 0x21 exclamation mark, two rows apart")
        << int(romA00) << 0x21 << false
        << QStringList{"..#..", "..#..", "..#..", "..#..", ".....", ".....", "..#.."};
    QTest::newRow("A00 0xB1 katakana a")
        << int(romA00) << 0xB1 << false
        << QStringList{"#####", "....#", "..#.#", "..##.", "..#..", "..#..", ".#..."};
    // Three rows are drawn, so padded() requires rows 3 to 15 to be dark.
    QTest::newRow("A00 0xDF degree sign")
        << int(romA00) << 0xDF << false << QStringList{"###..", "#.#..", "###.."};
    QTest::newRow("A00 0xE1 a umlaut, 5 x 10")
        << int(romA00) << 0xE1 << true
        << QStringList{".#.#.", ".....", ".###.", "....#", ".####", "#...#", ".####"};
    QTest::newRow("A00 0xE7 g with its descender")
        << int(romA00) << 0xE7 << true
        << QStringList{".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#",
                       "....#", ".###."};
    QTest::newRow("A00 0xF5 u umlaut")
        << int(romA00) << 0xF5 << true
        << QStringList{".#.#.", ".....", "#...#", "#...#", "#...#", "#...#", "#..##", ".##.#"};
    // Ten lit rows and six padded dark ones make every column 0x03FF.
    QTest::newRow("A00 0xFF block fills all ten rows")
        << int(romA00) << 0xFF << true << QStringList(10, QStringLiteral("#####"));
    QTest::newRow("A02 0x1A right arrow")
        << int(romA02) << 0x1A << false
        << QStringList{".....", ".....", "..#..", "...#.", "#####", "...#.", "..#.."};
    QTest::newRow("A02 0x41 A, one row lower than A00's")
        << int(romA02) << 0x41 << false
        << QStringList{".....", "..#..", ".#.#.", "#...#", "#...#", "#####", "#...#", "#...#"};
    QTest::newRow("A02 0xC0 A grave")
        << int(romA02) << 0xC0 << false
        << QStringList{".#...", "..#..", "..#..", ".#.#.", "#...#", "#####", "#...#", "#...#"};
    QTest::newRow("A02 0xC9 E acute")
        << int(romA02) << 0xC9 << false
        << QStringList{"...#.", "..#..", ".....", "#####", "#....", "####.", "#....", "#####"};
    QTest::newRow("A02 0xD1 N tilde")
        << int(romA02) << 0xD1 << false
        << QStringList{".##.#", "#..#.", ".....", "#...#", "##..#", "#.#.#", "#..##", "#...#"};
    QTest::newRow("A02 0xD8 O stroke")
        << int(romA02) << 0xD8 << false
        << QStringList{".....", ".###.", "..#..", ".###.", "#.#.#", ".###.", "..#..", ".###."};
    QTest::newRow("A02 0xDF sharp s")
        << int(romA02) << 0xDF << false
        << QStringList{".....", "..##.", ".#..#", ".#..#", ".###.", ".#..#", ".#..#", "#.##."};
    QTest::newRow("WS0010 FT00 0xE7 g, its descender in rows 8 and 9")
        << int(romWs0010Ft00) << 0xE7 << true
        << QStringList{".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#",
                       "....#", ".###."};
    QTest::newRow("WS0010 FT11 0x41 A, pointed, in A00's rows")
        << int(romWs0010Ft11) << 0x41 << false
        << QStringList{"..#..", ".#.#.", "#...#", "#...#", "#####", "#...#", "#...#"};
    QTest::newRow("WS0010 FT10 0xA0 Cyrillic Be")
        << int(romWs0010Ft10) << 0xA0 << false
        << QStringList{"#####", "#...#", "#....", "####.", "#...#", "#...#", "####."};
    // 99 stands for a value outside the known ROMs; the int column lets it through to the cast in
    // glyph(). Both the dots and the tall flag have to come out as for A00's 0xE7 above.
    QTest::newRow("an unknown ROM reads as A00")
        << 99 << 0xE7 << true
        << QStringList{".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#",
                       "....#", ".###."};
}

void tst_HD44780Rom::glyph()
{
    QFETCH(int, rom);
    QFETCH(int, code);
    QFETCH(bool, tall);
    QFETCH(QStringList, rows);

    // Comparing lists of text rows makes a failure name the first row that differs and show its
    // dots.
    QCOMPARE(picture(HD44780RomImages(THD44780Rom(rom))[code]), padded(rows));
    QCOMPARE(HD44780RomIsTall(THD44780Rom(rom), quint8(code)), tall);
}

// Each list must be in ascending order, because blankCodes() collects codes from 0 to 255 and
// compares the lists element by element.
void tst_HD44780Rom::blankCodes_data()
{
    QTest::addColumn<int>("rom");
    QTest::addColumn<QList<int>>("blank");

    // CGRAM codes first, then the spaces and whatever the datasheet leaves empty.
    QList<int> a00;
    for (int code = 0x00; code <= 0x20; ++code)
        a00 << code;
    for (int code = 0x80; code <= 0xA0; ++code)
        a00 << code;
    a00 << 0xFE;
    QList<int> a02;
    for (int code = 0x00; code <= 0x0F; ++code)
        a02 << code;
    // 0x10 to 0x1F stay out of this list because A02 has glyphs there, such as the arrow at 0x1A.
    a02 << 0x20;

    QTest::newRow("A00") << int(romA00) << a00;
    QTest::newRow("A02") << int(romA02) << a02;
    // The WS0010's tables: FT00 keeps A00's empty 0xFE, FT01 has nothing at 0x10-0x1F.
    QTest::newRow("WS0010 FT00") << int(romWs0010Ft00) << a02 + QList<int>{0xA0, 0xFE};
    QList<int> ft01;
    for (int code = 0x00; code <= 0x20; ++code)
        ft01 << code;
    QTest::newRow("WS0010 FT01") << int(romWs0010Ft01) << ft01;
    QTest::newRow("WS0010 FT10") << int(romWs0010Ft10) << a02;
    QTest::newRow("WS0010 FT11") << int(romWs0010Ft11) << a02;
}

void tst_HD44780Rom::blankCodes()
{
    QFETCH(int, rom);
    QFETCH(QList<int>, blank);

    const std::array<TTallGlyphImage, 256> &images = HD44780RomImages(THD44780Rom(rom));
    QList<int> actual;
    // Every code is looked at, so the test fails both when a listed code has dots and when an
    // unlisted one is empty.
    for (int code = 0; code < 256; ++code) {
        if (images[code] == TTallGlyphImage{})
            actual << code;
    }
    QCOMPARE(actual, blank);
}

void tst_HD44780Rom::builtInSetMatchesA00()
{
    // The built-in set comes from a compatible controller whose font departs from the Hitachi
    // datasheet in these glyphs; everywhere else the two agree dot for dot.
    const QList<int> departures{0x21, 0x33, 0x35, 0x37, 0x47, 0x5B, 0x5E, 0x6D,
                                0x74, 0x77, 0xA2, 0xA3, 0xA6, 0xAA, 0xB3, 0xB8,
                                0xBB, 0xC0, 0xC9, 0xD4, 0xD9, 0xDC, 0xDE};
    const std::array<TTallGlyphImage, 256> &a00 = HD44780RomImages(romA00);
    int compared = 0;
    for (const auto &[code, columns] : builtInPatterns()) {
        // Keeps 0x21 to 0x7F and 0xA1 to 0xDF, the ranges the two sets share; 0x20, 0x80 and 0xE0,
        // for instance, are skipped.
        if (code < 0x21 || (code > 0x7F && code < 0xA1) || code > 0xDF)
            continue;
        ++compared;
        // The built-in pattern is converted to the ROM's tall format first, so that the two can be
        // compared whole.
        const bool same = a00[code] == TallGlyphImage(columns);
        // Passes when exactly one of the two holds: the glyphs match, or the code is listed. 0x41
        // must match and 0x21 must differ, so a listed glyph that starts to match fails too and
        // the list cannot go stale.
        QVERIFY2(same != departures.contains(code),
                 qPrintable(QString::asprintf("code 0x%02X", code)));
    }
    // 95 codes from 0x21 to 0x7F and 63 from 0xA1 to 0xDF. Without this count, an empty or
    // shortened built-in set would pass the loop unnoticed.
    QCOMPARE(compared, 95 + 63);
}

// Two regional ROMs are fonts the WS0010 has as well: from the space on, the same dots in the
// same rows, code for code, so that what luma draws for the WS0010 lines up on them too.
void tst_HD44780Rom::fontsTheWs0010AlsoHas_data()
{
    QTest::addColumn<int>("rom");
    QTest::addColumn<int>("font");

    QTest::newRow("ST7066U-0B is FT11") << int(romSt7066u0b) << int(romWs0010Ft11);
    QTest::newRow("Winstar Cyrillic is FT10") << int(romWinstarCyrillic) << int(romWs0010Ft10);
}

void tst_HD44780Rom::fontsTheWs0010AlsoHas()
{
    QFETCH(int, rom);
    QFETCH(int, font);

    const std::array<TTallGlyphImage, 256> &images = HD44780RomImages(THD44780Rom(rom));
    const std::array<TTallGlyphImage, 256> &table = HD44780RomImages(THD44780Rom(font));
    // Codes below 0x20 are left out, so the fonts may differ there. The first mismatch ends the
    // current data row and reports its code.
    for (int code = 0x20; code < 256; ++code)
        QVERIFY2(images[code] == table[code], qPrintable(QString::asprintf("code 0x%02X", code)));
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_HD44780Rom)
#include "tst_hd44780rom.moc"
