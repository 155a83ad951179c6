// SPDX-License-Identifier: MIT
// dotrel-avr's firmware loader on files made here, good and bad: each bad one refused with its
// reason, nothing read outside the file or placed beyond an AVR's memories.

#include "firmware.h"

#include <QtTest/QtTest>

using namespace DotrelAvr;

namespace {

// Feeds parseFirmware small Intel HEX and ELF files built in memory, and checks either the flash
// and EEPROM bytes it returns or the text of its refusal. The ELF builder lets a row claim a
// segment size or header count that disagrees with the bytes present, which is how the
// out-of-range cases are made. An empty refusal in a row means that the file must load.
struct Segment
{
    quint32 paddr;
    QByteArray data;
    quint32 claimedSize = 0; // 0: the data's own
};

// Least significant byte first, as the ELF header below declares: 83 in two bytes is stored as 53
// 00 in hexadecimal. The range written must already exist in the array.
void put(QByteArray &bytes, qsizetype at, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char(value >> (8 * i));
}

// An ELF32 little-endian file with its program headers right after the header.
QByteArray elf(quint16 machine, const QList<Segment> &segments, quint16 claimedHeaders = 0)
{
    // 52 bytes of file header and 32 for each program header, so with two segments the data starts
    // at 116. Fields not set below stay zero.
    QByteArray bytes(52 + 32 * segments.size(), '\0');
    bytes.replace(0, 4, "\x7f" "ELF");
    bytes[4] = 1; // 32-bit
    bytes[5] = 1; // little-endian
    bytes[6] = 1;
    put(bytes, 18, machine, 2);
    put(bytes, 28, 52, 4);
    put(bytes, 42, 32, 2);
    // A claimed count of 1000 needs 32000 bytes of headers from offset 52, while the file with one
    // two-byte segment has 86.
    put(bytes, 44, claimedHeaders ? claimedHeaders : quint16(segments.size()), 2);
    for (int i = 0; i < segments.size(); ++i) {
        const qsizetype at = 52 + 32 * i;
        const Segment &segment = segments.at(i);
        put(bytes, at, 1, 4); // PT_LOAD
        // Read before the segment's data is appended, so the present end of the file is the offset
        // where that data will lie.
        put(bytes, at + 4, quint32(bytes.size()), 4);
        put(bytes, at + 12, segment.paddr, 4);
        put(bytes, at + 16, segment.claimedSize ? segment.claimedSize : quint32(segment.data.size()), 4);
        bytes += segment.data;
    }
    return bytes;
}

} // namespace

class TestAvrLoader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("refusal"); // empty: loaded
        QTest::addColumn<QByteArray>("flash");
        QTest::addColumn<QByteArray>("eeprom");
        const QByteArray eof = ":00000001FF\n";
        // A record's bytes add up to zero modulo 256: 04+01+02+03+04 is 0E, which F2 completes.
        QTest::newRow("hex") << QByteArray(":0400000001020304F2\n" + eof) << QString()
                             << QByteArray("\x01\x02\x03\x04") << QByteArray();
        // Data starts at address 2, and the two bytes skipped read as FF, like erased flash.
        QTest::newRow("hex with a gap") << QByteArray(":0100020055A8\n" + eof) << QString()
                                        << QByteArray("\xff\xff\x55") << QByteArray();
        QTest::newRow("hex bad checksum") << QByteArray(":0400000001020304F3\n" + eof)
                                          << QStringLiteral("line 1: bad checksum") << QByteArray() << QByteArray();
        // Claims five data bytes and holds four. The checksum is right for the bytes present, so
        // only the length is wrong.
        QTest::newRow("hex short record") << QByteArray(":0500000001020304F1\n" + eof)
                                          << QStringLiteral("length does not match") << QByteArray() << QByteArray();
        QTest::newRow("hex no end") << QByteArray(":0400000001020304F2\n")
                                    << QStringLiteral("no end-of-file record") << QByteArray() << QByteArray();
        // The first record sets the upper address half to 4, which puts the next byte at 0x40000,
        // the first past 256 KiB.
        QTest::newRow("hex beyond flash") << QByteArray(":020000040004F6\n:0100000000FF\n" + eof)
                                          << QStringLiteral("line 2: data beyond 256 KiB") << QByteArray() << QByteArray();
        QTest::newRow("hex not hex") << QByteArray(":04000000010203G4F2\n" + eof)
                                     << QStringLiteral("not a hexadecimal digit") << QByteArray() << QByteArray();
        // The AVR toolchain gives EEPROM contents addresses from 0x810000, so the second segment
        // must end up at the start of the EEPROM image.
        QTest::newRow("elf flash and eeprom")
            << elf(83, {{0, "\x0c\x94"}, {0x810000, "\x2a"}}) << QString()
            << QByteArray("\x0c\x94") << QByteArray("\x2a");
        QTest::newRow("elf truncated header") << QByteArray("\x7f" "ELF\x01\x01", 6)
                                              << QStringLiteral("not a 32-bit") << QByteArray() << QByteArray();
        QTest::newRow("elf other machine") << elf(3, {{0, "ab"}}) << QStringLiteral("e_machine 3")
                                           << QByteArray() << QByteArray();
        QTest::newRow("elf headers past the end") << elf(83, {{0, "ab"}}, 1000)
                                                  << QStringLiteral("program headers outside the file")
                                                  << QByteArray() << QByteArray();
        // Two bytes of data with a claimed size of 0x7fffffff.
        QTest::newRow("elf segment past the end") << elf(83, {{0, "ab", 0x7fffffff}})
                                                  << QStringLiteral("segment 0 runs past the end")
                                                  << QByteArray() << QByteArray();
        // Just under 0x800000, where the toolchain's addresses for data memory begin, so it still
        // counts as flash.
        QTest::newRow("elf beyond flash") << elf(83, {{0x7ffff0, "ab"}})
                                          << QStringLiteral("flash segment 0 beyond 256 KiB")
                                          << QByteArray() << QByteArray();
        QTest::newRow("elf only sram") << elf(83, {{0x800100, "ab"}})
                                       << QStringLiteral("nothing to load into flash")
                                       << QByteArray() << QByteArray();
        QTest::newRow("neither") << QByteArray("#!/bin/sh\n")
                                 << QStringLiteral("neither an ELF file nor Intel HEX")
                                 << QByteArray() << QByteArray();
    }

    void parse()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, refusal);
        QFETCH(QByteArray, flash);
        QFETCH(QByteArray, eeprom);
        QString error;
        const std::optional<FirmwareImage> image = parseFirmware(file, &error);
        if (!refusal.isEmpty()) {
            QVERIFY(!image);
            QVERIFY2(error.contains(refusal), qPrintable(error));
            // The reason has to stay on one line, whatever the file held.
            QVERIFY(!error.contains(QLatin1Char('\n')));
            return;
        }
        QVERIFY2(image, qPrintable(error));
        QCOMPARE(image->flash, flash);
        QCOMPARE(image->eeprom, eeprom);
    }
};

QTEST_GUILESS_MAIN(TestAvrLoader)
#include "tst_avr_loader.moc"
