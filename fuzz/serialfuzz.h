// SPDX-License-Identifier: MIT
// Shared by the serial-line targets. An input is what a client sends on the line, from its start,
// followed by how it arrives: read backwards from the end, the last byte picks the module (its
// size and ROM), then each byte before it is the length of the next read, 1-256 bytes, so that
// commands are cut wherever the fuzzer likes. The seeds in fuzz/corpus are real clients' traffic
// in this form, read by read (tools/record-serial-corpus.sh).
//
// The same bytes go to a second module in one piece. Besides the sanitizers' findings, any
// difference between the two (cells, CGRAM, cursor, answers) aborts the run: a module must not
// care how its line delivers the bytes.
#ifndef SERIALFUZZ_H
#define SERIALFUZZ_H

#include "dotmatrixmodel.h"
#include "hd44780module.h"
#include "protocols/moduleprotocol.h"
#include "protocols/registry.h"
#include "uHD44780.h"

#include <QtCore/QByteArray>
#include <QtGui/QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>

namespace SerialFuzz {

struct ModuleSize
{
    int columns;
    int rows;
};

// The usual 20 x 4, a small odd one, one and two lines, and one larger than a controller reaches
// (dotrel-lcd takes up to 255 x 255; every cell more makes each run slower).
constexpr ModuleSize kSizes[] = {{20, 4}, {7, 3}, {16, 1}, {40, 2}, {100, 10}};
// The same and a 40 x 4, for a protocol whose module drives a controller for each half of it.
constexpr ModuleSize kSizesWithTwoControllers[] = {{20, 4}, {7, 3}, {16, 1}, {40, 2}, {100, 10},
                                                   {40, 4}};

// The line's bytes from the front, how they arrive from the back.
class Input
{
public:
    Input(const uint8_t *data, size_t size) : FData(data), FLeft(size) {}

    bool AtEnd() const { return FLeft == 0; }
    quint8 Last()
    {
        if (FLeft == 0)
            return 0;
        --FLeft;
        return FData[FLeft];
    }
    QByteArrayView First(size_t length)
    {
        length = std::min(length, FLeft);
        const QByteArrayView bytes(FData, qsizetype(length));
        FData += length;
        FLeft -= length;
        return bytes;
    }

private:
    const uint8_t *FData;
    size_t FLeft;
};

// A module as dotrel-lcd builds it: the glass with its controllers, the protocol of the row.
struct Module
{
    uDotrel::DotMatrixModel model;
    uDotrel::Hd44780Module hardware;
    std::unique_ptr<DotrelLcd::ModuleProtocol> protocol;

    Module(const DotrelLcd::ProtocolInfo &info, ModuleSize size, uDotrel::THD44780Rom rom)
        : hardware(size.columns, size.rows, &model)
    {
        hardware.setRom(rom);
        protocol.reset(info.create({&hardware, nullptr, &info, nullptr}));
    }
    uDotrel::THD44780 *upper() const { return hardware.controller(0); }
    uDotrel::THD44780 *lower() const
    {
        return hardware.controllers().size() > 1 ? hardware.controller(1) : nullptr;
    }
};

inline void check(bool holds, const char *what)
{
    if (!holds) {
        fprintf(stderr, "serial fuzz: %s\n", what);
        abort();
    }
}

inline void checkSame(const Module &a, const Module &b)
{
    const uDotrel::DotMatrixModel &p = a.model;
    const uDotrel::DotMatrixModel &q = b.model;
    for (int row = 0; row < p.rows(); ++row)
        for (int column = 0; column < p.columns(); ++column)
            if (p.codeAt(column, row) != q.codeAt(column, row))
                check(false, "the cells depend on how the bytes arrived");
    check(a.upper()->CGRAM() == b.upper()->CGRAM(), "CGRAM depends on how the bytes arrived");
    // With two controllers, the one without the cursor is moved before each write to it, so
    // where its counter rests in between is nobody's concern.
    if (!a.lower() || p.cursorVisible())
        check(a.upper()->ReadBusyFlagAndAddress() == b.upper()->ReadBusyFlagAndAddress(),
              "the address counter depends on how the bytes arrived");
    // Where a hidden cursor would be is nobody's concern.
    check(p.cursorVisible() == q.cursorVisible(), "the cursor depends on how the bytes arrived");
    if (p.cursorVisible())
        check(p.cursorBlinks() == q.cursorBlinks() && p.cursorX() == q.cursorX()
                  && p.cursorY() == q.cursorY(),
              "the cursor depends on how the bytes arrived");
    check(p.dotRows() == q.dotRows(), "the font depends on how the bytes arrived");
    if (!a.lower())
        return;
    check(a.lower()->CGRAM() == b.lower()->CGRAM()
              && (!p.secondCursorVisible()
                  || a.lower()->ReadBusyFlagAndAddress() == b.lower()->ReadBusyFlagAndAddress()),
          "the lower controller depends on how the bytes arrived");
    check(p.secondCursorVisible() == q.secondCursorVisible()
              && (!p.secondCursorVisible() || p.secondCursorPosition() == q.secondCursorPosition()),
          "the lower controller's cursor depends on how the bytes arrived");
}

inline void initialize()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "serial_fuzz";
    static char *argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
}

inline const DotrelLcd::ProtocolInfo &protocol(const char *name)
{
    const DotrelLcd::ProtocolInfo *info = DotrelLcd::protocolNamed(QLatin1String(name));
    check(info, "no such protocol");
    return *info;
}

// Feeds one input to a module in slices and to another whole, which must come to the same;
// \a onSlice sees each slice, what the module answered to it, the module's size and its protocol.
// \a sizes are those the module comes in, where dotrel-lcd's --size allows only some.
template<typename OnSlice, size_t SizeCount>
void run(const DotrelLcd::ProtocolInfo &info, const uint8_t *data, size_t size, OnSlice onSlice,
         const ModuleSize (&sizes)[SizeCount])
{
    Input in(data, size);
    const quint8 choice = in.Last();
    const ModuleSize moduleSize = sizes[choice % SizeCount];
    const auto rom = uDotrel::THD44780Rom((choice >> 4) % (uDotrel::romWs0010Ft11 + 1));
    Module sliced(info, moduleSize, rom);
    Module whole(info, moduleSize, rom);

    QByteArray line;
    QByteArray answers;
    while (!in.AtEnd()) {
        const size_t length = 1 + size_t(in.Last());
        const QByteArrayView slice = in.First(length);
        const QByteArray answer = sliced.protocol->feed(slice);
        onSlice(slice, answer, moduleSize, *sliced.protocol);
        line += slice;
        answers += answer;
    }
    check(whole.protocol->feed(line) == answers, "the answers depend on how the bytes arrived");
    checkSame(sliced, whole);
}

template<typename OnSlice>
void run(const DotrelLcd::ProtocolInfo &info, const uint8_t *data, size_t size, OnSlice onSlice)
{
    run(info, data, size, onSlice, kSizes);
}

} // namespace SerialFuzz

#endif // SERIALFUZZ_H
