// SPDX-License-Identifier: MIT
// The ethlcd endpoint over loopback: each request answered as the device answers, requests split
// across packets, one client at a time, and clients that misbehave: flooding while they wait,
// half-closing, trickling, staying silent, queueing up in numbers.
#include "dotmatrixmodel.h"
#include "hd44780module.h"
#include "lines/ethlcdserver.h"
#include "lines/handoff.h"
#include "protocols/ethlcd.h"
#include "uHD44780.h"

#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <atomic>
#include <functional>
#include <random>
#include <thread>

#include <cerrno>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace uDotrel;
using namespace DotrelLcd;

namespace {

// An 8 x 2 module behind the endpoint, wired as dotrel-lcd wires it.
struct Endpoint
{
    DotMatrixModel model;
    Hd44780Module hardware{8, 2, &model};
    EthLcdProtocol protocol{&hardware};
    HandOff handOff{&protocol, HandOff::LockStepInterval};
    EthLcdServer server{&handOff};

    Endpoint() { server.listen(QHostAddress::LocalHost, 0); }
};

std::unique_ptr<QTcpSocket> connectTo(const Endpoint &e)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, e.server.serverPort());
    socket->waitForConnected(5000);
    return socket;
}

// Collects exactly \a size bytes, or what arrived within the time limit.
QByteArray receive(QTcpSocket &socket, qsizetype size)
{
    QByteArray got;
    QDeadlineTimer deadline(5000);
    while (got.size() < size && !deadline.hasExpired()) {
        if (socket.bytesAvailable() == 0)
            QTest::qWait(5);
        got += socket.read(size - got.size());
    }
    return got;
}

QByteArray exchange(QTcpSocket &socket, const QByteArray &request, qsizetype replySize)
{
    socket.write(request);
    return receive(socket, replySize);
}

// A plain socket, for what QTcpSocket does not do (shutdown of one direction, blocking sends).
int connectRaw(const Endpoint &e)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(e.server.serverPort());
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads from a plain socket without blocking the server's event loop, until \a size bytes, the
// end of the stream (\a atEnd) or the time limit.
QByteArray receiveRaw(int fd, qsizetype size, bool *atEnd = nullptr, int timeout = 20000)
{
    QByteArray got;
    bool end = false;
    QDeadlineTimer deadline(timeout);
    char buffer[64 * 1024];
    while (got.size() < size && !end && !deadline.hasExpired()) {
        const ssize_t n = ::recv(fd, buffer, size_t(qMin<qsizetype>(sizeof buffer, size - got.size())),
                                 MSG_DONTWAIT);
        if (n > 0)
            got.append(buffer, n);
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            end = true;
        else
            QTest::qWait(5);
    }
    if (atEnd)
        *atEnd = end;
    return got;
}

bool waitForEnd(int fd)
{
    bool end = false;
    const QByteArray more = receiveRaw(fd, 1, &end, 5000);
    return end && more.isEmpty();
}

// One-byte queries that leave the display alone, and what the device answers to each: any prefix
// of the stream is whole requests, and a lost or repeated byte shifts all later replies.
const QByteArray kQueryCycle("\x06\x07\x08\x03", 4);
const QByteArray kReplyCycle("\x06\x01\x07\x01\x08\x06\x03\x00", 8);

QByteArray queries(qsizetype count)
{
    return kQueryCycle.repeated(count / 4 + 1).left(count);
}

QByteArray repliesToQueries(qsizetype count)
{
    return kReplyCycle.repeated(count / 4 + 1).left(2 * count);
}

// Row \a y as the client's answered requests leave it: they reach the controller from the
// connection's thread a few milliseconds later unless someone reading the screen catches up.
QByteArray row(Endpoint &e, int y)
{
    e.handOff.applyHandedOver();
    QByteArray r;
    for (int x = 0; x < e.model.columns(); ++x)
        r.append(char(e.model.codeAt(x, y)));
    return r;
}

// Lets the event loop run (the endpoint's timers go on) until \a sent, the bytes a client thread
// has sent, has stood still for \a ticks of 10 ms, its sends blocked, or \a finished says it is
// done; at most 20 s.
bool waitForSenderToStop(const std::atomic<qint64> &sent, int ticks, const std::function<bool()> &finished)
{
    int ticksStill = 0;
    qint64 lastSent = -1;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ticksStill = sent == lastSent ? ticksStill + 1 : 0;
        lastSent = sent;
    });
    timer.start(10);
    return QTest::qWaitFor([&] { return ticksStill >= ticks || finished(); }, 20000);
}

} // namespace

class tst_EthLcdServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replies_data();
    void replies();
    void drivesTheController();
    void backlight();
    void requestSplitAcrossPackets();
    void dropConnectionServesTheNextClient();
    void secondClientWaitsForTheFirst();
    void silentClientGivesWayToAWaitingOne();
    void floodingClientIsThrottledWithoutBlocking();
    void garbageDoesNotHurtTheNextClient();
    void protocolFedByteByByte_data();
    void protocolFedByteByByte();
    void protocolTakesNothingAfterDropConnection();
    void waitingFloodStaysOutOfTheEndpoint();
    void halfClosedClientGetsEveryReply_data();
    void halfClosedClientGetsEveryReply();
    void clientKeepsTheDisplayOnlyWhileItCompletesRequests();
    void silentConnectionsCostOneIdleTimeout_data();
    void silentConnectionsCostOneIdleTimeout();
    void queueIsBounded();
};

void tst_EthLcdServer::replies_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("instruction") << QByteArray("\x01\x0C", 2) << QByteArray("\x01", 1);
    QTest::newRow("data") << QByteArray("\x02\x41", 2) << QByteArray("\x02", 1);
    QTest::newRow("buttons: none pressed") << QByteArray("\x03", 1) << QByteArray("\x03\x00", 2);
    QTest::newRow("backlight half") << QByteArray("\x04\x02", 2) << QByteArray("\x04", 1);
    QTest::newRow("backlight value unknown") << QByteArray("\x04\x07", 2) << QByteArray("\x0A", 1);
    QTest::newRow("beep") << QByteArray("\x05", 1) << QByteArray("\x05", 1);
    QTest::newRow("firmware version") << QByteArray("\x06", 1) << QByteArray("\x06\x01", 2);
    QTest::newRow("protocol version") << QByteArray("\x07", 1) << QByteArray("\x07\x01", 2);
    QTest::newRow("ENC revision") << QByteArray("\x08", 1) << QByteArray("\x08\x06", 2);
    QTest::newRow("unknown command") << QByteArray("\x0B", 1) << QByteArray("\x0A", 1);
    QTest::newRow("zero byte") << QByteArray("\x00", 1) << QByteArray("\x0A", 1);
    QTest::newRow("several in one packet")
        << QByteArray("\x01\x80\x06\x02\x41\xFF\x03", 7) << QByteArray("\x01\x06\x01\x02\x0A\x03\x00", 7);
}

void tst_EthLcdServer::replies()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);

    // The protocol version query behind it shows that nothing more came back.
    Endpoint e;
    auto client = connectTo(e);
    QCOMPARE(exchange(*client, request + '\x07', reply.size() + 2), reply + "\x07\x01");
}

void tst_EthLcdServer::drivesTheController()
{
    Endpoint e;
    auto client = connectTo(e);
    const QByteArray program("\x01\x38\x01\x0C\x01\x80\x02H\x02i\x01\xC2\x02!", 14);
    QCOMPARE(exchange(*client, program, 7), QByteArray("\x01\x01\x01\x02\x02\x01\x02", 7));
    QCOMPARE(row(e, 0), QByteArray("Hi      "));
    QCOMPARE(row(e, 1), QByteArray("  !     "));
}

void tst_EthLcdServer::backlight()
{
    Endpoint e;
    QList<Look::Backlight> seen;
    connect(&e.protocol, &ModuleProtocol::lookChanged, this,
            [&] { seen.append(e.protocol.look().backlight); });
    auto client = connectTo(e);
    exchange(*client, QByteArray("\x04\x03\x04\x02\x04\x01", 6), 3);
    e.handOff.applyHandedOver();
    QCOMPARE(seen, QList<Look::Backlight>({Look::Off, Look::Half, Look::On}));
}

// The lone 0x02 arrives with the two instructions that are answered; had the server taken it
// for a whole request, the replies would not line up.
void tst_EthLcdServer::requestSplitAcrossPackets()
{
    Endpoint e;
    auto client = connectTo(e);
    QCOMPARE(exchange(*client, QByteArray("\x01\x38\x01\x0C\x02", 5), 2), QByteArray("\x01\x01", 2));
    QCOMPARE(exchange(*client, QByteArray("Z\x06", 2), 3), QByteArray("\x02\x06\x01", 3));
    QCOMPARE(row(e, 0), QByteArray("Z       "));
}

void tst_EthLcdServer::dropConnectionServesTheNextClient()
{
    Endpoint e;
    auto first = connectTo(e);
    first->write(QByteArray("\x09\x06", 2));
    QTRY_COMPARE_WITH_TIMEOUT(first->state(), QAbstractSocket::UnconnectedState, 5000);
    QCOMPARE(first->readAll(), QByteArray());

    auto second = connectTo(e);
    QCOMPARE(exchange(*second, QByteArray("\x07", 1), 2), QByteArray("\x07\x01", 2));
}

void tst_EthLcdServer::secondClientWaitsForTheFirst()
{
    Endpoint e;
    auto first = connectTo(e);
    QCOMPARE(exchange(*first, QByteArray("\x06", 1), 2), QByteArray("\x06\x01", 2));
    auto second = connectTo(e);
    second->write(QByteArray("\x07", 1));
    QCOMPARE(exchange(*first, QByteArray("\x08", 1), 2), QByteArray("\x08\x06", 2));
    QCOMPARE(second->bytesAvailable(), 0);

    first->disconnectFromHost();
    QCOMPARE(receive(*second, 2), QByteArray("\x07\x01", 2));
}

// Silence alone loses nothing while nobody else wants the display; once someone waits, the
// silent client is dropped and the waiting one served.
void tst_EthLcdServer::silentClientGivesWayToAWaitingOne()
{
    Endpoint e;
    e.server.setIdleTimeout(100);
    auto first = connectTo(e);
    QTest::qWait(300); // an absence: three idle timeouts of silence, nobody waiting, lose nothing
    QCOMPARE(exchange(*first, QByteArray("\x06", 1), 2), QByteArray("\x06\x01", 2));

    auto second = connectTo(e);
    second->write(QByteArray("\x07", 1));
    QCOMPARE(receive(*second, 2), QByteArray("\x07\x01", 2));
    QTRY_COMPARE_WITH_TIMEOUT(first->state(), QAbstractSocket::UnconnectedState, 5000);
}

// A client that sends without ever reading its replies: the server stops reading it, the window
// keeps running its timers, and once the client is gone the next one is served.
void tst_EthLcdServer::floodingClientIsThrottledWithoutBlocking()
{
    Endpoint e;
    const int fd = connectRaw(e);
    QVERIFY(fd >= 0);

    constexpr qint64 kFlood = 32 * 1024 * 1024; // far more than the buffers on the way hold
    std::atomic<qint64> sent{0};
    std::atomic<bool> allSent{false};
    std::thread flooder([fd, &sent, &allSent] {
        const QByteArray chunk = QByteArray("\x02\x41").repeated(32 * 1024);
        while (sent < kFlood) {
            const ssize_t n = ::send(fd, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += n;
        }
        allSent = true;
    });

    // The window's timers go on while the client stands still, its sends blocked.
    QVERIFY(waitForSenderToStop(sent, 20, [&] { return allSent.load(); }));
    QVERIFY2(!allSent, "the server read everything the client sent");

    ::shutdown(fd, SHUT_RDWR);
    flooder.join();
    ::close(fd);

    auto next = connectTo(e);
    QCOMPARE(exchange(*next, QByteArray("\x07", 1), 2), QByteArray("\x07\x01", 2));
}

void tst_EthLcdServer::garbageDoesNotHurtTheNextClient()
{
    Endpoint e;
    std::mt19937 random(7);
    QByteArray garbage(256 * 1024, Qt::Uninitialized);
    for (char &c : garbage)
        c = char(random() & 0xFF);
    garbage.replace('\x09', '\x0B'); // no early goodbye: all of it is to be taken

    {
        auto client = connectTo(e);
        client->write(garbage);
        client->write(QByteArray("\x01", 1)); // ends cut short
        QVERIFY(client->waitForBytesWritten(5000));
        QTRY_VERIFY_WITH_TIMEOUT(client->bytesAvailable() > 0, 5000);
    }
    auto next = connectTo(e);
    const QByteArray program("\x01\x38\x01\x01\x01\x06\x01\x0C\x02Q", 10);
    QCOMPARE(exchange(*next, program, 5), QByteArray("\x01\x01\x01\x01\x02", 5));
    QCOMPARE(row(e, 0).left(1), QByteArray("Q"));
}

void tst_EthLcdServer::protocolFedByteByByte_data()
{
    replies_data();
}

// However the network cuts the requests, the replies are the same.
void tst_EthLcdServer::protocolFedByteByByte()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);

    Hd44780Module hardware(8, 2);
    EthLcdProtocol protocol(&hardware);
    QByteArray replies;
    for (char byte : std::as_const(request))
        replies += protocol.feed(QByteArrayView(&byte, 1));
    QCOMPARE(replies, reply);
}

void tst_EthLcdServer::protocolTakesNothingAfterDropConnection()
{
    Hd44780Module hardware(8, 2);
    EthLcdProtocol protocol(&hardware);
    QCOMPARE(protocol.feed(QByteArray("\x06\x09\x07", 3)), QByteArray("\x06\x01", 2));
    QVERIFY(protocol.dropRequested());
    QCOMPARE(protocol.feed(QByteArray("\x07", 1)), QByteArray());

    protocol.reset(); // the next client
    QCOMPARE(protocol.feed(QByteArray("\x07", 1)), QByteArray("\x07\x01", 2));
}

// A client that floods while another has the display: what it sends stays in the kernel, which
// stops it, and once served all of it is carried out, in order.
void tst_EthLcdServer::waitingFloodStaysOutOfTheEndpoint()
{
    Endpoint e;
    e.server.setIdleTimeout(60000);
    auto holder = connectTo(e);
    QCOMPARE(exchange(*holder, QByteArray("\x06", 1), 2), QByteArray("\x06\x01", 2));

    const int fd = connectRaw(e);
    QVERIFY(fd >= 0);
    timeval receiveTimeout{30, 0}; // the reader gives up rather than hang the test
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &receiveTimeout, sizeof receiveTimeout);
    constexpr qsizetype kFlood = 32 * 1024 * 1024; // far more than the buffers on the way hold
    const QByteArray program("\x01\x38\x01\x0C\x01\x80\x02Z", 8); // last, so it shows
    const QByteArray flood = queries(kFlood) + program;
    const QByteArray expected = repliesToQueries(kFlood) + QByteArray("\x01\x01\x01\x02", 4);

    std::atomic<qint64> sent{0};
    std::thread sender([&] {
        while (sent < flood.size()) {
            const ssize_t n = ::send(fd, flood.constData() + sent, size_t(flood.size() - sent),
                                     MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += n;
        }
    });
    std::atomic<qint64> received{0};
    std::atomic<bool> repliesMatch{true};
    std::atomic<bool> readerDone{false};
    std::thread reader([&] {
        char buffer[64 * 1024];
        while (received < expected.size()) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            if (QByteArrayView(buffer, n) != QByteArrayView(expected).sliced(received, n))
                repliesMatch = false;
            received += n;
        }
        readerDone = true;
    });

    // The sender comes to a stop while the holder keeps the display.
    QVERIFY(waitForSenderToStop(sent, 30, [&] { return sent == flood.size(); }));
    const bool allTaken = sent == flood.size();
    const qsizetype held = e.server.bufferedBytes();
    QCOMPARE(received.load(), 0);

    holder->disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(readerDone, 60000);
    sender.join();
    reader.join();
    ::close(fd);
    QVERIFY2(!allTaken, "the endpoint took everything the waiting client sent");
    QCOMPARE_LE(held, EthLcdServer::MaxUnsentReplies + 2 * EthLcdServer::SliceBytes);
    QCOMPARE(received.load(), expected.size());
    QVERIFY(repliesMatch);
    QCOMPARE(row(e, 0).left(1), QByteArray("Z"));
}

void tst_EthLcdServer::halfClosedClientGetsEveryReply_data()
{
    QTest::addColumn<bool>("untilStalled");
    QTest::newRow("a few requests") << false;
    // Most of the requests are still in the kernel, held back by unsent replies, when the end
    // of the client's input comes.
    QTest::newRow("held back by unread replies") << true;
}

void tst_EthLcdServer::halfClosedClientGetsEveryReply()
{
    QFETCH(bool, untilStalled);

    Endpoint e;
    const int fd = connectRaw(e);
    QVERIFY(fd >= 0);
    const QByteArray request = queries(untilStalled ? 64 * 1024 * 1024 : 7);
    qsizetype sent = 0;
    QElapsedTimer still;
    still.start();
    while (sent < request.size() && still.elapsed() < 300) {
        const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent),
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            still.restart();
        } else {
            QTest::qWait(10);
        }
    }
    QVERIFY(untilStalled ? sent < request.size() : sent == request.size());
    QCOMPARE(::shutdown(fd, SHUT_WR), 0);

    const QByteArray expected = repliesToQueries(sent);
    const QByteArray replies = receiveRaw(fd, expected.size(), nullptr, 60000);
    QCOMPARE(replies.size(), expected.size());
    QVERIFY(replies == expected);
    QVERIFY2(waitForEnd(fd), "the connection was not closed after the last reply");
    ::close(fd);

    auto next = connectTo(e);
    QCOMPARE(exchange(*next, QByteArray("\x07", 1), 2), QByteArray("\x07\x01", 2));
}

// A client polling the keypad keeps the display while another waits; once it only sends a
// request it never finishes, it gives way one idle timeout after its last complete request.
void tst_EthLcdServer::clientKeepsTheDisplayOnlyWhileItCompletesRequests()
{
    constexpr int kIdle = 1500;
    Endpoint e;
    e.server.setIdleTimeout(kIdle);
    auto first = connectTo(e);
    QCOMPARE(exchange(*first, QByteArray("\x03", 1), 2), QByteArray("\x03\x00", 2));
    auto second = connectTo(e);
    second->write(QByteArray("\x07", 1));

    QElapsedTimer polling;
    polling.start();
    while (polling.elapsed() < 2 * kIdle) {
        QCOMPARE(exchange(*first, QByteArray("\x03", 1), 2), QByteArray("\x03\x00", 2));
        QTest::qWait(150); // the client's own pace; the second must not be served meanwhile
    }
    QCOMPARE(second->bytesAvailable(), 0);

    QElapsedTimer sinceLastRequest;
    sinceLastRequest.start();
    QCOMPARE(exchange(*first, QByteArray("\x06", 1), 2), QByteArray("\x06\x01", 2));
    QTest::qWait(kIdle - 300); // late in the idle time, so that a timer it restarted would show
    first->write(QByteArray("\x01", 1)); // an instruction whose argument never comes
    const int servedWithin = kIdle + 600 - int(sinceLastRequest.elapsed());
    QTRY_VERIFY_WITH_TIMEOUT(second->bytesAvailable() >= 2, servedWithin);
    QCOMPARE(second->read(2), QByteArray("\x07\x01", 2));
    QTRY_COMPARE_WITH_TIMEOUT(first->state(), QAbstractSocket::UnconnectedState, 5000);
}

void tst_EthLcdServer::silentConnectionsCostOneIdleTimeout_data()
{
    QTest::addColumn<bool>("behindAClient");
    QTest::newRow("first in line") << false;
    QTest::newRow("behind a client that then leaves") << true;
}

// However many connections ahead of a client never send anything, it waits for them at most
// one idle timeout in all.
void tst_EthLcdServer::silentConnectionsCostOneIdleTimeout()
{
    QFETCH(bool, behindAClient);
    constexpr int kIdle = 500;
    Endpoint e;
    e.server.setIdleTimeout(kIdle);
    std::unique_ptr<QTcpSocket> holder;
    if (behindAClient) {
        holder = connectTo(e);
        QCOMPARE(exchange(*holder, QByteArray("\x06", 1), 2), QByteArray("\x06\x01", 2));
    }
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < 5; ++i)
        silent.push_back(connectTo(e));
    auto client = connectTo(e);
    client->write(QByteArray("\x07", 1));
    if (behindAClient) {
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(exchange(*holder, QByteArray("\x03", 1), 2), QByteArray("\x03\x00", 2));
            QTest::qWait(100); // the holder's pace; the client must not be served meanwhile
        }
        QCOMPARE(client->bytesAvailable(), 0);
        holder->disconnectFromHost();
    }
    // Five idle timeouts, one for each, would be 2.5 s.
    QTRY_COMPARE_WITH_TIMEOUT(client->bytesAvailable(), 2, kIdle + 1000);
    QCOMPARE(client->read(2), QByteArray("\x07\x01", 2));
}

// Connections beyond the queue's bound are closed at once; those in it keep their place.
void tst_EthLcdServer::queueIsBounded()
{
    Endpoint e;
    e.server.setIdleTimeout(60000);
    auto holder = connectTo(e);
    QCOMPARE(exchange(*holder, QByteArray("\x06", 1), 2), QByteArray("\x06\x01", 2));
    std::vector<std::unique_ptr<QTcpSocket>> waiting;
    for (int i = 0; i < EthLcdServer::MaxWaiting; ++i)
        waiting.push_back(connectTo(e));
    waiting.back()->write(QByteArray("\x07", 1));
    auto refused = connectTo(e);
    QTRY_COMPARE_WITH_TIMEOUT(refused->state(), QAbstractSocket::UnconnectedState, 5000);
    for (const auto &socket : waiting)
        QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);

    holder->disconnectFromHost();
    for (int i = 0; i + 1 < EthLcdServer::MaxWaiting; ++i)
        waiting[i]->disconnectFromHost();
    QCOMPARE(receive(*waiting.back(), 2), QByteArray("\x07\x01", 2));
}

QTEST_MAIN(tst_EthLcdServer)
#include "tst_ethlcdserver.moc"
