// SPDX-License-Identifier: MIT
// HD44780 instructions per second through dotrel-lcd's ethlcd endpoint, over loopback TCP into the
// window with its display on screen, as a ratio against the real module's 27,000 per second
// (37 us each). Goal: 100 times that with requests streamed.
//
// Lock-step, one request in flight as LCDd sends them, is measured against its floor: a blocking
// echo server on loopback answering the same requests, run side by side in rounds so that both
// see the same machine. Goal: the headless module costs at most 1.25 times the floor, and at
// most 1.35 times while a page follows it live through the web view, every frame changing it.
//
// The LCD client comes before the web view: with 16 more HTTP clients asking for /state.json and
// /screen.png as fast as they are answered, the worst lock-step round trip (the best of the
// rounds' worst) stays within twice what it is with the page alone.
#include <benchmark/benchmark.h>

#include "bestcounterreporter.h"

#include <QtCore/QEventLoop>
#include <QtWidgets/QApplication>

#include "app/lcdwindow.h"
#include "lcdmodule.h"
#include "lines/ethlcdserver.h"

#ifdef DOTREL_LCD_HTTP
#include <QtCore/QJsonDocument>
#include <QtCore/QSemaphore>
#include <QtWebSockets/QWebSocket>

#include "web/webview.h"
#endif

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include <memory>
#include <thread>

using namespace DotrelLcd;

namespace {

constexpr double kModulePerSecond = 1e9 / 37000.0;
constexpr double kGoal = 100;
constexpr double kLockStepGoal = 1.25;
constexpr double kLockStepWithPageGoal = 1.35;
constexpr int kRounds = 5;
constexpr double kFloodGoal = 2.0;
constexpr int kFloodClients = 16;

// The slowest single round trip of a benchmark's run, the best of its runs kept by name.
std::map<std::string, double> bestWorstMs;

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
        created->module()->listen(QHostAddress::LocalHost, 0);
        created->show();
        return created;
    }();
    return w;
}

LcdModule *headless()
{
    static LcdModule *m = [] {
        auto *created = new LcdModule(20, 4);
        created->listen(QHostAddress::LocalHost, 0);
        return created;
    }();
    return m;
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

#ifdef DOTREL_LCD_HTTP
// A browser's side of the live page: on a thread and event loop of its own, a WebSocket on /live
// that parses every state the module pushes, as the page's script does before drawing it.
class PageClient
{
public:
    explicit PageClient(const QUrl &url)
    {
        m_thread = std::thread([this, url] {
            QEventLoop loop;
            QWebSocket socket;
            QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &message) {
                if (QJsonDocument::fromJson(message.toUtf8()).isObject()
                    && m_messages.fetch_add(1) == 0)
                    m_connected.release();
            });
            QObject::connect(&socket, &QWebSocket::disconnected, &loop, [this, &loop] {
                m_dropped = true;
                loop.quit();
            });
            m_loop = &loop;
            socket.open(url);
            loop.exec();
            // A dropped page's loop ends early, and stays to take the quit that ends it anyway.
            m_finish.acquire();
        });
        // The first state comes at once on connecting.
        if (!m_connected.tryAcquire(1, 10000))
            std::abort();
    }
    ~PageClient()
    {
        QMetaObject::invokeMethod(m_loop, &QEventLoop::quit, Qt::QueuedConnection);
        m_finish.release();
        m_thread.join();
    }

    qint64 messages() const { return m_messages; }
    // The web view drops a page that falls too far behind.
    bool dropped() const { return m_dropped; }

private:
    std::thread m_thread;
    QEventLoop *m_loop = nullptr;
    QSemaphore m_connected;
    QSemaphore m_finish;
    std::atomic<qint64> m_messages{0};
    std::atomic<bool> m_dropped{false};
};

std::unique_ptr<PageClient> page;
WebView *pageView = nullptr;

// HTTP clients on threads of their own, each on one kept-alive connection asking for
// /state.json and /screen.png in turn as fast as it is answered, and connecting again when the
// view closes it.
class HttpFlood
{
public:
    HttpFlood(quint16 port, int clients)
    {
        for (int i = 0; i < clients; ++i)
            m_threads.emplace_back([this, port] { run(port); });
    }
    ~HttpFlood()
    {
        m_stop = true;
        for (std::thread &thread : m_threads)
            thread.join();
    }
    qint64 answered() const { return m_answered; }
    qint64 refused() const { return m_refused; }

private:
    static int connectTo(quint16 port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        // Woken now and then to see whether to stop, while the module's loop is not served.
        const timeval wake{0, 200000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wake, sizeof wake);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // One answer's status, its body read, or 0 when the connection is gone.
    int readAnswer(int fd, bool &closing)
    {
        QByteArray got;
        qsizetype end = -1;
        char buffer[65536];
        qsizetype need = -1;
        while (!m_stop) {
            if (end < 0 && (end = got.indexOf("\r\n\r\n")) >= 0) {
                const QByteArray head = got.left(end).toLower();
                const qsizetype at = head.indexOf("content-length:");
                need = end + 4 + (at < 0 ? 0 : head.mid(at + 15).split('\r').first().trimmed().toLongLong());
                closing = head.contains("connection: close");
            }
            if (need >= 0 && got.size() >= need)
                return got.mid(9, 3).toInt();
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                return 0;
            if (n > 0)
                got.append(buffer, n);
        }
        return 0;
    }

    void run(quint16 port)
    {
        const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n";
        const QByteArray requests[] = {"GET /state.json HTTP/1.1\r\n" + host,
                                       "GET /screen.png HTTP/1.1\r\n" + host};
        int fd = -1;
        for (int turn = 0; !m_stop; ++turn) {
            if (fd < 0 && (fd = connectTo(port)) < 0)
                continue;
            const QByteArray &request = requests[turn % 2];
            bool closing = false;
            const int status = ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) > 0
                                   ? readAnswer(fd, closing)
                                   : 0;
            if (status == 200)
                ++m_answered;
            else if (status != 0)
                ++m_refused;
            if (status == 0 || closing) {
                ::close(fd);
                fd = -1;
            }
        }
        if (fd >= 0)
            ::close(fd);
    }

    std::vector<std::thread> m_threads;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_answered{0};
    std::atomic<qint64> m_refused{0};
};

qint64 floodAnswered = 0;
qint64 floodRefused = 0;

// A headless module of its own with its web view, and a page connected to it for good.
LcdModule *headlessWithPage()
{
    static LcdModule *m = [] {
        auto *created = new LcdModule(20, 4);
        created->listen(QHostAddress::LocalHost, 0);
        auto *view = new WebView(created, created);
        if (!view->listen(QHostAddress::LocalHost, 0))
            std::abort();
        pageView = view;
        QUrl live = view->url();
        live.setScheme(QStringLiteral("ws"));
        live.setPath(QStringLiteral("/live"));
        // The web view answers the handshake in this thread's event loop.
        serveWhile([&] { page = std::make_unique<PageClient>(live); });
        return created;
    }();
    return m;
}
#endif

void reportRate(benchmark::State &state, qint64 requests)
{
    state.SetItemsProcessed(state.iterations() * requests);
    state.counters["x_real_module"] = benchmark::Counter(
        double(state.iterations() * requests) / kModulePerSecond, benchmark::Counter::kIsRate);
}

// The floor for one request in flight: a blocking echo server on a thread of its own, answering
// each two-byte request with one byte as the module does, with nothing else to do.
struct EchoServer
{
    int listener = -1;
    quint16 port = 0;
    std::thread thread;

    EchoServer()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0
            || ::listen(listener, 1) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            std::abort();
        port = ntohs(address.sin_port);
        thread = std::thread([this] {
            const int fd = ::accept(listener, nullptr, nullptr);
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            char request[2];
            for (;;) {
                qsizetype got = 0;
                while (got < 2) {
                    const ssize_t n = ::recv(fd, request + got, size_t(2 - got), 0);
                    if (n <= 0) {
                        ::close(fd);
                        return;
                    }
                    got += n;
                }
                const char ack = request[0];
                if (::send(fd, &ack, 1, 0) != 1)
                    break;
            }
            ::close(fd);
        });
    }
    ~EchoServer()
    {
        thread.join();
        ::close(listener);
    }
};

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

// One request, then its reply, then the next; the slowest round trip in milliseconds.
double talkInLockStep(Client &client, const QByteArray &requests)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration worst{};
    for (qsizetype i = 0; i < requests.size(); i += 2) {
        const Clock::time_point sent = Clock::now();
        ::send(client.fd, requests.constData() + i, 2, 0);
        client.readExactly(1);
        worst = std::max(worst, Clock::now() - sent);
    }
    return std::chrono::duration<double, std::milli>(worst).count();
}

void lockStepIn(benchmark::State &state, EthLcdServer *server, const std::string &name)
{
    const QByteArray requests = frames(2);
    Client client(server->serverPort());
    double worst = 0;
    for (auto _ : state)
        serveWhile([&] { worst = std::max(worst, talkInLockStep(client, requests)); });
    reportRate(state, requests.size() / 2);
    const auto known = bestWorstMs.find(name);
    bestWorstMs[name] = known == bestWorstMs.end() ? worst : std::min(known->second, worst);
    state.counters["worst_ms"] = worst;
}

void lockStep(benchmark::State &state)
{
    lockStepIn(state, window()->module()->server(), "ethlcd/lock-step/window");
}

void lockStepHeadless(benchmark::State &state)
{
    lockStepIn(state, headless()->server(), "ethlcd/lock-step/headless");
}

#ifdef DOTREL_LCD_HTTP
void lockStepWithPage(benchmark::State &state)
{
    lockStepIn(state, headlessWithPage()->server(), "ethlcd/lock-step/with-page");
}

void lockStepWithPageAndFlood(benchmark::State &state)
{
    EthLcdServer *server = headlessWithPage()->server();
    HttpFlood flood(pageView->serverPort(), kFloodClients);
    lockStepIn(state, server, "ethlcd/lock-step/with-page-and-flood");
    floodAnswered += flood.answered();
    floodRefused += flood.refused();
}
#endif

void echoFloor(benchmark::State &state)
{
    const QByteArray requests = frames(2);
    EchoServer echo;
    {
        Client client(echo.port);
        for (auto _ : state)
            talkInLockStep(client, requests);
    }
    reportRate(state, requests.size() / 2);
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
    // In rounds, each keeping its best: what the machine does meanwhile falls on all alike.
    for (int round = 0; round < kRounds; ++round) {
        benchmark::RegisterBenchmark("echo/lock-step", echoFloor)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("ethlcd/lock-step/headless", lockStepHeadless)->UseRealTime()->Unit(benchmark::kMillisecond);
#ifdef DOTREL_LCD_HTTP
        benchmark::RegisterBenchmark("ethlcd/lock-step/with-page", lockStepWithPage)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("ethlcd/lock-step/with-page-and-flood", lockStepWithPageAndFlood)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif
        benchmark::RegisterBenchmark("ethlcd/lock-step/window", lockStep)->UseRealTime()->Unit(benchmark::kMillisecond);
    }

    BestCounterReporter reporter("x_real_module");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double streamedRatio = reporter.best["ethlcd/streamed"];
    std::printf("\nethlcd streamed:  %.0f x the real module's 27,000 instructions/s (goal %.0f x): %s\n",
                streamedRatio, kGoal, streamedRatio >= kGoal ? "met" : "missed");
    const double floor = reporter.best["echo/lock-step"];
    const double headlessCost = floor / reporter.best["ethlcd/lock-step/headless"];
    const double windowCost = floor / reporter.best["ethlcd/lock-step/window"];
    std::printf("ethlcd lock-step: %.2f x the cost of a blocking echo server (goal at most %.2f x): "
                "%s; with the window on screen %.2f x\n",
                headlessCost, kLockStepGoal, headlessCost <= kLockStepGoal ? "met" : "missed",
                windowCost);
#ifdef DOTREL_LCD_HTTP
    const double withPageCost = floor / reporter.best["ethlcd/lock-step/with-page"];
    std::printf("ethlcd lock-step with a page connected: %.2f x the cost of a blocking echo server "
                "(goal at most %.2f x): %s; the page took %lld states%s\n",
                withPageCost, kLockStepWithPageGoal,
                withPageCost <= kLockStepWithPageGoal ? "met" : "missed",
                page ? static_cast<long long>(page->messages()) : 0LL,
                page && page->dropped() ? ", then was dropped for falling behind" : "");
    const double floodCost = floor / reporter.best["ethlcd/lock-step/with-page-and-flood"];
    const double worstAlone = bestWorstMs["ethlcd/lock-step/with-page"];
    const double worstFlooded = bestWorstMs["ethlcd/lock-step/with-page-and-flood"];
    const double floodRatio = worstAlone > 0 ? worstFlooded / worstAlone : 0;
    std::printf("ethlcd lock-step with a page and %d HTTP clients flooding: worst round trip %.2f "
                "ms against %.2f ms without them, %.2f x (goal at most %.2f x): %s; %.2f x the "
                "echo server's cost; the flood got %lld answers and %lld refusals\n",
                kFloodClients, worstFlooded, worstAlone, floodRatio, kFloodGoal,
                floodRatio <= kFloodGoal ? "met" : "missed", floodCost,
                static_cast<long long>(floodAnswered), static_cast<long long>(floodRefused));
    page.reset();
#endif
    benchmark::Shutdown();
    return 0;
}
