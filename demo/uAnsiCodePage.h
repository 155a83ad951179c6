// SPDX-License-Identifier: MIT
#ifndef UANSICODEPAGE_H
#define UANSICODEPAGE_H

#include <QtCore/QByteArray>
#include <QtCore/QString>

/*! Conversion of Unicode text to a byte string in "the system's ANSI code page", the way Windows
    does it: the code page follows the user's locale language, and a character that the code page
    cannot hold becomes '?'. The conversion itself is glibc's iconv. */
namespace uAnsiCodePage {

/*! The ANSI code page Windows uses for a POSIX locale name such as "ja_JP.UTF-8" or "sr_RS@latin":
    Japanese 932, Simplified Chinese 936, Korean 949, Traditional Chinese 950, Central European
    1250, Cyrillic 1251, Greek 1253, Turkish 1254, Hebrew 1255, Arabic 1256, Baltic 1257,
    Vietnamese 1258, Thai 874, everything else (including "C" and "POSIX") 1252. */
int CodePageForLocale(const QString &localeName);

/*! The user's character-handling locale: the first non-empty of LC_ALL, LC_CTYPE and LANG, or "C". */
QString SystemLocaleName();

/*! The ANSI code page of the user's locale, CodePageForLocale(SystemLocaleName()). */
int SystemCodePage();

/*! The iconv name of a Windows code page ("CP932", "CP1252", ...). */
QByteArray IconvName(int codePage);

/*! Converts \a text to code page \a codePage; every character that the code page cannot hold
    (or that iconv does not know) becomes one '?'. An unknown code page converts as 1252. */
QByteArray UnicodeToAnsi(const QString &text, int codePage);

/*! Converts \a text to the system's ANSI code page. */
QByteArray UnicodeToAnsi(const QString &text);

} // namespace uAnsiCodePage

#endif // UANSICODEPAGE_H
