#include "serialprotocol.h"

#include "crystalfontz.h"
#include "crystalfontzpacket.h"
#include "hd44780serial.h"
#include "lcdterm.h"
#include "matrixorbital.h"
#include "uHD44780.h"

#include <QtCore/QStringList>

#include <memory>

namespace {

struct Size
{
    int columns;
    int rows;
    const char *model;
};

// The modules each family comes in; the others take any single-controller HD44780 size.
const QList<Size> &modelSizes(SerialProtocol::Kind kind)
{
    static const QList<Size> matrixOrbital = {
        {16, 2, "LK162"}, {20, 2, "LK202"}, {20, 4, "LK204"}, {40, 2, "LK402"}, {40, 4, "LK404"}};
    static const QList<Size> crystalfontzPacket = {
        {16, 2, "CFA-633"}, {20, 2, "CFA-631"}, {20, 4, "CFA-635"}};
    static const QList<Size> crystalfontz = {{16, 2, "CFA-632"}, {20, 4, "CFA-634"}};
    static const QList<Size> none;
    switch (kind) {
    case SerialProtocol::MatrixOrbitalKind:
        return matrixOrbital;
    case SerialProtocol::CrystalfontzPacketKind:
        return crystalfontzPacket;
    case SerialProtocol::CrystalfontzKind:
        return crystalfontz;
    default:
        return none;
    }
}

} // namespace

const QList<SerialProtocol::Info> &SerialProtocol::protocols()
{
    static const QList<Info> table = {
        {MatrixOrbitalKind, "matrixorbital", "Matrix Orbital"},
        {LcdTermKind, "lcdterm", "LCDTerm"},
        {CrystalfontzPacketKind, "crystalfontz-packet", "Crystalfontz packet"},
        {CrystalfontzKind, "crystalfontz", "Crystalfontz"},
        {PicAnLcdKind, "hd44780-picanlcd", "HD44780 on a PIC-an-LCD"},
        {LcdSerializerKind, "hd44780-lcdserializer", "HD44780 on an LCD serializer"},
        {LosPanelKind, "hd44780-los-panel", "HD44780 on a LoS-Panel"},
        {VdrLcdKind, "hd44780-vdr-lcd", "HD44780 on a VDR-LCD"},
        {VdrWakeupKind, "hd44780-vdr-wakeup", "HD44780 on a VDR-Wakeup"},
        {PertelianKind, "hd44780-pertelian", "HD44780 on a Pertelian X2040"},
        {EzioKind, "hd44780-ezio", "HD44780 on an EZIO"},
    };
    return table;
}

std::optional<SerialProtocol::Kind> SerialProtocol::kindNamed(const QString &name)
{
    for (const Info &info : protocols())
        if (name == QLatin1String(info.name))
            return info.kind;
    return std::nullopt;
}

static QString nameOf(SerialProtocol::Kind kind)
{
    for (const SerialProtocol::Info &info : SerialProtocol::protocols())
        if (info.kind == kind)
            return QString::fromLatin1(info.name);
    return {};
}

QString SerialProtocol::titleOf(Kind kind)
{
    for (const Info &info : protocols())
        if (info.kind == kind)
            return QString::fromLatin1(info.title);
    return {};
}

QString SerialProtocol::sizeProblem(std::optional<Kind> kind, int columns, int rows)
{
    const QList<Size> &sizes = kind ? modelSizes(*kind) : modelSizes(LcdTermKind);
    if (sizes.isEmpty()) {
        // One controller: 80 cells of DDRAM on one, two or four rows.
        if ((rows == 1 || rows == 2 || rows == 4) && columns * rows <= 80)
            return {};
        // A 40 x 4 or 27 x 4 glass has a controller for each half, and these connections carry
        // no byte that says which one an instruction is for.
        if (rows == 4 && columns <= 40)
            return QStringLiteral("--size %1x%2: a module of more than 80 cells has two HD44780s, "
                                  "and %3 addresses only one; it takes up to 80 cells, such as "
                                  "16x2, 20x4 or 40x2")
                .arg(columns).arg(rows)
                .arg(kind ? QStringLiteral("--protocol %1").arg(nameOf(*kind))
                          : QStringLiteral("ethlcd"));
        return QStringLiteral("--size %1x%2: an HD44780 module has 1, 2 or 4 rows and at most 80 "
                              "cells, such as 16x2, 20x4 or 40x2")
            .arg(columns).arg(rows);
    }
    QStringList names;
    for (const Size &size : sizes) {
        if (size.columns == columns && size.rows == rows)
            return {};
        names << QStringLiteral("%1x%2 (%3)").arg(size.columns).arg(size.rows).arg(
            QLatin1String(size.model));
    }
    return QStringLiteral("--size %1x%2: %3 modules come in %4")
        .arg(columns).arg(rows).arg(titleOf(*kind), names.join(QStringLiteral(", ")));
}

SerialProtocol *SerialProtocol::create(Kind kind, const QList<uDotrel::THD44780 *> &controllers,
                                       int columns, int rows, QObject *parent)
{
    uDotrel::THD44780 *controller = controllers.first();
    switch (kind) {
    case MatrixOrbitalKind:
        return new MatrixOrbital(controllers, columns, rows, parent);
    case LcdTermKind:
        return new LcdTerm(controller, columns, rows, parent);
    case CrystalfontzPacketKind:
        return new CrystalfontzPacket(controller, columns, rows, parent);
    case CrystalfontzKind:
        return new Crystalfontz(controller, columns, rows, parent);
    default:
        return new Hd44780Serial(Hd44780Serial::adapterOf(kind), controller, parent);
    }
}

bool SerialProtocol::hasKeys(Kind kind, int columns, int rows)
{
    switch (kind) {
    case MatrixOrbitalKind:
        return true;
    case CrystalfontzPacketKind:
        // The CFA-633 and CFA-635 have the six keys; the CFA-631's four report other codes.
        return !(columns == 20 && rows == 2);
    default:
        return false;
    }
}

// The answerer and the transmitter are copied into the line; the state they share goes with
// them, and both run on the line's thread, one at a time.
SerialProtocol::LineEnd SerialProtocol::lineEnd(Kind kind, int columns, int rows, Keypad *keypad)
{
    if (!hasKeys(kind, columns, rows))
        keypad = nullptr;
    switch (kind) {
    case MatrixOrbitalKind: {
        auto line = std::make_shared<MatrixOrbital::Line>();
        return {[line, size = columns * rows, keypad](QByteArrayView bytes) {
                    return MatrixOrbital::answersTo(bytes, *line, size, keypad);
                },
                [line, keypad](int max) { return MatrixOrbital::keysToSend(*line, keypad, max); }};
    }
    case CrystalfontzPacketKind: {
        auto answers = std::make_shared<CrystalfontzPacket::Answers>(columns, rows, keypad);
        Transmitter transmitter;
        if (keypad)
            transmitter = [answers](int max) { return answers->keyReports(max); };
        return {[answers](QByteArrayView bytes) { return answers->to(bytes); },
                std::move(transmitter)};
    }
    case EzioKind: {
        auto answers = std::make_shared<Hd44780Serial::Answers>(Hd44780Serial::adapterOf(kind));
        return {[answers](QByteArrayView bytes) { return answers->to(bytes); }, {}};
    }
    default:
        return {};
    }
}

bool SerialProtocol::hasTwoControllers(int columns, int rows)
{
    return uDotrel::THD44780::ControllersFor(columns, rows) == 2;
}

void SerialProtocol::powerOn(uDotrel::THD44780 *controller)
{
    for (quint8 instruction : {quint8(0x38), quint8(0x0C), quint8(0x06), quint8(0x01)})
        controller->WriteInstruction(instruction);
}

quint8 SerialProtocol::cellAddress(int row, int column, int columns)
{
    return quint8((row % 2) * 0x40 + (row / 2) * columns + column);
}

quint8 SerialProtocol::nextAddress(quint8 address)
{
    if (address == 0x27)
        return 0x40;
    if (address >= 0x67)
        return 0x00;
    return quint8(address + 1);
}
