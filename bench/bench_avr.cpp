// SPDX-License-Identifier: GPL-3.0-or-later
// dotrel-avr's speed: a firmware at 16 MHz that rewrites a 20x4 on an 8-bit bus 20 times a
// second, polling the busy flag before each byte and sleeping in between, run headless with the module attached and its picture drawn every 20 ms of simulated time,
// beside the same firmware with nothing on its pins but resistors to ground. Reports each as a multiple of real time
// and the ratio; the goal is at least 20 times real time attached.

#include "app/log.h"
#include "avrboard.h"
#include "firmware.h"
#include "hd44780module.h"
#include "wiring.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

#include <cstdio>

using namespace DotrelAvr;

namespace {

constexpr quint32 Frequency = 16000000;
constexpr double SimulatedSeconds = 2.0;

// Simulated seconds per second of the host.
double run(const FirmwareImage &image, bool attached)
{
    AvrBoard board;
    QString error;
    if (!board.start(QStringLiteral("atmega328p"), Frequency, image, &error))
        qFatal("%s", qPrintable(error));
    uDotrel::Hd44780Module module(20, 4);
    if (attached) {
        const std::optional<Wiring> wiring = parseWiring(
            QStringLiteral("RS=PB0,RW=PB1,E=PB2,D0=PD0,D1=PD1,D2=PD2,D3=PD3,D4=PD4,D5=PD5,D6=PD6,D7=PD7"),
            &error);
        if (!wiring || !board.attach(&module, *wiring, &error))
            qFatal("%s", qPrintable(error));
    } else {
        // As attached: simavr's watch on low INT0/INT1 pins is no cost of ours. Set before the
        // pins go low, or simavr's watch has started already.
        board.edgeTriggerOnly('B', 0x07);
        board.edgeTriggerOnly('D', 0xFF);
        // The busy flag reads clear, so that the firmware goes the same way.
        board.pullDown('D', 0xFF);
    }
    const quint64 frame = Frequency / 50;
    const quint64 end = quint64(SimulatedSeconds * Frequency);
    QElapsedTimer timer;
    timer.start();
    qint64 drawn = 0;
    while (board.cycle() < end) {
        if (board.run(board.cycle() + frame, ~quint64(0)) != AvrBoard::State::Running)
            qFatal("the firmware stopped");
        if (attached)
            drawn += module.picture().isNull() ? 0 : 1;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (attached && drawn == 0)
        qFatal("nothing drawn");
    return SimulatedSeconds / seconds;
}

} // namespace

int main(int argc, char *argv[])
{
    DotrelLcd::Log::setProgram("bench_avr");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_avr FIRMWARE.elf\n");
        return 2;
    }
    QString error;
    const std::optional<FirmwareImage> image = readFirmware(QString::fromLocal8Bit(argv[1]), &error);
    if (!image) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    // The better of three runs of each, alternating, so that a busy host costs both alike.
    double attached = 0;
    double bare = 0;
    for (int round = 0; round < 3; ++round) {
        attached = std::max(attached, run(*image, true));
        bare = std::max(bare, run(*image, false));
    }
    std::printf("atmega328p at 16 MHz rewriting a 20x4 20 times a second, %.0f s simulated\n",
                SimulatedSeconds);
    std::printf("  module attached and drawn: %7.1f x real time (goal >= 20)\n", attached);
    std::printf("  no pin callbacks:          %7.1f x real time\n", bare);
    std::printf("  attached / bare:           %7.2f\n", attached / bare);
    return 0;
}
