// SPDX-License-Identifier: MIT
// A WS0010 module of 20 x 2 cells: a whole 100 x 16 graphic frame through the chip, then its
// picture, against 32 characters and their picture. Goal: the frame costs at most twice the
// text; the ratio is reported.
#include <benchmark/benchmark.h>

#include "dotmatrixmodel.h"
#include "hd44780module.h"
#include "uHD44780.h"

#include <QtGui/QGuiApplication>

#include <chrono>

using namespace uDotrel;

namespace {

struct Oled
{
    Hd44780Module module{20, 2};
    THD44780 &chip = *module.controller();

    Oled()
    {
        module.setVariant(THD44780::Ws0010);
        for (int step : {0x38, 0x0C, 0x06, 0x01})
            chip.WriteInstruction(quint8(step));
    }
};

// Each frame differs from the last, as an animation's do.
qint64 graphicFrame(Oled &oled, int frame)
{
    const auto start = std::chrono::steady_clock::now();
    oled.chip.WriteInstruction(0x1F);
    for (int line = 0; line < 2; ++line) {
        oled.chip.WriteInstruction(0x80);
        oled.chip.WriteInstruction(quint8(0x40 | line));
        for (int column = 0; column < THD44780::GraphicColumns; ++column)
            oled.chip.WriteData(quint8((column + frame) * 37 + line));
    }
    benchmark::DoNotOptimize(oled.module.picture());
    return (std::chrono::steady_clock::now() - start).count();
}

qint64 text(Oled &oled, int frame)
{
    const auto start = std::chrono::steady_clock::now();
    oled.chip.WriteInstruction(0x17);
    for (int line = 0; line < 2; ++line) {
        oled.chip.WriteInstruction(quint8(0x80 | (line * 0x40)));
        for (int x = 0; x < 16; ++x)
            oled.chip.WriteData(quint8('A' + (frame + x + line) % 26));
    }
    benchmark::DoNotOptimize(oled.module.picture());
    return (std::chrono::steady_clock::now() - start).count();
}

void BM_GraphicFrameAgainstText(benchmark::State &state)
{
    Oled graphic;
    Oled characters;
    qint64 frameTime = 0;
    qint64 textTime = 0;
    int frame = 0;
    for (auto _ : state) {
        frameTime += graphicFrame(graphic, frame);
        textTime += text(characters, frame);
        ++frame;
    }
    state.counters["frame_us"] = double(frameTime) / frame / 1000;
    state.counters["text_us"] = double(textTime) / frame / 1000;
    state.counters["ratio"] = double(frameTime) / double(textTime);
    state.counters["goal"] = 2;
}
BENCHMARK(BM_GraphicFrameAgainstText)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
