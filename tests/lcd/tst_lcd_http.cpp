// SPDX-License-Identifier: MIT
// dotrel-lcd --http as a browser and as a hostile peer meet it: the routes, what they show of
// the module, and the bounds that keep a bad client from growing the module's memory or keeping
// it from its LCD client.
#include "lcdhttputil.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtNetwork/QNetworkRequest>
#include <QtTest/QtTest>
#include <QtWebSockets/QWebSocket>

#include <functional>
#include <memory>
#include <vector>

using namespace lcdhttp;

namespace {

// What a hostile client does to its connection, step by step, until the server drops it.
using Attack = std::function<void(QTcpSocket &socket, int step)>;

QByteArray filler(qsizetype size)
{
    return QByteArray(size, 'a');
}

// A WebSocket to /live that keeps the messages it gets.
class LiveClient
{
public:
    LiveClient(quint16 port, const QByteArray &origin = QByteArray())
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString &message) { messages.append(message.toUtf8()); });
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/live").arg(port)));
        if (!origin.isEmpty())
            request.setRawHeader("Origin", origin);
        socket.open(request);
    }
    // Whether a message comes within \a ms (refused sockets never get one).
    bool waitForMessage(int ms = 10000)
    {
        const qsizetype had = messages.size();
        QDeadlineTimer deadline(ms);
        while (messages.size() == had && !deadline.hasExpired()
               && socket.state() != QAbstractSocket::UnconnectedState)
            QTest::qWait(20);
        return messages.size() > had;
    }
    QJsonObject last() const { return QJsonDocument::fromJson(messages.constLast()).object(); }

    QWebSocket socket;
    QList<QByteArray> messages;
};

} // namespace

Q_DECLARE_METATYPE(Attack)

class tst_LcdHttp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void routes_data();
    void routes();
    void showsTheModule();
    void showsBothControllersOfA40x4();
    void hostileClientDropped_data();
    void hostileClientDropped();
    void connectionsBeyondTheLimitRefused();
    void webSockets();
    void keysFromThePage();
    void hostAndOrigin_data();
    void hostAndOrigin();
    void connectionCloseHonoured();
    void floodAnswered429();
};

void tst_LcdHttp::routes_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("type");

    QTest::newRow("page") << QByteArray("GET") << QByteArray("/") << 200 << QByteArray("text/html");
    QTest::newRow("picture") << QByteArray("GET") << QByteArray("/screen.png") << 200
                             << QByteArray("image/png");
    QTest::newRow("text") << QByteArray("GET") << QByteArray("/screen.txt") << 200
                          << QByteArray("text/plain; charset=utf-8");
    QTest::newRow("state") << QByteArray("GET") << QByteArray("/state.json") << 200
                           << QByteArray("application/json");
    QTest::newRow("unknown path") << QByteArray("GET") << QByteArray("/index.html") << 404
                                  << QByteArray();
    QTest::newRow("the page's resource path")
        << QByteArray("GET") << QByteArray("/dotrel-lcd/web/index.html") << 404 << QByteArray();
    QTest::newRow("a file of the machine") << QByteArray("GET") << QByteArray("/../../etc/passwd")
                                           << 404 << QByteArray();
    QTest::newRow("POST") << QByteArray("POST") << QByteArray("/state.json") << 405 << QByteArray();
    QTest::newRow("DELETE") << QByteArray("DELETE") << QByteArray("/") << 405 << QByteArray();
    QTest::newRow("live without an upgrade") << QByteArray("GET") << QByteArray("/live") << 426
                                             << QByteArray();
}

void tst_LcdHttp::routes()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(QByteArray, type);

    Module module;
    QVERIFY(module.started());
    const Reply reply = get(module.httpPort, path, method);
    QCOMPARE(reply.status, status);
    if (!type.isEmpty())
        QVERIFY2(reply.head.contains("Content-Type: " + type), reply.head.constData());
    if (status == 405)
        QVERIFY(reply.head.contains("Allow: GET"));
}

// The routes show what the LCD client wrote: text through the ROM's map, the dump's very
// picture, and the chip's registers.
void tst_LcdHttp::showsTheModule()
{
    Module module;
    QVERIFY(module.started());
    EthLcd lcd(module.lcdPort);
    QVERIFY(lcd.init());
    // A CGRAM pattern for code 1, then text with an umlaut, a user glyph and a Greek letter.
    const QByteArray pattern = QByteArray::fromHex("0e1111111f11110a");
    QVERIFY(lcd.instruction(0x40 | 8) && lcd.data(pattern));
    QVERIFY(lcd.print(0, "M\xf5ller"));
    QVERIFY(lcd.print(1, QByteArray("x") + char(1) + "y"));
    QVERIFY(lcd.print(3, "   \xe4"));
    QVERIFY(lcd.instruction(0x80 | 0x42)); // cursor to row 1, column 2
    QVERIFY(lcd.instruction(0x0D));        // blinking block
    QVERIFY(lcd.request(0x04, 0x02));      // half backlight

    QCOMPARE(QString::fromUtf8(get(module.httpPort, "/screen.txt").body),
             QStringLiteral("Müller\nx\uFFFDy\n\n   \u03BC\n"));

    const QJsonObject state = QJsonDocument::fromJson(get(module.httpPort, "/state.json").body).object();
    QCOMPARE(state.value(QLatin1String("columns")).toInt(), 20);
    QCOMPARE(state.value(QLatin1String("rows")).toInt(), 4);
    QCOMPARE(state.value(QLatin1String("rom")).toString(), QStringLiteral("A00"));
    QCOMPARE(state.value(QLatin1String("display")).toBool(), true);
    const QByteArray ddram = QByteArray::fromHex(state.value(QLatin1String("ddram")).toString().toLatin1());
    QCOMPARE(ddram.size(), 80);
    QCOMPARE(ddram.left(6), QByteArray("M\xf5ller"));
    QCOMPARE(ddram.mid(40, 3), QByteArray("x\x01y"));
    QCOMPARE(ddram.mid(60, 4), QByteArray("   \xe4")); // row 3 starts at address 0x54
    QCOMPARE(state.value(QLatin1String("cgram")).toArray().at(1).toString().toLatin1(),
             pattern.toHex());
    const QJsonObject cursor = state.value(QLatin1String("cursor")).toObject();
    QCOMPARE(cursor.value(QLatin1String("x")).toInt(), 2);
    QCOMPARE(cursor.value(QLatin1String("y")).toInt(), 1);
    QCOMPARE(cursor.value(QLatin1String("address")).toInt(), 0x42);
    QCOMPARE(cursor.value(QLatin1String("blink")).toBool(), true);
    QCOMPARE(cursor.value(QLatin1String("underline")).toBool(), false);
    QCOMPARE(state.value(QLatin1String("backlight")).toString(), QStringLiteral("half"));
    QCOMPARE(state.value(QLatin1String("contrast")).toInt(), 128);

    // The blinking cursor must hold still for the two pictures to be one.
    QVERIFY(lcd.instruction(0x0C));
    const QImage dumped = module.dumpPicture().convertToFormat(QImage::Format_RGB32);
    const QImage served = QImage::fromData(get(module.httpPort, "/screen.png").body, "PNG")
                              .convertToFormat(QImage::Format_RGB32);
    QVERIFY(!dumped.isNull());
    QCOMPARE(served.size(), dumped.size());
    QVERIFY(served == dumped);
}

// An LK404-55 on the serial line: each half has its controller, with its own cursor and CGRAM;
// the state gives both, and the glyphs the page draws for the lower half's custom character.
void tst_LcdHttp::showsBothControllersOfA40x4()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("lk404"));
    Module module(lk404(link));
    QVERIFY(module.started());
    const int line = openSerialLine(link);
    QVERIFY(line >= 0);

    // Custom character 0 (which the firmware loads into both controllers), shown in row 0 and
    // row 3; then the underline cursor at column 5 of row 2, in the lower half.
    const QByteArray pattern = QByteArray::fromHex("1f11150e04041f00");
    const QByteArray bytes = QByteArray("\xfeN\x00", 3) + pattern + QByteArray("\xfeG\x01\x01up\x00", 7)
                             + QByteArray("\xfeG\x01\x04\x00ok", 7) + "\xfeG\x05\x03\xfeJ";
    QCOMPARE(::write(line, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));

    QJsonObject state;
    QJsonArray controllers;
    const auto lowerCursorShows = [&]() {
        state = QJsonDocument::fromJson(get(module.httpPort, "/state.json").body).object();
        controllers = state.value(QLatin1String("controllers")).toArray();
        return controllers.size() == 2 && !state.value(QLatin1String("secondCursorGlyph")).isNull();
    };
    QTRY_VERIFY_WITH_TIMEOUT(lowerCursorShows(), 10000);
    ::close(line);

    QCOMPARE(state.value(QLatin1String("rows")).toInt(), 4);
    for (const QJsonValue &controller : controllers)
        QCOMPARE(controller[QLatin1String("cgram")][0].toString().toLatin1(), pattern.toHex());
    const QJsonObject upper = controllers.at(0).toObject();
    const QJsonObject lower = controllers.at(1).toObject();
    QCOMPARE(QByteArray::fromHex(upper[QLatin1String("ddram")].toString().toLatin1()).left(3),
             QByteArray("up\x00", 3));
    QCOMPARE(QByteArray::fromHex(lower[QLatin1String("ddram")].toString().toLatin1()).mid(40, 3),
             QByteArray("\x00ok", 3));
    // The cursor is the controller's whose half holds the address, in rows of the whole glass.
    const QJsonObject cursor = lower[QLatin1String("cursor")].toObject();
    QCOMPARE(cursor[QLatin1String("x")].toInt(), 4);
    QCOMPARE(cursor[QLatin1String("y")].toInt(), 2);
    QCOMPARE(cursor[QLatin1String("underline")].toBool(), true);
    QCOMPARE(upper[QLatin1String("cursor")][QLatin1String("underline")].toBool(), false);
    QVERIFY(state.value(QLatin1String("cursorGlyph")).isNull());

    // The lower half's code 0 shows as glyph 8, whose dots are the pattern's.
    const QByteArray cells = QByteArray::fromHex(state.value(QLatin1String("cells")).toString().toLatin1());
    QCOMPARE(cells.size(), 160);
    QCOMPARE(int(cells.at(2)), 0);
    QCOMPARE(int(cells.at(120)), 8);
    const QJsonObject glyphs = state.value(QLatin1String("glyphs")).toObject();
    for (const char *code : {"0", "8"}) {
        const QJsonArray columns = glyphs.value(QLatin1String(code)).toArray();
        QCOMPARE(columns.size(), 5);
        for (int c = 0; c < 5; ++c) {
            int expected = 0;
            for (int r = 0; r < 8; ++r)
                expected |= ((quint8(pattern.at(r)) >> (4 - c)) & 1) << r;
            QCOMPARE(columns.at(c).toInt() & 0xFF, expected);
        }
    }
}

void tst_LcdHttp::hostileClientDropped_data()
{
    QTest::addColumn<Attack>("attack");

    QTest::newRow("malformed request line") << Attack([](QTcpSocket &s, int step) {
        if (step == 0)
            s.write("\x01\x02 nonsense\r\n\r\n");
    });
    QTest::newRow("request line without end") << Attack([](QTcpSocket &s, int) {
        if (s.bytesToWrite() < 65536)
            s.write(filler(65536));
    });
    QTest::newRow("headers without end") << Attack([](QTcpSocket &s, int step) {
        if (step == 0)
            s.write("GET / HTTP/1.1\r\n");
        if (s.bytesToWrite() < 65536)
            s.write(QByteArray("X-Padding: " + filler(100) + "\r\n").repeated(500));
    });
    QTest::newRow("body of 100 MB") << Attack([](QTcpSocket &s, int step) {
        if (step == 0)
            s.write("POST /state.json HTTP/1.1\r\nContent-Length: 100000000\r\n\r\n");
        if (s.bytesToWrite() < 1 << 20)
            s.write(filler(1 << 20));
    });
    // Slowloris: a header byte now and then, never the end of the head.
    QTest::newRow("slow headers") << Attack([](QTcpSocket &s, int step) {
        s.write(step == 0 ? QByteArray("GET / HTTP/1.1\r\nX-Slow: ") : QByteArray("a"));
    });
}

// The hostile client loses its connection in a few seconds, and meanwhile the ethlcd client is
// answered as ever; what the hostile one sent does not pile up in the module's memory.
void tst_LcdHttp::hostileClientDropped()
{
    QFETCH(Attack, attack);

    Module module;
    QVERIFY(module.started());
    EthLcd lcd(module.lcdPort);
    QVERIFY(lcd.init());
    const qint64 peakBefore = module.peakResidentKiB();

    QTcpSocket attacker;
    attacker.connectToHost(QStringLiteral("127.0.0.1"), module.httpPort);
    QVERIFY(attacker.waitForConnected(5000));
    qint64 sent = 0;
    connect(&attacker, &QTcpSocket::bytesWritten, this, [&sent](qint64 bytes) { sent += bytes; });
    QElapsedTimer clock;
    clock.start();
    for (int step = 0; attacker.state() == QAbstractSocket::ConnectedState; ++step) {
        QVERIFY2(clock.elapsed() < 30000, "the hostile client is still connected after 30 s");
        attack(attacker, step);
        attacker.waitForBytesWritten(50);
        attacker.waitForReadyRead(50);
        attacker.readAll();
        if (step % 4 == 0)
            QVERIFY2(lcd.alive(), "the ethlcd client got no answer");
        QThread::msleep(100);
    }
    QVERIFY(lcd.alive());
    // The module read no more than its request bound, however much was sent.
    const qint64 grown = module.peakResidentKiB() - peakBefore;
    qInfo("sent %lld KiB; the module grew by %lld KiB", sent / 1024, grown);
    QVERIFY2(grown < 4096, qPrintable(QStringLiteral("grew by %1 KiB").arg(grown)));
    // And it still serves.
    QCOMPARE(get(module.httpPort, "/screen.txt").status, 200);
}

// Idle connections up to the limit are held; beyond it each is told 503 and closed, the ethlcd
// client is answered all the while, and once they go the view serves again.
void tst_LcdHttp::connectionsBeyondTheLimitRefused()
{
    Module module;
    QVERIFY(module.started());
    EthLcd lcd(module.lcdPort);
    QVERIFY(lcd.init());

    constexpr int limit = 32;
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < limit; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->connectToHost(QStringLiteral("127.0.0.1"), module.httpPort);
        QVERIFY(held.back()->waitForConnected(5000));
        held.back()->write("GET / HTTP/1.1\r\n"); // and no more
        held.back()->flush();
    }
    QVERIFY(lcd.alive());
    // Accepted in order, so the server has counted them before it takes the next.
    const Reply refused = get(module.httpPort, "/screen.txt");
    QCOMPARE(refused.status, 503);
    QVERIFY(lcd.alive());

    held.clear();
    QDeadlineTimer deadline(10000);
    int status = 0;
    while ((status = get(module.httpPort, "/screen.txt").status) != 200 && !deadline.hasExpired())
        QTest::qWait(100);
    QCOMPARE(status, 200);
}

// The live socket: the state first, then every change; at most 8 at once, none from another
// site's page; a socket that goes makes room.
void tst_LcdHttp::webSockets()
{
    Module module;
    QVERIFY(module.started());
    EthLcd lcd(module.lcdPort);
    QVERIFY(lcd.init());

    std::vector<std::unique_ptr<LiveClient>> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<LiveClient>(module.httpPort));
        QVERIFY2(clients.back()->waitForMessage(), qPrintable(QString::number(i)));
    }
    const QJsonObject first = clients.front()->last();
    QCOMPARE(first.value(QLatin1String("columns")).toInt(), 20);
    QVERIFY(first.value(QLatin1String("sent")).toDouble() > 0);

    LiveClient ninth(module.httpPort);
    QVERIFY(!ninth.waitForMessage(3000));
    QVERIFY(lcd.alive());

    // A change reaches every open socket.
    QVERIFY(lcd.print(0, "Hi"));
    for (auto &client : clients) {
        QDeadlineTimer deadline(10000);
        while (!client->last().value(QLatin1String("cells")).toString().startsWith(
                   QLatin1String("4869"))
               && client->waitForMessage(int(deadline.remainingTime()))) {
        }
        QVERIFY(client->last().value(QLatin1String("cells")).toString().startsWith(
            QLatin1String("4869")));
    }

    // Gone once the view has answered its close, and the view lets it go as it answers.
    clients.back()->socket.close();
    QTRY_COMPARE_WITH_TIMEOUT(clients.back()->socket.state(), QAbstractSocket::UnconnectedState,
                              10000);
    clients.pop_back();
    LiveClient foreign(module.httpPort, "http://elsewhere.example");
    QVERIFY(!foreign.waitForMessage(3000));
    LiveClient next(module.httpPort, QByteArray("http://127.0.0.1:") + QByteArray::number(module.httpPort));
    QVERIFY(next.waitForMessage());
    QVERIFY(lcd.alive());

    // WebSockets that come and go give their connections back: more of them than the view
    // holds connections, and it still serves.
    clients.clear();
    for (int i = 0; i < 40; ++i) {
        LiveClient passing(module.httpPort);
        QVERIFY2(passing.waitForMessage(), qPrintable(QString::number(i)));
    }
    QCOMPARE(get(module.httpPort, "/screen.txt").status, 200);
}

// The page's buttons press the module's keys, which its client reads; a browser that goes lets go
// of what it held, and what is not a key is ignored.
void tst_LcdHttp::keysFromThePage()
{
    Module module;
    QVERIFY(module.started());
    EthLcd lcd(module.lcdPort);
    QVERIFY(lcd.init());
    const int left = 0x04; // the board's bit for Left, low while pressed
    QVERIFY(lcd.buttons() & left);

    auto page = std::make_unique<LiveClient>(module.httpPort);
    QVERIFY(page->waitForMessage());
    QCOMPARE(page->last().value(QLatin1String("keys")).toBool(), true);
    for (const char *message : {"not json", "{\"key\": \"sideways\", \"pressed\": true}",
                                "{\"key\": \"left\"}", "{\"key\": \"left\", \"pressed\": true}"})
        page->socket.sendTextMessage(QString::fromLatin1(message));
    QTRY_VERIFY_WITH_TIMEOUT(!(lcd.buttons() & left), 10000);
    QCOMPARE(lcd.buttons() | left, 0xFF); // no other key

    page.reset();
    QTRY_VERIFY_WITH_TIMEOUT(lcd.buttons() & left, 10000);
}

void tst_LcdHttp::hostAndOrigin_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("host"); // PORT stands for the view's port
    QTest::addColumn<QByteArray>("origin"); // null: none sent
    QTest::addColumn<int>("status");

    const QByteArray live("/live");
    const QByteArray state("/state.json");
    const QByteArray own("127.0.0.1:PORT");
    QTest::newRow("by address") << state << own << QByteArray() << 200;
    QTest::newRow("by localhost") << state << QByteArray("LocalHost:PORT") << QByteArray() << 200;
    QTest::newRow("by IPv6 loopback") << state << QByteArray("[::1]:PORT") << QByteArray() << 200;
    QTest::newRow("evil host") << state << QByteArray("evil.example:PORT") << QByteArray() << 421;
    QTest::newRow("wrong port") << state << QByteArray("127.0.0.1:1") << QByteArray() << 421;
    QTest::newRow("no port") << state << QByteArray("localhost") << QByteArray() << 421;
    QTest::newRow("two hosts") << state << QByteArray("127.0.0.1:PORT\r\nHost: evil.example:PORT")
                               << QByteArray() << 421;
    QTest::newRow("no host") << state << QByteArray() << QByteArray() << 400;
    QTest::newRow("rebinding: socket") << live << QByteArray("evil.example:PORT")
                                       << QByteArray("http://evil.example:PORT") << 421;
    QTest::newRow("rebinding: route") << state << QByteArray("evil.example:PORT")
                                      << QByteArray("http://evil.example:PORT") << 421;
    QTest::newRow("evil origin") << live << own << QByteArray("http://evil.example:PORT") << 403;
    QTest::newRow("evil origin, route") << state << own << QByteArray("http://evil.example") << 403;
    QTest::newRow("ftp origin") << live << own << QByteArray("ftp://127.0.0.1:PORT") << 403;
    QTest::newRow("null origin") << live << own << QByteArray("null") << 403;
    QTest::newRow("origin, wrong port") << live << own << QByteArray("http://127.0.0.1:1") << 403;
    QTest::newRow("origin with a path") << live << own << QByteArray("http://127.0.0.1:PORT/x")
                                        << 403;
    QTest::newRow("own origin") << live << own << QByteArray("http://127.0.0.1:PORT") << 101;
    QTest::newRow("localhost origin") << live << QByteArray("localhost:PORT")
                                      << QByteArray("http://localhost:PORT") << 101;
    QTest::newRow("no origin") << live << own << QByteArray() << 101;
}

// A page of another site reaches the view only through a name its DNS points here, which the
// view does not answer to: neither the routes nor the WebSocket, whose keys reach the client.
// A refused request ends its connection.
void tst_LcdHttp::hostAndOrigin()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, origin);
    QFETCH(int, status);

    Module module;
    QVERIFY(module.started());
    const QByteArray port = QByteArray::number(module.httpPort);
    QByteArray request = "GET " + path + " HTTP/1.1\r\n";
    if (!host.isEmpty())
        request += "Host: " + host.replace("PORT", port) + "\r\n";
    if (!origin.isNull())
        request += "Origin: " + origin.replace("PORT", port) + "\r\n";
    if (path == "/live")
        request += "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), module.httpPort);
    QVERIFY(socket.waitForConnected(5000));
    socket.write(request + "\r\n");
    const Reply reply = readReply(socket);
    QCOMPARE(reply.status, status);
    if (status >= 400) {
        QVERIFY(reply.head.contains("Connection: close"));
        QVERIFY(socket.state() == QAbstractSocket::UnconnectedState
                || socket.waitForDisconnected(10000));
    }
}

// An answer to a request that asks to close the connection closes it: more such requests than
// the view holds connections, each socket left open by the client, are all served.
void tst_LcdHttp::connectionCloseHonoured()
{
    Module module;
    QVERIFY(module.started());
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 40; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        QTcpSocket &socket = *sockets.back();
        socket.connectToHost(QStringLiteral("127.0.0.1"), module.httpPort);
        QVERIFY(socket.waitForConnected(5000));
        socket.write("GET /screen.txt HTTP/1.1\r\nHost: localhost:"
                     + QByteArray::number(module.httpPort) + "\r\nConnection: close\r\n\r\n");
        const Reply reply = readReply(socket);
        QVERIFY2(reply.status == 200, qPrintable(QString::number(i)));
        QVERIFY(reply.head.contains("Connection: close"));
        QVERIFY(socket.state() == QAbstractSocket::UnconnectedState
                || socket.waitForDisconnected(10000));
    }
}

// Many connections asking at once: beyond the view's bound they are told to come back later,
// the others served, and the ethlcd client answered all the while.
void tst_LcdHttp::floodAnswered429()
{
    Module module;
    QVERIFY(module.started());
    EthLcd lcd(module.lcdPort);
    QVERIFY(lcd.init());
    const QByteArray request = "GET /state.json HTTP/1.1\r\nHost: 127.0.0.1:"
                               + QByteArray::number(module.httpPort) + "\r\n\r\n";
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 24; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QStringLiteral("127.0.0.1"), module.httpPort);
        QVERIFY(sockets.back()->waitForConnected(5000));
    }
    QList<int> statuses;
    for (int round = 0; round < 5; ++round) {
        for (auto &socket : sockets)
            socket->write(request);
        for (auto &socket : sockets) {
            const Reply reply = readReply(*socket);
            statuses.append(reply.status);
            if (reply.status == 429)
                QVERIFY(reply.head.contains("Retry-After: 1"));
        }
        QVERIFY(lcd.alive());
    }
    QVERIFY2(statuses.contains(429), "no request was refused");
    QCOMPARE(statuses.count(200) + statuses.count(429), statuses.size());
    QTest::qWait(1000);
    QCOMPARE(get(module.httpPort, "/state.json").status, 200);
}

QTEST_GUILESS_MAIN(tst_LcdHttp)
#include "tst_lcd_http.moc"
