// SPDX-License-Identifier: MIT
// Bytes per second through dotrel-lcd's serial line, a pseudo-terminal into the window with its
// display on screen, as a ratio against a real 19,200-baud line (1,920 bytes per second with a
// start and a stop bit). Goal: 100 times that, for both protocols, with frames as LCDd's drivers
// send them.
#include <benchmark/benchmark.h>

#include "bestcounterreporter.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include "app/lcdwindow.h"
#include "lcdmodule.h"
#include "lines/handoff.h"
#include "lines/pseudoterminal.h"
#include "protocols/crystalfontzpacket.h"
#include "protocols/registry.h"


#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <thread>

using namespace DotrelLcd;

namespace {

constexpr double kLinePerSecond = 19200.0 / 10;
// Enters only the verdict printed at the end of main(): 100 x 1,920 is 192,000 bytes per second,
// and a missed goal still exits with 0.
constexpr double kGoal = 100;

// A bar character redefined, then each row of a 20 x 4 module addressed and written.
QByteArray matrixOrbitalFrames(int count)
{
    QByteArray out;
    for (int frame = 0; frame < count; ++frame) {
        // Neither N here nor G below is a hex digit, so each \xFE escape ends where it should. The
        // number is appended as a char because it may be 0, which a C string could not carry.
        out.append("\xFEN").append(char(frame % 8));
        // Eight equal rows, narrower with each frame: 0x1F, 0x0F, 0x07, 0x03, 0x01, then 0x1F
        // again.
        for (int line = 0; line < 8; ++line)
            out.append(char(0x1F >> (frame % 5)));
        for (int row = 1; row <= 4; ++row) {
            out.append("\xFEG\x01").append(char(row));
            // The text moves on by one letter per frame (A to T, then B to U), so every cell
            // differs from the frame before. A frame comes to 11 + 4 x 24 = 107 bytes.
            for (int x = 0; x < 20; ++x)
                out.append(char('A' + (frame + x) % 26));
        }
    }
    return out;
}

QByteArray lcdTermFrames(int count)
{
    QByteArray out;
    for (int frame = 0; frame < count; ++frame) {
        out.append('\x1F').append(char((frame % 8) * 8));
        // The shift binds before the OR, giving 0x9F, 0x8F and so on. Without the high bit a full
        // row would be 0x1F, the very byte that opens this sequence.
        for (int line = 0; line < 8; ++line)
            out.append(char(0x80 | 0x1F >> (frame % 5)));
        out.append('\x1E');
        // Rows carry no address here: their place follows from their order and the \n\r after
        // each, the last included.
        for (int row = 0; row < 4; ++row) {
            for (int x = 0; x < 20; ++x)
                out.append(char('A' + (frame + x) % 26));
            out.append("\n\r");
        }
    }
    return out;
}

// Screens as each client sends them: rows of text placed by the protocol's own means.
QByteArray otherFrames(const QString &kind, int frames)
{
    QByteArray out;
    for (int frame = 0; frame < frames; ++frame) {
        for (int row = 0; row < 4; ++row) {
            const QByteArray text = QByteArray::number(frame * 4 + row).rightJustified(20, '.');
            // The packet and the 0x11 command both carry a zero byte and then the row; the literal
            // needs its explicit length because of that zero. Any other kind gets HD44780
            // addresses, where rows 0 to 3 become 0x80, 0xC0, 0x94 and 0xD4.
            if (kind == QLatin1String("crystalfontz-packet"))
                out += CrystalfontzPacket::packet(CrystalfontzPacket::SendData,
                                                  QByteArray(1, '\0') + char(row) + text);
            else if (kind == QLatin1String("crystalfontz"))
                out += QByteArray("\x11\x00", 2) + char(row) + text;
            else
                out += QByteArray(1, char(0xFE)) + char(0x80 | ((row % 2) * 0x40 + (row / 2) * 20)) + text;
        }
    }
    return out;
}

// Destruction runs backwards: the descriptor is closed first, then the window goes, and last the
// directory holding its link.
struct Line
{
    QTemporaryDir dir;
    LcdWindow window{20, 4};
    int fd = -1;

    explicit Line(const QString &kind)
    {
        if (!window.module()->openSerial(dir.filePath(QStringLiteral("lcd")), *protocolNamed(kind)))
            std::abort();
        window.show();
        fd = ::open(qPrintable(window.module()->serialPort()->linkPath()), O_RDWR | O_NOCTTY);
        // Raw mode keeps the terminal from rewriting output, such as \n into \r\n, which would
        // upset the byte count send() waits for.
        termios settings = {};
        ::tcgetattr(fd, &settings);
        ::cfmakeraw(&settings);
        ::tcsetattr(fd, TCSANOW, &settings);
    }
    ~Line() { ::close(fd); }

    // Sends \a bytes from a thread of its own while this one serves the window, until the window
    // has taken the last of them.
    void send(const QByteArray &bytes)
    {
        LcdModule *module = window.module();
        // The parser's count runs on from one call to the next, so the target is relative to it
        // and is read before the client starts writing.
        const quint64 target = module->protocol()->parsedBytes() + quint64(bytes.size());
        QEventLoop loop;
        // Parsed bytes may still be queued for the window, so both conditions must hold.
        // Connecting before the thread starts means no signal is missed.
        const auto connection = QObject::connect(module->handOff(), &HandOff::applied, &loop, [&] {
            if (module->protocol()->parsedBytes() >= target && module->handOff()->queuedBytes() == 0)
                loop.quit();
        });
        // A pseudo-terminal buffers little, so write() can block until this thread's event loop
        // reads; writing from here could wait on itself forever. Short writes are continued from
        // where they stopped.
        std::thread client([&] {
            qsizetype done = 0;
            while (done < bytes.size()) {
                const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
                if (n <= 0)
                    std::abort();
                done += n;
            }
        });
        loop.exec();
        client.join();
        QObject::disconnect(connection);
    }
};

void streamed(benchmark::State &state, const QString &kind)
{
    Line line(kind);
    const QByteArray bytes = kind == QLatin1String("matrixorbital") ? matrixOrbitalFrames(200)
                             : kind == QLatin1String("lcdterm")     ? lcdTermFrames(200)
                                                                    : otherFrames(kind, 200);
    for (auto _ : state)
        line.send(bytes);
    state.SetBytesProcessed(state.iterations() * bytes.size());
    // kIsRate divides by the elapsed time: 21,400 bytes are 11.1 seconds of the real line, so
    // taking them in 10 ms gives about 1,115.
    state.counters["x_19200_baud"] = benchmark::Counter(
        double(state.iterations() * bytes.size()) / kLinePerSecond, benchmark::Counter::kIsRate);
}


} // namespace

int main(int argc, char *argv[])
{
    // Has to precede QApplication, which picks its platform plugin when constructed; a platform
    // set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Wall time is needed because the work is shared with the client thread and includes waiting,
    // which this thread's CPU time would leave out.
    benchmark::RegisterBenchmark("serial/matrixorbital", streamed, QStringLiteral("matrixorbital"))
        ->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("serial/lcdterm", streamed, QStringLiteral("lcdterm"))
        ->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("serial/crystalfontz-packet", streamed,
                                 QStringLiteral("crystalfontz-packet"))
        ->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("serial/crystalfontz", streamed, QStringLiteral("crystalfontz"))
        ->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("serial/hd44780-lcdserializer", streamed,
                                 QStringLiteral("hd44780-lcdserializer"))
        ->UseRealTime()->Unit(benchmark::kMillisecond);

    // The same key as the counter set in streamed().
    BestCounterReporter reporter("x_19200_baud");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const char *name : {"serial/matrixorbital", "serial/lcdterm", "serial/crystalfontz-packet",
                             "serial/crystalfontz", "serial/hd44780-lcdserializer"}) {
        const double ratio = reporter.best[name];
        std::printf("%-28s %.0f x a 19,200-baud line's 1,920 bytes/s (goal %.0f x): %s\n", name,
                    ratio, kGoal, ratio >= kGoal ? "met" : "missed");
    }
    benchmark::Shutdown();
    return 0;
}
