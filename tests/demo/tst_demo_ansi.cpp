// SPDX-License-Identifier: MIT
// Conversion of memo text to "the system's ANSI code page": the code page follows
// the locale's language as on Windows, iconv converts, and what the page cannot hold becomes '?'.

#include "uAnsiCodePage.h"

#include <QtTest/QtTest>

using namespace uAnsiCodePage;

// Qt Test calls the slots in declared order and feeds each row of a _data slot to the slot of the
// same name. The conversion slots pass the code page explicitly instead of taking it from the
// environment.
class tst_DemoAnsi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void codePageForLocale_data();
    void codePageForLocale();
    void systemLocaleName();
    void halfWidthKatakanaIn932();
    void conversions_data();
    void conversions();
    void unknownCodePageFallsBackTo1252();
    void longText();
};

// The rows pin down which parts of a locale name count. The encoding suffix does not: ja_JP.UTF-8
// and ja_JP.eucJP both give 932. The territory does for Chinese: zh_CN gives 936, zh_TW 950. Names
// without a language, such as C, POSIX or the empty string, give 1252.
void tst_DemoAnsi::codePageForLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("codePage");
    const auto row = [](const char *locale, int codePage) {
        QTest::newRow(locale) << QString::fromLatin1(locale) << codePage;
    };
    row("ja_JP.UTF-8", 932);
    row("ja_JP.eucJP", 932);
    row("ja", 932);
    row("zh_CN.UTF-8", 936);
    row("zh_SG.GBK", 936);
    row("zh_TW.UTF-8", 950);
    row("zh_HK.UTF-8", 950);
    row("zh_Hant_TW", 950);
    row("ko_KR.UTF-8", 949);
    row("cs_CZ.UTF-8", 1250);
    row("pl_PL.UTF-8", 1250);
    row("hu_HU.UTF-8", 1250);
    row("hr_HR.UTF-8", 1250);
    // The modifier decides here: Serbian in Latin script takes 1250, while sr_RS.UTF-8 below takes
    // 1251.
    row("sr_RS@latin", 1250);
    row("ru_RU.UTF-8", 1251);
    row("uk_UA.UTF-8", 1251);
    row("bg_BG.UTF-8", 1251);
    row("sr_RS.UTF-8", 1251);
    row("el_GR.UTF-8", 1253);
    row("tr_TR.UTF-8", 1254);
    row("az_AZ.UTF-8", 1254);
    row("he_IL.UTF-8", 1255);
    row("ar_EG.UTF-8", 1256);
    row("fa_IR.UTF-8", 1256);
    row("lt_LT.UTF-8", 1257);
    row("lv_LV.UTF-8", 1257);
    row("et_EE.UTF-8", 1257);
    row("vi_VN.UTF-8", 1258);
    row("th_TH.UTF-8", 874);
    row("en_US.UTF-8", 1252);
    row("de_DE.UTF-8", 1252);
    row("fr_FR@euro", 1252);
    row("C", 1252);
    row("C.UTF-8", 1252);
    row("POSIX", 1252);
    row("", 1252);
}

void tst_DemoAnsi::codePageForLocale()
{
    QFETCH(QString, locale);
    QFETCH(int, codePage);
    QCOMPARE(CodePageForLocale(locale), codePage);
}

// Checks precedence by adding variables from the weakest up: LANG alone gives 932, LC_CTYPE over
// it 1251, LC_ALL over both 1253. SystemCodePage must read the environment on each call; a cached
// first answer would fail the second comparison.
void tst_DemoAnsi::systemLocaleName()
{
    const QByteArray all = qgetenv("LC_ALL");
    const QByteArray ctype = qgetenv("LC_CTYPE");
    const QByteArray lang = qgetenv("LANG");

    // Set but empty, which must count the same as unset, or LANG would not be reached.
    qputenv("LC_ALL", "");
    qputenv("LC_CTYPE", "");
    qputenv("LANG", "ja_JP.UTF-8");
    QCOMPARE(SystemLocaleName(), QStringLiteral("ja_JP.UTF-8"));
    QCOMPARE(SystemCodePage(), 932);
    qputenv("LC_CTYPE", "ru_RU.UTF-8");
    QCOMPARE(SystemCodePage(), 1251);
    qputenv("LC_ALL", "el_GR.UTF-8");
    QCOMPARE(SystemCodePage(), 1253);
    qunsetenv("LC_ALL");
    qunsetenv("LC_CTYPE");
    qunsetenv("LANG");
    QCOMPARE(SystemLocaleName(), QStringLiteral("C"));
    QCOMPARE(SystemCodePage(), 1252);

    // qgetenv returns a null array for an unset variable and an empty one for a variable set to
    // nothing, so isNull rather than isEmpty brings back the exact earlier state.
    const auto restore = [](const char *name, const QByteArray &value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("LC_ALL", all);
    restore("LC_CTYPE", ctype);
    restore("LANG", lang);
}

void tst_DemoAnsi::halfWidthKatakanaIn932()
{
    // U+FF61 ... U+FF9F, the half-width katakana and their punctuation, are 0xA1 ... 0xDF.
    QString text;
    QByteArray expected;
    for (char16_t c = 0xFF61; c <= 0xFF9F; ++c) {
        text.append(QChar(c));
        // For example, U+FF71 lies 0x10 past the start and gives 0xB1.
        expected.append(char(0xA1 + (c - 0xFF61)));
    }
    QCOMPARE(expected.size(), 63);
    QCOMPARE(UnicodeToAnsi(text, 932), expected);
    // In a page without them they are all '?'.
    QCOMPARE(UnicodeToAnsi(text, 1252), QByteArray(63, '?'));
}

void tst_DemoAnsi::conversions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("ascii") << QStringLiteral("AB\r\nCD ~") << 1252 << QByteArray("AB\r\nCD ~");
    QTest::newRow("latin-1 in 1252") << QString::fromUtf8("caf\u00E9 \u00A5") << 1252
                                     << QByteArray("caf\xE9 \xA5");
    QTest::newRow("euro in 1252") << QString::fromUtf8("\u20AC") << 1252 << QByteArray("\x80");
    QTest::newRow("kanji in 1252") << QString::fromUtf8("A\u5B57B") << 1252 << QByteArray("A?B");
    QTest::newRow("kanji in 932") << QString::fromUtf8("\u5B57") << 932 << QByteArray("\x8E\x9A");
    QTest::newRow("full-width katakana in 932") << QString::fromUtf8("\u30A2") << 932
                                                << QByteArray("\x83\x41");
    // Like Windows, 932 keeps the yen sign at 0x5C (where the SC1602B set has its yen glyph).
    QTest::newRow("yen in 932") << QString::fromUtf8("\u00A5") << 932 << QByteArray("\\");
    QTest::newRow("cyrillic in 1251") << QString::fromUtf8("\u0416") << 1251 << QByteArray("\xC6");
    QTest::newRow("cyrillic in 1252") << QString::fromUtf8("\u0416x") << 1252 << QByteArray("?x");
    QTest::newRow("greek in 1253") << QString::fromUtf8("\u03A9") << 1253 << QByteArray("\xD9");
    QTest::newRow("thai in 874") << QString::fromUtf8("\u0E01") << 874 << QByteArray("\xA1");
    QTest::newRow("polish in 1250") << QString::fromUtf8("\u0141") << 1250 << QByteArray("\xA3");
    QTest::newRow("hangul in 949") << QString::fromUtf8("\uAC00") << 949 << QByteArray("\xB0\xA1");
    QTest::newRow("simplified in 936") << QString::fromUtf8("\u4E2D") << 936 << QByteArray("\xD6\xD0");
    QTest::newRow("traditional in 950") << QString::fromUtf8("\u4E2D") << 950 << QByteArray("\xA4\xA4");
    // U+1F600 takes two UTF-16 units, yet the result has one '?': replacement goes by character,
    // not by unit.
    QTest::newRow("one ? per emoji") << QString::fromUtf8("a\U0001F600b") << 932 << QByteArray("a?b");
    QTest::newRow("lone surrogate") << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"))
                                    << 1252 << QByteArray("a?b");
    QTest::newRow("empty") << QString() << 932 << QByteArray();
    // The length is given explicitly, as a string literal would end at the NUL and compare as
    // empty.
    QTest::newRow("nul kept") << QString(QChar(0)) << 1252 << QByteArray(1, '\0');
}

void tst_DemoAnsi::conversions()
{
    QFETCH(QString, text);
    QFETCH(int, codePage);
    QFETCH(QByteArray, expected);
    QCOMPARE(UnicodeToAnsi(text, codePage), expected);
}

// The fallback shows in both bytes: U+00E9 becomes 0xE9, its place in 1252, and the kanji, which
// 1252 cannot hold, becomes '?'.
void tst_DemoAnsi::unknownCodePageFallsBackTo1252()
{
    QCOMPARE(UnicodeToAnsi(QString::fromUtf8("\u00E9\u5B57"), 99999), QByteArray("\xE9?"));
}

void tst_DemoAnsi::longText()
{
    // Every character two bytes wide, and every other one unmappable: the buffer grows as needed.
    QString text;
    QByteArray expected;
    // 10,000 UTF-16 units go in and 15,000 bytes come out, three for each pair, so an output
    // buffer sized by the input length would be too small.
    for (int i = 0; i < 5000; ++i) {
        text += QString::fromUtf8("\u5B57\u00E9");
        expected += QByteArray("\x8E\x9A?");
    }
    QCOMPARE(UnicodeToAnsi(text, 932), expected);
}

// Creates only a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(tst_DemoAnsi)
#include "tst_demo_ansi.moc"
