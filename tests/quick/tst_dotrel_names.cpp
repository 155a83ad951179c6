// SPDX-License-Identifier: MIT
// The catalogue of names against the enumerations that spell them as keys (the widget's and the
// QML item's), the lookups that the command line and QML rely on, each character set's glyphs and
// map, and the one conversion between TColor and QColor.
#include "uDotrel.h"
#include "uDotrelCharMap.h"
#include "uDotrelGlyphs.h"
#include "uDotrelNames.h"

#include <QtCore/QMetaEnum>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtTest/QtTest>

#include <memory>

using namespace uDotrel;

// QTest columns and QFETCH carry values as QVariant, which needs the type declared. The macro has
// to stand outside any namespace and ahead of the first use, hence the full name.
Q_DECLARE_METATYPE(uDotrel::TNameKind)

namespace {

// A key spells a name in CamelCase after its lower-case prefix (lcdc, lcdu): letters compared
// case-blind, the name's hyphens left out, so that SharpPCE500 is "sharp-pc-e500".
bool keySpells(const char *key, const QString &name)
{
    // For "lcdcWhiteOnBlue" the loop counts the four letters of "lcdc" and leaves "WhiteOnBlue",
    // which equals "white-on-blue" without its hyphens. A key that starts with a capital loses
    // nothing. A null key, which valueToKey() returns for a value that has none, becomes an empty
    // word and spells no name.
    QString word = QString::fromLatin1(key);
    qsizetype prefix = 0;
    while (prefix < word.size() && word.at(prefix).isLower())
        ++prefix;
    word.remove(0, prefix);
    // The check for an empty word keeps a key made of lower-case letters alone from matching an
    // empty name.
    return !word.isEmpty()
        && word.compare(QString(name).remove(QLatin1Char('-')), Qt::CaseInsensitive) == 0;
}

// Reads an enumeration from the meta-object of a live DotMatrixDisplay, so it sees what QML sees.
// The item is made on the first call and kept for the rest of the run. The result is invalid when
// the item could not be made or has no enumeration of that name; callers must check.
QMetaEnum qmlEnum(const char *name)
{
    static const std::unique_ptr<QObject> display = [] {
        // The engine is static as well because the item needs it as long as it lives. It is
        // complete before display is, so at exit it is destroyed after it.
        static QQmlEngine engine;
        engine.addImportPath(QStringLiteral(DOTREL_QML_DIR));
        QQmlComponent component(&engine);
        component.setData("import Dotrel\nDotMatrixDisplay {}", QUrl());
        std::unique_ptr<QObject> object(component.create());
        // The caller only gets an invalid enumeration, so the reason has to go to the log here.
        if (!object)
            qWarning() << component.errorString();
        return object;
    }();
    if (!display)
        return QMetaEnum();
    const QMetaObject *meta = display->metaObject();
    return meta->enumerator(meta->indexOfEnumerator(name));
}

} // namespace

// The catalogue is checked from several sides: against the enumerations, by looking names up and
// back, and against the glyphs, maps and ROMs that the names lead to. Most tests carry enumeration
// values as int, with -1 for none.
class tst_DotrelNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void enumerationsAgree_data();
    void enumerationsAgree();
    void lookup_data();
    void lookup();
    void captions();
    void characterSets_data();
    void characterSets();
    void romNames_data();
    void romNames();
    void colourConversion();
};

void tst_DotrelNames::enumerationsAgree_data()
{
    QTest::addColumn<TNameKind>("kind");
    QTest::addColumn<QByteArray>("qmlName");
    QTest::addColumn<QMetaEnum>("widget"); // invalid where the widget has none

    QTest::newRow("colour schemes") << TNameKind::ColorScheme << QByteArray("ColorScheme")
                                    << QMetaEnum::fromType<TLCDColor>();
    QTest::newRow("cursor shapes") << TNameKind::CursorShape << QByteArray("CursorShape")
                                   << QMetaEnum::fromType<TLCDCursorType>();
    // No widget enumeration to compare with, so only the QML half of the test runs for this row.
    QTest::newRow("character sets") << TNameKind::CharacterSet << QByteArray("CharacterSet")
                                    << QMetaEnum();
}

void tst_DotrelNames::enumerationsAgree()
{
    QFETCH(TNameKind, kind);
    QFETCH(QByteArray, qmlName);
    QFETCH(QMetaEnum, widget);

    const QMetaEnum qml = qmlEnum(qmlName.constData());
    QVERIFY2(qml.isValid(), qmlName.constData());
    const QList<TNameEntry> &entries = NameEntries(kind);
    // With equal counts, the loop over the entries leaves no key unchecked. A key added on one
    // side only fails here.
    QCOMPARE(qml.keyCount(), entries.size());
    if (widget.isValid())
        QCOMPARE(widget.keyCount(), entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString name = QString::fromLatin1(entries.at(i).name);
        // An entry's value is its place in the list, so the values run from 0 without gaps. The
        // valueToKey() calls below rely on that.
        QCOMPARE(entries.at(i).value, int(i));
        QVERIFY2(keySpells(qml.valueToKey(int(i)), name),
                 qPrintable(QStringLiteral("QML %1 is not \"%2\"").arg(qml.valueToKey(int(i)), name)));
        if (widget.isValid())
            QVERIFY2(keySpells(widget.valueToKey(int(i)), name),
                     qPrintable(QStringLiteral("%1 is not \"%2\"").arg(widget.valueToKey(int(i)), name)));
    }
}

void tst_DotrelNames::lookup_data()
{
    QTest::addColumn<TNameKind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value"); // -1: unknown

    QTest::newRow("a scheme") << TNameKind::ColorScheme << "white-on-blue" << int(lcdcWhiteOnBlue);
    QTest::newRow("in capitals") << TNameKind::ColorScheme << "Black-On-White" << int(lcdcBlackOnWhite);
    // Case is ignored but the hyphens are not, so a key's spelling finds nothing.
    QTest::newRow("a key is no name") << TNameKind::ColorScheme << "WhiteOnBlue" << -1;
    QTest::newRow("the last shape") << TNameKind::CursorShape << "insert" << int(lcduInsert);
    // Each kind has names of its own; "insert" is found only among the cursor shapes.
    QTest::newRow("a shape is no scheme") << TNameKind::ColorScheme << "insert" << -1;
    QTest::newRow("the old built-in name") << TNameKind::CharacterSet << "builtin" << int(csSC1602B);
    QTest::newRow("the SHARP set") << TNameKind::CharacterSet << "sharp-pc-e500" << int(csSharpPCE500);
    QTest::newRow("a ROM") << TNameKind::CharacterSet << "A02" << int(csA02);
    QTest::newRow("a caption is no name") << TNameKind::CharacterSet << "SHARP PC-E500" << -1;
    QTest::newRow("empty") << TNameKind::CursorShape << "" << -1;
}

void tst_DotrelNames::lookup()
{
    QFETCH(TNameKind, kind);
    QFETCH(QString, text);
    QFETCH(int, value);

    // The optional is flattened to -1 for unknown. No real value is hidden by that, as
    // enumerationsAgree() holds them to 0 and up.
    QCOMPARE(ValueOfName(kind, text).value_or(-1), value);
    // NameOf() may spell the name otherwise than the text did, as for "Black-On-White", so the way
    // back is compared by value and not by string.
    if (value >= 0)
        QCOMPARE(ValueOfName(kind, NameOf(kind, value)).value_or(-1), value);
}

void tst_DotrelNames::captions()
{
    // The demo's font list has always shown these.
    QCOMPARE(CaptionOf(TNameKind::CharacterSet, csSC1602B), QStringLiteral("SC1602B"));
    QCOMPARE(CaptionOf(TNameKind::CharacterSet, csSharpPCE500), QStringLiteral("SHARP PC-E500"));
    // The caption must be the very name that the character map gives itself, so the two cannot
    // drift apart.
    QCOMPARE(CaptionOf(TNameKind::CharacterSet, csA00), TCharacterMap::HD44780A00().Name());
    QCOMPARE(CaptionOf(TNameKind::CursorShape, lcduFullMark), QStringLiteral("full-mark"));
    // Five shapes take the values 0 to 4, so 5 is the first one past the end. Out of range on
    // either side gives an empty string.
    QCOMPARE(CaptionOf(TNameKind::CursorShape, 5), QString());
    QCOMPARE(NameOf(TNameKind::ColorScheme, -1), QString());
    QCOMPARE(NameChoices(TNameKind::CursorShape),
             QStringLiteral("underline, double-underline, full-mark, full-space, insert"));
}

void tst_DotrelNames::characterSets_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("glyph"); // ten hex digits, 5 x 8 rows
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("codes");

    // 0x5C shows a yen sign in this set, so the yen sign encodes to it, and the backslash, having
    // no code, becomes a question mark.
    QTest::newRow("SC1602B: an arrow at 0x7E, a yen sign")
        << int(csSC1602B) << 0x7E << "08082A1C08" << QStringLiteral("¥\\") << QByteArray("\x5C?");
    QTest::newRow("SHARP PC-E500: a wave at 0x7E, the built-in map")
        << int(csSharpPCE500) << 0x7E << "0201020402" << QStringLiteral("¥\\") << QByteArray("\x5C?");
    QTest::newRow("A00: its own map")
        << int(csA00) << 0x41 << "7E1111117E" << QStringLiteral("äµ") << QByteArray("\xE1\xE4");
    // This set has a backslash at 0x5C, where the first two rows have the yen sign, so the same
    // code must not be mapped alike for every set.
    QTest::newRow("A02: a backslash, one row lower")
        << int(csA02) << 0x5C << "0408102040" << QStringLiteral("\\é") << QByteArray("\x5C\xE9");
}

void tst_DotrelNames::characterSets()
{
    QFETCH(int, set);
    QFETCH(int, code);
    QFETCH(QString, glyph);
    QFETCH(QString, text);
    QFETCH(QByteArray, codes);

    const std::array<TTallGlyphImage, 256> &images = CharacterSetImages(TCharacterSet(set));
    // The set holds tall images, while the table gives eight rows, so the image is shortened
    // before the two are compared.
    QCOMPARE(ShortGlyphImage(images[size_t(code)]), GlyphImageFromHex(glyph.toLatin1().constData()));
    QCOMPARE(images[0x08], TTallGlyphImage{}); // a user glyph's code
    QCOMPARE(CharacterSetMap(TCharacterSet(set)).Encode(text), codes);
}

// A ROM's name, as --rom and recordings spell it, is its character set's name.
void tst_DotrelNames::romNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rom"); // -1: no ROM
    QTest::addColumn<QString>("name");
    // The set is filled in even where there is no ROM, as for sc1602b: the test then checks that
    // the set names no ROM. With -1 that check is left out.
    QTest::addColumn<int>("set");

    // Looked up without regard to case, but RomName() must give back "A00".
    QTest::newRow("A00 in the datasheet's capitals") << "a00" << int(romA00) << "A00" << int(csA00);
    QTest::newRow("A02") << "A02" << int(romA02) << "A02" << int(csA02);
    QTest::newRow("ks0073") << "KS0073" << int(romKs0073) << "ks0073" << int(csKs0073);
    QTest::newRow("sed1278f-0b") << "sed1278f-0b" << int(romSed1278f0b) << "sed1278f-0b" << int(csSed1278f0b);
    QTest::newRow("st7066u-0b") << "st7066u-0b" << int(romSt7066u0b) << "st7066u-0b" << int(csSt7066u0b);
    QTest::newRow("winstar-cyrillic") << "winstar-cyrillic" << int(romWinstarCyrillic) << "winstar-cyrillic"
                                      << int(csWinstarCyrillic);
    QTest::newRow("ws0010-ft00") << "ws0010-ft00" << int(romWs0010Ft00) << "ws0010-ft00" << int(csWs0010Ft00);
    QTest::newRow("ws0010-ft01") << "ws0010-ft01" << int(romWs0010Ft01) << "ws0010-ft01" << int(csWs0010Ft01);
    QTest::newRow("ws0010-ft10") << "ws0010-ft10" << int(romWs0010Ft10) << "ws0010-ft10" << int(csWs0010Ft10);
    QTest::newRow("ws0010-ft11") << "WS0010-FT11" << int(romWs0010Ft11) << "ws0010-ft11" << int(csWs0010Ft11);
    QTest::newRow("a set of no controller") << "sc1602b" << -1 << QString() << int(csSC1602B);
    QTest::newRow("the SHARP set") << "sharp-pc-e500" << -1 << QString() << int(csSharpPCE500);
    // The start of several names is not a name itself.
    QTest::newRow("unknown") << "ws0010" << -1 << QString() << -1;
}

void tst_DotrelNames::romNames()
{
    QFETCH(QString, text);
    QFETCH(int, rom);
    QFETCH(QString, name);
    QFETCH(int, set);

    const std::optional<THD44780Rom> found = RomOfName(text);
    QCOMPARE(found ? int(*found) : -1, rom);
    // The way back from the set: it must lead to the same ROM, or to none for a set that belongs
    // to no controller.
    if (set >= 0)
        QCOMPARE(CharacterSetRom(TCharacterSet(set)) ? int(*CharacterSetRom(TCharacterSet(set))) : -1, rom);
    // Everything below casts rom to the enumeration, which -1 must not reach.
    if (rom < 0)
        return;
    QCOMPARE(RomName(THD44780Rom(rom)), name);
    QCOMPARE(int(RomCharacterSet(THD44780Rom(rom))), set);
    // All 256 images are compared, so choosing a set by name and choosing its ROM show the same
    // glyphs.
    QCOMPARE(CharacterSetImages(TCharacterSet(set)), HD44780RomImages(THD44780Rom(rom)));
    QCOMPARE(CharacterSetMap(TCharacterSet(set)), TCharacterMap::OfRom(THD44780Rom(rom)));
    QVERIFY(RomNameChoices().contains(name));
}

void tst_DotrelNames::colourConversion()
{
    // A TColor holds red in its lowest byte, so 12 34 56 becomes 0x563412. The alpha of 0x78 is
    // dropped, and the way back gives an opaque colour: a translucent one does not survive the
    // round trip.
    const QColor colour(0x12, 0x34, 0x56, 0x78);
    QCOMPARE(QColorToTColor(colour), TColor(0x563412));
    QCOMPARE(TColorToQColor(0x563412), QColor(0x12, 0x34, 0x56));
    QCOMPARE(TColorToQColor(0xFF563412).alpha(), 255); // the top byte is no alpha
}

// The QML engine that qmlEnum() makes needs an application object, so the main without one would
// not do here.
QTEST_MAIN(tst_DotrelNames)
#include "tst_dotrel_names.moc"
