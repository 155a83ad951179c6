// HD44780 instructions per second through dotrel-lcd's ethlcd endpoint, over loopback TCP into the
// window with its display on screen, as a ratio against the real module's 27,000 per second
// (37 us each). Goal: 100 times that with requests streamed; lock-step, one request in flight as
// LCDd sends them, is reported beside it.
#include <benchmark/benchmark.h>

#include "bestcounterreporter.h"

#include <QtCore/QEventLoop>
#include <QtWidgets/QApplication>

#include "lcdmodule.h"
#include "lcdwindow.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

constexpr double kModulePerSecond = 1e9 / 37000.0;
constexpr double kGoal = 100;

// Frames as LCDd sends them: one bar character redefined in CGRAM, then each row of a 20 x 4
// module addressed and written.
QByteArray frames(int count)
{
    QByteArray out;
    const quint8 rows[] = {0x80, 0xC0, 0x94, 0xD4};
    for (int frame = 0; frame < count; ++frame) {
        out.append('\x01').append(char(0x40 | (frame % 8) * 8));
        for (int line = 0; line < 8; ++line)
            out.append('\x02').append(char(0x1F >> (frame % 5)));
        for (quint8 row : rows) {
            out.append('\x01').append(char(row));
            for (int x = 0; x < 20; ++x)
                out.append('\x02').append(char('A' + (frame + x) % 26));
        }
    }
    return out;
}

struct Client
{
    int fd = -1;

    explicit Client(quint16 port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            std::abort();
    }
    ~Client() { ::close(fd); }

    bool readExactly(qsizetype size)
    {
        char buffer[65536];
        while (size > 0) {
            const ssize_t n = ::recv(fd, buffer, size_t(std::min<qsizetype>(size, sizeof buffer)), 0);
            if (n <= 0)
                return false;
            size -= n;
        }
        return true;
    }
};

LcdWindow *window()
{
    static LcdWindow *w = [] {
        auto *created = new LcdWindow(20, 4);
        created->module()->server()->listen(QHostAddress::LocalHost, 0);
        created->show();
        return created;
    }();
    return w;
}

// Runs \a talk on a thread of its own while this one serves the window's event loop.
template<typename Talk>
void serveWhile(Talk talk)
{
    QEventLoop loop;
    std::thread client([&] {
        talk();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    client.join();
}

void reportRate(benchmark::State &state, qint64 requests)
{
    state.SetItemsProcessed(state.iterations() * requests);
    state.counters["x_real_module"] = benchmark::Counter(
        double(state.iterations() * requests) / kModulePerSecond, benchmark::Counter::kIsRate);
}

void streamed(benchmark::State &state)
{
    const QByteArray requests = frames(100);
    const qint64 count = requests.size() / 2;
    Client client(window()->module()->server()->serverPort());
    for (auto _ : state) {
        serveWhile([&] {
            std::thread reader([&] { client.readExactly(count); });
            ::send(client.fd, requests.constData(), size_t(requests.size()), 0);
            reader.join();
        });
    }
    reportRate(state, count);
}

void lockStep(benchmark::State &state)
{
    const QByteArray requests = frames(2);
    const qint64 count = requests.size() / 2;
    Client client(window()->module()->server()->serverPort());
    for (auto _ : state) {
        serveWhile([&] {
            for (qsizetype i = 0; i < requests.size(); i += 2) {
                ::send(client.fd, requests.constData() + i, 2, 0);
                client.readExactly(1);
            }
        });
    }
    reportRate(state, count);
}


} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Another client may only start once the last has gone: the endpoint serves one at a time.
    benchmark::RegisterBenchmark("ethlcd/streamed", streamed)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ethlcd/lock-step", lockStep)->UseRealTime()->Unit(benchmark::kMillisecond);

    BestCounterReporter reporter("x_real_module");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double streamedRatio = reporter.best["ethlcd/streamed"];
    std::printf("\nethlcd streamed:  %.0f x the real module's 27,000 instructions/s (goal %.0f x): %s\n",
                streamedRatio, kGoal, streamedRatio >= kGoal ? "met" : "missed");
    std::printf("ethlcd lock-step: %.1f x (one request in flight, as LCDd sends them)\n",
                reporter.best["ethlcd/lock-step"]);
    benchmark::Shutdown();
    return 0;
}
