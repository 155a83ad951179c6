// SPDX-License-Identifier: GPL-3.0-or-later
#include "firmware.h"

#include <QtCore/QFile>

namespace DotrelAvr {

namespace {

// Where avr-gcc's linker puts EEPROM contents and SRAM in its address space.
constexpr quint32 EepromOffset = 0x810000;
// Load addresses below this are flash. Those from here up to EepromOffset match neither branch in
// parseElf, which skips them without an error.
constexpr quint32 DataOffset = 0x800000;

// Builds a little-endian number of up to four bytes, highest byte first: the bytes 53 00 (hex)
// give 0x0053, or 83. It checks no bounds itself, so callers must first know that at + size lies
// inside the bytes.
quint32 le(const QByteArray &bytes, qsizetype at, int size)
{
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | uchar(bytes.at(at + i));
    return value;
}

// Copies \a data to \a at in \a image, growing it with erased (0xFF) bytes; false past \a limit.
bool place(QByteArray &image, quint64 at, const QByteArray &data, qsizetype limit)
{
    // Added in 64 bits, so that a large address cannot wrap around and pass the limit.
    if (at + quint64(data.size()) > quint64(limit))
        return false;
    const qsizetype end = qsizetype(at) + data.size();
    // The image only grows here. Four bytes in the image and two to place at 6 give an end of 8:
    // four 0xFF bytes are appended, then 6 and 7 are overwritten. Data that overlaps an earlier
    // piece replaces it.
    if (image.size() < end)
        image.append(end - image.size(), char(0xFF));
    std::copy(data.cbegin(), data.cend(), image.begin() + qsizetype(at));
    return true;
}

// Goes by the program headers, not the sections, and stops at the first one that fails a check.
// The caller has already matched the four magic bytes, so they are not looked at again.
std::optional<FirmwareImage> parseElf(const QByteArray &bytes, QString *error)
{
    const auto refuse = [error](const QString &why) {
        *error = QStringLiteral("not an AVR ELF file: %1").arg(why);
        return std::nullopt;
    };
    // ELF32, little-endian, version 1, EM_AVR.
    if (bytes.size() < 52 || bytes.at(4) != 1 || bytes.at(5) != 1)
        return refuse(QStringLiteral("not a 32-bit little-endian ELF header"));
    if (le(bytes, 18, 2) != 83)
        return refuse(QStringLiteral("made for another machine (e_machine %1)").arg(le(bytes, 18, 2)));
    const quint32 phoff = le(bytes, 28, 4);
    const quint32 phentsize = le(bytes, 42, 2);
    const quint32 phnum = le(bytes, 44, 2);
    if (phnum == 0)
        return refuse(QStringLiteral("no program headers"));
    // An ELF32 program header takes 32 bytes; longer entries are accepted and stepped over by
    // their stated size. Passing this check keeps each le() call in the loop inside the file.
    if (phentsize < 32 || quint64(phoff) + quint64(phentsize) * phnum > quint64(bytes.size()))
        return refuse(QStringLiteral("program headers outside the file"));
    FirmwareImage image;
    for (quint32 i = 0; i < phnum; ++i) {
        const qsizetype at = qsizetype(phoff + i * phentsize);
        const quint32 type = le(bytes, at, 4);
        const quint32 offset = le(bytes, at + 4, 4);
        // The physical address, not the virtual one at +8: initialised variables live in SRAM, but
        // their starting values are stored in flash.
        const quint32 paddr = le(bytes, at + 12, 4);
        const quint32 filesz = le(bytes, at + 16, 4);
        if (type != 1 || filesz == 0) // PT_LOAD with contents
            continue;
        // Widened before adding: 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and seem to fit.
        if (quint64(offset) + filesz > quint64(bytes.size()))
            return refuse(QStringLiteral("segment %1 runs past the end of the file").arg(i));
        const QByteArray data = bytes.mid(offset, filesz);
        if (paddr >= EepromOffset) {
            if (!place(image.eeprom, paddr - EepromOffset, data, MaxEeprom))
                return refuse(QStringLiteral("EEPROM segment %1 beyond 64 KiB").arg(i));
        } else if (paddr < DataOffset) {
            if (!place(image.flash, paddr, data, MaxFlash))
                return refuse(QStringLiteral("flash segment %1 beyond 256 KiB").arg(i));
        }
    }
    if (image.flash.isEmpty())
        return refuse(QStringLiteral("nothing to load into flash"));
    return image;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::optional<FirmwareImage> parseHex(const QByteArray &bytes, QString *error)
{
    FirmwareImage image;
    quint32 base = 0;
    bool ended = false;
    int lineNumber = 0;
    for (const QByteArray &rawLine : bytes.split('\n')) {
        ++lineNumber;
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        const auto refuse = [&](const char *why) {
            *error = QStringLiteral("Intel HEX line %1: %2").arg(lineNumber).arg(QLatin1String(why));
            return std::nullopt;
        };
        if (ended)
            return refuse("records after the end-of-file record");
        // The shortest record is the colon and five bytes, 11 characters. A colon plus digit pairs
        // is odd in length, so the loop below can read i + 1 without a check.
        if (line.at(0) != ':' || line.size() < 11 || line.size() % 2 == 0)
            return refuse("not a record (:LLAAAATT...CC)");
        QByteArray record;
        for (qsizetype i = 1; i < line.size(); i += 2) {
            const int high = hexDigit(line.at(i));
            const int low = hexDigit(line.at(i + 1));
            if (high < 0 || low < 0)
                return refuse("not a hexadecimal digit");
            record.append(char(high * 16 + low));
        }
        const int length = uchar(record.at(0));
        // Besides its data a record has five bytes: length, two of address, type and checksum.
        // ":0100000055AA" has six bytes for a length of 1.
        if (record.size() != length + 5)
            return refuse("its length does not match its byte count");
        // The sum wraps at 8 bits and includes the checksum: 01 + 55 + AA is 0x100, which leaves
        // 0.
        quint8 sum = 0;
        for (char c : record)
            sum += quint8(c);
        if (sum != 0)
            return refuse("bad checksum");
        const quint32 address = (uchar(record.at(1)) << 8) | uchar(record.at(2));
        const QByteArray data = record.mid(4, length);
        switch (record.at(3)) {
        case 0:
            if (!place(image.flash, quint64(base) + address, data, MaxFlash))
                return refuse("data beyond 256 KiB of flash");
            break;
        case 1:
            // Only noted, so that blank lines may still follow while a further record is refused.
            ended = true;
            break;
        case 2: // extended segment address
        case 4: // extended linear address
            if (length != 2)
                return refuse("an address record is two bytes");
            // The base stays in force until the next address record. Type 2 with 0x1000 and type 4
            // with 0x0001 both give 0x10000.
            base = ((uchar(data.at(0)) << 8) | uchar(data.at(1))) << (record.at(3) == 2 ? 4 : 16);
            break;
        case 3:
        case 5: // start addresses: an AVR starts at its reset vector
            break;
        default:
            return refuse("unknown record type");
        }
    }
    if (!ended) {
        *error = QStringLiteral("Intel HEX: no end-of-file record");
        return std::nullopt;
    }
    if (image.flash.isEmpty()) {
        *error = QStringLiteral("Intel HEX: no data");
        return std::nullopt;
    }
    return image;
}

} // namespace

std::optional<FirmwareImage> parseFirmware(const QByteArray &bytes, QString *error)
{
    // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
    // the \x escape.
    if (bytes.startsWith("\x7f" "ELF"))
        return parseElf(bytes, error);
    if (bytes.startsWith(':'))
        return parseHex(bytes, error);
    *error = QStringLiteral("neither an ELF file nor Intel HEX");
    return std::nullopt;
}

std::optional<FirmwareImage> readFirmware(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // One byte more than allowed is asked for, which is enough to tell a file that is too large.
    const QByteArray bytes = file.read(MaxFileSize + 1);
    if (bytes.size() > MaxFileSize) {
        *error = QStringLiteral("%1: larger than %2 MiB").arg(path).arg(MaxFileSize >> 20);
        return std::nullopt;
    }
    std::optional<FirmwareImage> image = parseFirmware(bytes, error);
    if (!image)
        *error = QStringLiteral("%1: %2").arg(path, *error);
    return image;
}

} // namespace DotrelAvr
