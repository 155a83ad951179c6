// SPDX-License-Identifier: MIT
// The one list of protocols. Adding one is a row here and a file of its own
// (docs/adding-a-protocol.md).
#include "protocols/registry.h"

#include "protocols/crystalfontz.h"
#include "protocols/crystalfontzpacket.h"
#include "protocols/ethlcd.h"
#include "protocols/hd44780serial.h"
#include "protocols/lcdterm.h"
#include "protocols/matrixorbital.h"
#include "uHD44780.h"
#ifdef DOTREL_LCD_TEST_PROTOCOL
#include "testprotocol.h"
#endif

namespace DotrelLcd {

namespace {

using Line = ProtocolInfo::Line;

bool always(int, int)
{
    return true;
}

// The CFA-633 and CFA-635 have the six keys; the CFA-631's four report other codes.
bool notOnCfa631(int columns, int rows)
{
    return !(columns == 20 && rows == 2);
}

AdapterBytes picAnLcd()
{
    // 0x11 escapes an instruction, 0x12 a character below 0x20; LCDd 0.5.9 sends the
    // controller's number (0 or 1) in place of 0x12, so every other control code escapes a
    // character too: none of them can be one unescaped.
    AdapterBytes bytes;
    bytes.instruction = 0x11;
    bytes.characterFirst = 0x00;
    bytes.characterLast = 0x1F;
    return bytes;
}

AdapterBytes vdrWakeup()
{
    // 0xC0-0xCF are the adapter's: 0xC0 an instruction, 0xC4-0xC7 a character for one of its
    // controllers, 0xC8 and 0xC9 the backlight, the rest (0xCF: the client is done) nothing.
    AdapterBytes bytes;
    bytes.instruction = 0xC0;
    bytes.characterFirst = 0xC4;
    bytes.characterLast = 0xC7;
    bytes.backlightOn = 0xC8;
    bytes.backlightOff = 0xC9;
    bytes.reservedFirst = 0xC0;
    bytes.reservedLast = 0xCF;
    return bytes;
}

AdapterBytes losPanel()
{
    AdapterBytes bytes;
    bytes.backlightLevel = 0xFD;
    return bytes;
}

AdapterBytes pertelian()
{
    // Two of the instructions are the backlight's.
    AdapterBytes bytes;
    bytes.backlightOnInstruction = 0x03;
    bytes.backlightOffInstruction = 0x02;
    return bytes;
}

AdapterBytes ezio()
{
    AdapterBytes bytes;
    bytes.keyPollInstruction = 0x06;
    return bytes;
}

} // namespace

const QList<ProtocolInfo> &protocols()
{
    static const QList<ProtocolInfo> table = {
        {"ethlcd", "ethlcd", Line::Network, {}, always, false, {}, EthLcdProtocol::create},
        {"matrixorbital", "Matrix Orbital", Line::Serial,
         {{16, 2, "LK162"}, {20, 2, "LK202"}, {20, 4, "LK204"}, {40, 2, "LK402"},
          {40, 4, "LK404"}},
         always, true, {}, MatrixOrbital::create},
        {"lcdterm", "LCDTerm", Line::Serial, {}, nullptr, false, {}, LcdTerm::create},
        {"crystalfontz-packet", "Crystalfontz packet", Line::Serial,
         {{16, 2, "CFA-633"}, {20, 2, "CFA-631"}, {20, 4, "CFA-635"}},
         notOnCfa631, false, {}, CrystalfontzPacket::create},
        {"crystalfontz", "Crystalfontz", Line::Serial, {{16, 2, "CFA-632"}, {20, 4, "CFA-634"}},
         nullptr, false, {}, Crystalfontz::create},
        {"hd44780-picanlcd", "HD44780 on a PIC-an-LCD", Line::Serial, {}, nullptr, false,
         picAnLcd(), Hd44780Serial::create},
        {"hd44780-lcdserializer", "HD44780 on an LCD serializer", Line::Serial, {}, nullptr,
         false, {}, Hd44780Serial::create},
        {"hd44780-los-panel", "HD44780 on a LoS-Panel", Line::Serial, {}, nullptr, false,
         losPanel(), Hd44780Serial::create},
        {"hd44780-vdr-lcd", "HD44780 on a VDR-LCD", Line::Serial, {}, nullptr, false, {},
         Hd44780Serial::create},
        {"hd44780-vdr-wakeup", "HD44780 on a VDR-Wakeup", Line::Serial, {}, nullptr, false,
         vdrWakeup(), Hd44780Serial::create},
        {"hd44780-pertelian", "HD44780 on a Pertelian X2040", Line::Serial, {}, nullptr, false,
         pertelian(), Hd44780Serial::create},
        {"hd44780-ezio", "HD44780 on an EZIO", Line::Serial, {}, nullptr, false, ezio(),
         Hd44780Serial::create},
#ifdef DOTREL_LCD_TEST_PROTOCOL
        {"test-upper", "Upper-case test", Line::Serial, {}, always, false, {}, TestProtocol::create},
#endif
    };
    return table;
}

const ProtocolInfo *protocolNamed(QAnyStringView name)
{
    for (const ProtocolInfo &info : protocols())
        if (QAnyStringView::equal(name, QLatin1String(info.name)))
            return &info;
    return nullptr;
}

QStringList serialProtocolNames()
{
    QStringList names;
    for (const ProtocolInfo &info : protocols())
        if (info.line == ProtocolInfo::Line::Serial)
            names << QLatin1String(info.name);
    return names;
}

QString sizeProblem(const ProtocolInfo &protocol, int columns, int rows)
{
    if (protocol.sizes.isEmpty()) {
        // One controller: 80 cells of DDRAM on one, two or four rows.
        if ((rows == 1 || rows == 2 || rows == 4) && columns * rows <= 80)
            return {};
        // A 40 x 4 or 27 x 4 glass has a controller for each half, and these connections carry
        // no byte that says which one an instruction is for.
        if (uDotrel::THD44780::ControllersFor(columns, rows) == 2)
            return QStringLiteral("--size %1x%2: a module of more than 80 cells has two HD44780s, "
                                  "and %3 addresses only one; it takes up to 80 cells, such as "
                                  "16x2, 20x4 or 40x2")
                .arg(columns).arg(rows)
                .arg(protocol.line == ProtocolInfo::Line::Serial
                         ? QStringLiteral("--protocol %1").arg(QLatin1String(protocol.name))
                         : QLatin1String(protocol.name));
        return QStringLiteral("--size %1x%2: an HD44780 module has 1, 2 or 4 rows and at most 80 "
                              "cells, such as 16x2, 20x4 or 40x2")
            .arg(columns).arg(rows);
    }
    QStringList names;
    for (const ModelSize &size : protocol.sizes) {
        if (size.columns == columns && size.rows == rows)
            return {};
        names << QStringLiteral("%1x%2 (%3)").arg(size.columns).arg(size.rows).arg(
            QLatin1String(size.model));
    }
    return QStringLiteral("--size %1x%2: %3 modules come in %4")
        .arg(columns).arg(rows).arg(QLatin1String(protocol.title), names.join(QStringLiteral(", ")));
}

bool hasKeys(const ProtocolInfo &protocol, int columns, int rows)
{
    return protocol.hasKeys && protocol.hasKeys(columns, rows);
}

} // namespace DotrelLcd
