// SPDX-License-Identifier: MIT
#include "uAnsiCodePage.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QtEndian>

#include <cerrno>
#include <cstdlib>
#include <iconv.h>

namespace uAnsiCodePage {

namespace {

constexpr int kDefaultCodePage = 1252;

// iconv conversion descriptor, closed on every path.
class TIconv
{
public:
    explicit TIconv(const QByteArray &to)
        : FHandle(iconv_open(to.constData(), "UTF-32LE"))
    {
    }
    ~TIconv()
    {
        if (valid())
            iconv_close(FHandle);
    }
    TIconv(const TIconv &) = delete;
    TIconv &operator=(const TIconv &) = delete;

    bool valid() const { return FHandle != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const { return FHandle; }

private:
    iconv_t FHandle;
};

// Splits "ll_TT.codeset@modifier" into language, territory and modifier, all lower case.
struct TLocaleParts
{
    QString language;
    QString territory;
    QString modifier;
};

TLocaleParts SplitLocaleName(const QString &name)
{
    TLocaleParts parts;
    QString rest = name.trimmed();
    const qsizetype at = rest.indexOf(u'@');
    if (at >= 0) {
        parts.modifier = rest.mid(at + 1).toLower();
        rest.truncate(at);
    }
    const qsizetype dot = rest.indexOf(u'.');
    if (dot >= 0)
        rest.truncate(dot);
    rest.replace(u'-', u'_'); // also accept BCP 47 style "zh-TW"
    const QStringList fields = rest.split(u'_');
    parts.language = fields.value(0).toLower();
    // "zh_Hant_TW" (script in the middle) and "zh_TW" both end with the territory.
    for (qsizetype i = 1; i < fields.size(); ++i) {
        const QString field = fields.at(i).toLower();
        if (field == u"hant" || field == u"hans" || field == u"latn" || field == u"cyrl")
            parts.modifier = field == u"latn" ? QStringLiteral("latin")
                           : field == u"cyrl" ? QStringLiteral("cyrillic")
                                              : field;
        else
            parts.territory = field;
    }
    return parts;
}

} // namespace

int CodePageForLocale(const QString &localeName)
{
    const TLocaleParts locale = SplitLocaleName(localeName);
    const QString &lang = locale.language;

    if (lang == u"ja")
        return 932;
    if (lang == u"ko")
        return 949;
    if (lang == u"zh") {
        static const QSet<QString> traditional{QStringLiteral("tw"), QStringLiteral("hk"),
                                               QStringLiteral("mo")};
        if (locale.modifier == u"hant" || traditional.contains(locale.territory))
            return 950;
        return 936;
    }
    if (lang == u"th")
        return 874;
    if (lang == u"vi")
        return 1258;
    if (lang == u"el")
        return 1253;
    if (lang == u"he" || lang == u"iw" || lang == u"yi")
        return 1255;

    // Languages whose Windows ANSI code page depends on the script: Serbian and Bosnian are
    // Cyrillic unless "@latin"; Azerbaijani and Uzbek are Latin (Turkish page) unless "@cyrillic".
    if (lang == u"sr")
        return locale.modifier == u"latin" ? 1250 : 1251;
    if (lang == u"bs")
        return locale.modifier == u"cyrillic" ? 1251 : 1250;
    if (lang == u"az" || lang == u"uz")
        return locale.modifier == u"cyrillic" ? 1251 : 1254;

    static const QSet<QString> centralEuropean{
        QStringLiteral("cs"), QStringLiteral("hr"), QStringLiteral("hu"), QStringLiteral("pl"),
        QStringLiteral("ro"), QStringLiteral("sk"), QStringLiteral("sl"), QStringLiteral("sq"),
        QStringLiteral("tk")};
    static const QSet<QString> cyrillic{
        QStringLiteral("ru"), QStringLiteral("uk"), QStringLiteral("be"), QStringLiteral("bg"),
        QStringLiteral("mk"), QStringLiteral("kk"), QStringLiteral("ky"), QStringLiteral("tt"),
        QStringLiteral("mn"), QStringLiteral("ba"), QStringLiteral("tg"), QStringLiteral("sah"),
        QStringLiteral("cv"), QStringLiteral("os")};
    static const QSet<QString> arabic{
        QStringLiteral("ar"), QStringLiteral("fa"), QStringLiteral("ur"), QStringLiteral("ps"),
        QStringLiteral("ug"), QStringLiteral("ckb"), QStringLiteral("sd"), QStringLiteral("prs")};
    static const QSet<QString> baltic{QStringLiteral("lt"), QStringLiteral("lv"),
                                      QStringLiteral("et")};
    if (centralEuropean.contains(lang))
        return 1250;
    if (cyrillic.contains(lang))
        return 1251;
    if (lang == u"tr")
        return 1254;
    if (arabic.contains(lang))
        return 1256;
    if (baltic.contains(lang))
        return 1257;
    return kDefaultCodePage;
}

QString SystemLocaleName()
{
    for (const char *variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *value = std::getenv(variable);
        if (value && *value)
            return QString::fromLocal8Bit(value);
    }
    return QStringLiteral("C");
}

int SystemCodePage()
{
    return CodePageForLocale(SystemLocaleName());
}

QByteArray IconvName(int codePage)
{
    return "CP" + QByteArray::number(codePage);
}

QByteArray UnicodeToAnsi(const QString &text, int codePage)
{
    TIconv converter(IconvName(codePage));
    if (!converter.valid())
        return codePage == kDefaultCodePage ? QByteArray(text.size(), '?')
                                            : UnicodeToAnsi(text, kDefaultCodePage);

    // One 32-bit unit per character; unpaired surrogates arrive as U+FFFD and so become '?'.
    const QList<uint> ucs4 = text.toUcs4();
    QByteArray input(ucs4.size() * 4, Qt::Uninitialized);
    for (qsizetype i = 0; i < ucs4.size(); ++i)
        qToLittleEndian<quint32>(ucs4.at(i), input.data() + 4 * i);

    // The widest code pages here take two bytes per character; CP1258 may decompose into two
    // characters of one byte each. Four per character is always enough, but grow if not.
    QByteArray output(ucs4.size() * 4 + 16, Qt::Uninitialized);
    char *in = input.data();
    size_t inLeft = size_t(input.size());
    char *out = output.data();
    size_t outLeft = size_t(output.size());

    const auto grow = [&] {
        const qsizetype used = out - output.data();
        output.resize(output.size() * 2);
        out = output.data() + used;
        outLeft = size_t(output.size() - used);
    };

    while (inLeft > 0) {
        if (iconv(converter.handle(), &in, &inLeft, &out, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG) {
            grow();
        } else {
            // EILSEQ: the code page cannot hold this character. (EINVAL cannot happen with
            // whole 32-bit units, but is treated the same way.) Write '?', skip the character.
            if (outLeft == 0)
                grow();
            *out++ = '?';
            --outLeft;
            in += 4;
            inLeft -= 4;
        }
    }
    // Flush what a stateful converter (CP1258 composes tone marks) still holds.
    while (iconv(converter.handle(), nullptr, nullptr, &out, &outLeft) == size_t(-1) && errno == E2BIG)
        grow();
    output.truncate(out - output.data());
    return output;
}

QByteArray UnicodeToAnsi(const QString &text)
{
    return UnicodeToAnsi(text, SystemCodePage());
}

} // namespace uAnsiCodePage
