// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef AVRFIRMWARE_H
#define AVRFIRMWARE_H

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

namespace DotrelAvr {

// A program as it goes into the microcontroller: its flash from address 0 and its EEPROM.
struct FirmwareImage
{
    QByteArray flash;
    QByteArray eeprom;
};

// The largest flash and EEPROM of any AVR, and of a firmware file: nothing larger is read.
constexpr qsizetype MaxFlash = 256 * 1024;
constexpr qsizetype MaxEeprom = 64 * 1024;
constexpr qsizetype MaxFileSize = 16 * 1024 * 1024;

// The image in \a bytes, an AVR ELF file (its loadable segments) or Intel HEX (flash only);
// nothing, with one line in \a error, for anything else. Every offset and length is checked
// against the file and the limits above before it is used.
std::optional<FirmwareImage> parseFirmware(const QByteArray &bytes, QString *error);

// parseFirmware on the file at \a path, read up to MaxFileSize.
std::optional<FirmwareImage> readFirmware(const QString &path, QString *error);

} // namespace DotrelAvr

#endif // AVRFIRMWARE_H
