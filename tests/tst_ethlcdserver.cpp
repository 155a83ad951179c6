// The ethlcd endpoint over loopback: each request answered as the device answers, requests split
// across packets, one client at a time, and clients that misbehave.
#include "ethlcdserver.h"
#include "uDotrel.h"
#include "uHD44780.h"

#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <atomic>
#include <random>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace uDotrel;

namespace {

struct Endpoint
{
    TDotrel display;
    THD44780 lcd{&display};
    EthLcdServer server{&lcd};

    Endpoint()
    {
        display.SetLCDColumns(8);
        display.SetLCDRows(2);
        lcd.Refresh();
        server.listen(QHostAddress::LocalHost, 0);
    }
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

QByteArray row(const TDotrel &d, int y)
{
    QByteArray r;
    for (int x = 0; x < d.LCDColumns(); ++x)
        r.append(char(d.CharAt(quint8(x), quint8(y))));
    return r;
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
    QCOMPARE(row(e.display, 0), QByteArray("Hi      "));
    QCOMPARE(row(e.display, 1), QByteArray("  !     "));
}

void tst_EthLcdServer::backlight()
{
    Endpoint e;
    QSignalSpy spy(&e.server, &EthLcdServer::backlightChanged);
    auto client = connectTo(e);
    exchange(*client, QByteArray("\x04\x03\x04\x02\x04\x01", 6), 3);
    QCOMPARE(spy.size(), 3);
    QCOMPARE(spy.at(0).at(0).value<EthLcdServer::Backlight>(), EthLcdServer::BacklightOff);
    QCOMPARE(spy.at(1).at(0).value<EthLcdServer::Backlight>(), EthLcdServer::BacklightHalf);
    QCOMPARE(spy.at(2).at(0).value<EthLcdServer::Backlight>(), EthLcdServer::BacklightOn);
}

// The lone 0x02 arrives with the two instructions that are answered; had the server taken it
// for a whole request, the replies would not line up.
void tst_EthLcdServer::requestSplitAcrossPackets()
{
    Endpoint e;
    auto client = connectTo(e);
    QCOMPARE(exchange(*client, QByteArray("\x01\x38\x01\x0C\x02", 5), 2), QByteArray("\x01\x01", 2));
    QCOMPARE(exchange(*client, QByteArray("Z\x06", 2), 3), QByteArray("\x02\x06\x01", 3));
    QCOMPARE(row(e.display, 0), QByteArray("Z       "));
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
    QTest::qWait(300);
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
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(e.server.serverPort());
    QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);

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
    int ticksStill = 0;
    qint64 lastSent = -1;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] {
        ticksStill = sent == lastSent ? ticksStill + 1 : 0;
        lastSent = sent;
    });
    timer.start(10);
    QTRY_VERIFY_WITH_TIMEOUT(ticksStill >= 20 || allSent, 20000);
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
    QCOMPARE(row(e.display, 0).left(1), QByteArray("Q"));
}

QTEST_MAIN(tst_EthLcdServer)
#include "tst_ethlcdserver.moc"
