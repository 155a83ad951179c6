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

#include "uDotrel.h"
#include "uHD44780.h"

#include <QtCore/QByteArray>
#include <QtWidgets/QApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <type_traits>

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

// A module as dotrel-lcd builds it: the display, its controller showing whole cells, the protocol.
template<typename Protocol>
struct Module
{
    uDotrel::TDotrel display;
    uDotrel::THD44780 controller;
    uDotrel::THD44780 lower; // the lower half's, on a module with two controllers
    std::unique_ptr<Protocol> protocol;

    Module(ModuleSize size, uDotrel::THD44780Rom rom)
    {
        display.SetLCDColumns(quint8(size.columns));
        display.SetLCDRows(quint8(size.rows));
        for (uDotrel::THD44780 *chip : {&controller, &lower}) {
            chip->SetFullCells(true);
            chip->SetRom(rom);
        }
        controller.SetDisplay(&display);
        if constexpr (std::is_constructible_v<Protocol, QList<uDotrel::THD44780 *>, int, int>) {
            if (size.rows == 4 && size.columns * size.rows > 80) {
                controller.SetPart(uDotrel::THD44780::UpperHalf);
                lower.SetPart(uDotrel::THD44780::LowerHalf);
                lower.SetDisplay(&display);
                protocol = std::make_unique<Protocol>(
                    QList<uDotrel::THD44780 *>{&controller, &lower}, size.columns, size.rows);
                return;
            }
        }
        protocol = std::make_unique<Protocol>(&controller, size.columns, size.rows);
    }
};

inline void check(bool holds, const char *what)
{
    if (!holds) {
        fprintf(stderr, "serial fuzz: %s\n", what);
        abort();
    }
}

template<typename Protocol>
void checkSame(const Module<Protocol> &a, const Module<Protocol> &b)
{
    const uDotrel::TDotrel &x = a.display;
    const uDotrel::TDotrel &y = b.display;
    for (int row = 0; row < x.LCDRows(); ++row)
        for (int column = 0; column < x.LCDColumns(); ++column)
            if (x.CharAt(quint8(column), quint8(row)) != y.CharAt(quint8(column), quint8(row)))
                check(false, "the cells depend on how the bytes arrived");
    check(a.controller.CGRAM() == b.controller.CGRAM(), "CGRAM depends on how the bytes arrived");
    // With two controllers, the one without the cursor is moved before each write to it, so
    // where its counter rests in between is nobody's concern.
    const bool twoControllers = a.lower.Part() == uDotrel::THD44780::LowerHalf;
    if (!twoControllers || x.ShowCursor())
        check(a.controller.ReadBusyFlagAndAddress() == b.controller.ReadBusyFlagAndAddress(),
              "the address counter depends on how the bytes arrived");
    // Where a hidden cursor would be is nobody's concern.
    check(x.ShowCursor() == y.ShowCursor(), "the cursor depends on how the bytes arrived");
    if (x.ShowCursor())
        check(x.CursorBlink() == y.CursorBlink() && x.CursorPos()->X() == y.CursorPos()->X()
                  && x.CursorPos()->Y() == y.CursorPos()->Y(),
              "the cursor depends on how the bytes arrived");
    check(x.DotRows() == y.DotRows(), "the font depends on how the bytes arrived");
    const uDotrel::DotMatrixModel &p = *x.Model();
    const uDotrel::DotMatrixModel &q = *y.Model();
    check(a.lower.CGRAM() == b.lower.CGRAM()
              && (!p.secondCursorVisible()
                  || a.lower.ReadBusyFlagAndAddress() == b.lower.ReadBusyFlagAndAddress()),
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
    static QApplication application(argc, argv);
}

// Feeds one input to a module in slices and to another whole, which must come to the same;
// \a onSlice sees each slice, what the module answered to it and the module's size.
// \a sizes are those the module comes in, where dotrel-lcd's --size allows only some.
template<typename Protocol, typename OnSlice, size_t SizeCount>
void run(const uint8_t *data, size_t size, OnSlice onSlice, const ModuleSize (&sizes)[SizeCount])
{
    Input in(data, size);
    const quint8 choice = in.Last();
    const ModuleSize moduleSize = sizes[choice % SizeCount];
    const auto rom = choice & 0x80 ? uDotrel::romA02 : uDotrel::romA00;
    Module<Protocol> sliced(moduleSize, rom);
    Module<Protocol> whole(moduleSize, rom);

    QByteArray line;
    QByteArray answers;
    while (!in.AtEnd()) {
        const size_t length = 1 + size_t(in.Last());
        const QByteArrayView slice = in.First(length);
        const QByteArray answer = sliced.protocol->feed(slice);
        onSlice(slice, answer, moduleSize);
        line += slice;
        answers += answer;
    }
    check(whole.protocol->feed(line) == answers, "the answers depend on how the bytes arrived");
    checkSame(sliced, whole);
}

template<typename Protocol, typename OnSlice>
void run(const uint8_t *data, size_t size, OnSlice onSlice)
{
    run<Protocol>(data, size, onSlice, kSizes);
}

} // namespace SerialFuzz

#endif // SERIALFUZZ_H
