// SPDX-License-Identifier: MIT
// What the web view decides from a request's head alone (lcd/web/webrequest.h): which names it
// answers to, which origins may open its WebSocket, and the page's key messages. The same
// functions the server calls, without a socket; tst_lcd_http meets them through the server.
#include "web/webrequest.h"

#include <QtTest/QtTest>

using namespace DotrelLcd::WebRequest;

namespace {

// A view bound to a LAN address on port 8080, also reached as lcd.example.org.
Audience lan()
{
    // The names carry no port. It is given once beside them, so a head can fail on its port as
    // well as on its name. "localhost" and "::1", which rows below expect to pass, can only come
    // from loopbackNames(), as the two names added here are others.
    return {loopbackNames() + QList<QByteArray>{"192.168.1.20", "lcd.example.org"}, 8080};
}

} // namespace

// QtTest runs each _data slot before the test of the same name and then the test once per row.
// QFETCH finds a column by its name and exact type, so a column and its fetch must change
// together. normalNames() and tokenBucketPaces() have no table and check their calls in sequence.
class tst_WebRequest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void host_data();
    void host();
    void origin_data();
    void origin();
    void classifies_data();
    void classifies();
    void keyMessage_data();
    void keyMessage();
    void normalNames();
    void tokenBucketPaces();
};

void tst_WebRequest::host_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("localhost") << QByteArray("localhost:8080") << true;
    // Host names compare without regard to case, so this matches the lower-case entry in lan().
    QTest::newRow("case") << QByteArray("LCD.Example.ORG:8080") << true;
    QTest::newRow("IPv6 loopback") << QByteArray("[::1]:8080") << true;
    QTest::newRow("bound address") << QByteArray("192.168.1.20:8080") << true;
    QTest::newRow("rebinding name") << QByteArray("evil.example:8080") << false;
    // The whole name has to match. A test of the ending alone would let this one through.
    QTest::newRow("a name ending in ours") << QByteArray("evil.lcd.example.org:8080") << false;
    // A missing port means the scheme's default, not 8080, so a bare name is refused even though
    // the name itself is allowed.
    QTest::newRow("default port") << QByteArray("localhost") << false;
    QTest::newRow("wrong port") << QByteArray("localhost:8081") << false;
    // Read as a number, 08080 is 8080. The row holds that the spelling counts too.
    QTest::newRow("leading zero") << QByteArray("localhost:08080") << false;
    QTest::newRow("empty port") << QByteArray("localhost:") << false;
    // 73616 is 65536 + 8080, so a port cut down to 16 bits would come out as 8080 and pass.
    QTest::newRow("port too big") << QByteArray("localhost:73616") << false;
    // Without brackets this can also be read as one IPv6 address, so where the port starts is not
    // certain.
    QTest::newRow("IPv6 unbracketed") << QByteArray("::1:8080") << false;
    // In a URL the part before the @ is user info and the host is what follows. An allowed name in
    // front must not count.
    QTest::newRow("user info") << QByteArray("localhost@evil.example:8080") << false;
    // The first entry alone would pass, so the value must be judged whole and not up to the comma.
    QTest::newRow("two joined") << QByteArray("localhost:8080, evil.example:8080") << false;
    QTest::newRow("trailing dot") << QByteArray("localhost.:8080") << false;
    QTest::newRow("empty") << QByteArray("") << false;
}

void tst_WebRequest::host()
{
    QFETCH(QByteArray, host);
    QFETCH(bool, allowed);
    QCOMPARE(hostAllowed(host, lan()), allowed);
}

void tst_WebRequest::origin_data()
{
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("own page") << QByteArray("http://localhost:8080") << true;
    // https is accepted although the audience names no scheme; name and port still have to match.
    QTest::newRow("through TLS") << QByteArray("https://lcd.example.org:8080") << true;
    // An origin leaves out its scheme's default port, so this one means 443, not the 8080 of
    // lan().
    QTest::newRow("https default port") << QByteArray("https://lcd.example.org") << false;
    QTest::newRow("other site") << QByteArray("http://evil.example:8080") << false;
    QTest::newRow("ftp") << QByteArray("ftp://localhost:8080") << false;
    QTest::newRow("file") << QByteArray("file://") << false;
    // Browsers send the word null for a page with no origin of its own, such as a sandboxed frame.
    QTest::newRow("null") << QByteArray("null") << false;
    // An origin is scheme, host and port only; even a lone slash after it makes it something else.
    QTest::newRow("with a path") << QByteArray("http://localhost:8080/") << false;
    // Unlike the host's name, the scheme is matched as written. Browsers send it in lower case.
    QTest::newRow("scheme upper case") << QByteArray("HTTP://localhost:8080") << false;
}

void tst_WebRequest::origin()
{
    QFETCH(QByteArray, origin);
    QFETCH(bool, allowed);
    QCOMPARE(originAllowed(origin, lan()), allowed);
}

// Several rows break more than one rule, and the expected status then fixes which check comes
// first. The route of a row with a status of 400 or more is not compared, see classifies().
void tst_WebRequest::classifies_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<QByteArray>("upgrade");
    QTest::addColumn<QByteArray>("connection");
    QTest::addColumn<int>("route");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("close");

    const QByteArray own("localhost:8080");
    // A null array stands for a header that is not there. The "empty origin" row passes
    // QByteArray(""), which is empty but not null: operator== calls the two equal, yet the answers
    // have to differ.
    const QByteArray none;
    const int live = int(Route::Live);
    QTest::newRow("state") << QByteArray("GET") << QByteArray("/state.json") << own << none << none
                           << none << int(Route::State) << 200 << false;
    // Connection is a comma-separated list, matched without case: "Close" counts although it comes
    // second and has a capital.
    QTest::newRow("asks to close") << QByteArray("GET") << QByteArray("/") << own << none << none
                                   << QByteArray("keep-alive, Close") << int(Route::Page) << 200
                                   << true;
    QTest::newRow("socket") << QByteArray("GET") << QByteArray("/live") << own
                            << QByteArray("http://localhost:8080") << QByteArray("WebSocket")
                            << QByteArray("Upgrade") << live << 101 << false;
    QTest::newRow("no host") << QByteArray("GET") << QByteArray("/") << none << none << none
                             << none << int(Route::None) << 400 << true;
    // Host and Origin agree with each other here, as they do after DNS rebinding, so comparing
    // just those two would accept it. The Host has to be held against lan(), and that gives 421
    // before the Origin's 403.
    QTest::newRow("rebinding") << QByteArray("GET") << QByteArray("/live")
                               << QByteArray("evil.example:8080")
                               << QByteArray("http://evil.example:8080")
                               << QByteArray("websocket") << none << int(Route::None) << 421
                               << true;
    QTest::newRow("empty origin") << QByteArray("GET") << QByteArray("/live") << own
                                  << QByteArray("") << QByteArray("websocket") << none
                                  << int(Route::None) << 403 << true;
    // Both the path and the host are wrong. 421 rather than 404 shows that the host is judged
    // first.
    QTest::newRow("unknown path, bad host") << QByteArray("GET") << QByteArray("/x")
                                            << QByteArray("evil.example") << none << none << none
                                            << int(Route::None) << 421 << true;
    QTest::newRow("unknown path") << QByteArray("GET") << QByteArray("/x") << own << none << none
                                  << none << int(Route::None) << 404 << true;
    QTest::newRow("POST") << QByteArray("POST") << QByteArray("/") << own << none << none << none
                          << int(Route::Page) << 405 << true;
    QTest::newRow("live, no upgrade") << QByteArray("GET") << QByteArray("/live") << own << none
                                      << none << none << live << 426 << true;
    QTest::newRow("upgrade elsewhere") << QByteArray("GET") << QByteArray("/") << own << none
                                       << QByteArray("websocket") << none << int(Route::Page)
                                       << 400 << true;
}

void tst_WebRequest::classifies()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, origin);
    QFETCH(QByteArray, upgrade);
    QFETCH(QByteArray, connection);
    QFETCH(int, route);
    QFETCH(int, status);
    QFETCH(bool, close);

    // The six values go in by position and share one type here, so two of them swapped would still
    // compile.
    const Decision decision = classify({method, path, host, origin, upgrade, connection}, lan());
    QCOMPARE(decision.status, status);
    QCOMPARE(decision.close, close);
    // A refusal is told by its status and close alone, so the route is compared only below 400.
    if (status < 400)
        QCOMPARE(int(decision.route), route);
}

void tst_WebRequest::keyMessage_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("key"); // -1: ignored
    QTest::addColumn<bool>("pressed");

    QTest::newRow("press") << QByteArray(R"({"key":"left","pressed":true})") << int(uDotrel::Keypad::Left) << true;
    // The members come in the other order from the row above; their order carries no meaning.
    QTest::newRow("release") << QByteArray(R"({"pressed":false,"key":"Escape"})") << int(uDotrel::Keypad::Escape) << false;
    // QJsonValue::toBool() gives false for a missing member, so without a check of its type this
    // would count as a release.
    QTest::newRow("no pressed") << QByteArray(R"({"key":"left"})") << -1 << false;
    QTest::newRow("pressed not a bool") << QByteArray(R"({"key":"up","pressed":1})") << -1 << false;
    QTest::newRow("unknown key") << QByteArray(R"({"key":"sideways","pressed":true})") << -1 << false;
    QTest::newRow("key not a string") << QByteArray(R"({"key":0,"pressed":true})") << -1 << false;
    QTest::newRow("array") << QByteArray(R"([{"key":"left","pressed":true}])") << -1 << false;
    QTest::newRow("not JSON") << QByteArray("left") << -1 << false;
}

void tst_WebRequest::keyMessage()
{
    QFETCH(QByteArray, message);
    QFETCH(int, key);
    QFETCH(bool, pressed);

    const std::optional<KeyEvent> event = parseKeyMessage(message);
    // -1 marks an ignored message, which works as long as no expected key has a negative value.
    QCOMPARE(event.has_value(), key >= 0);
    if (event) {
        QCOMPARE(int(event->key), key);
        QCOMPARE(event->pressed, pressed);
    }
}

// --http-host takes names and addresses as a user writes them.
void tst_WebRequest::normalNames()
{
    QCOMPARE(normalName("LCD.example.org"), QByteArray("lcd.example.org"));
    QCOMPARE(normalName("fe80::1"), QByteArray("fe80::1"));
    QCOMPARE(normalName("[FE80::1]"), QByteArray("fe80::1"));
    // A port is refused rather than cut off. A colon alone does not tell one, as the bare IPv6
    // address above keeps its colons.
    QCOMPARE(normalName("lcd.example.org:8080"), QByteArray());
    QCOMPARE(normalName("lcd example"), QByteArray());
    QCOMPARE(normalName(""), QByteArray());
}

// A burst at once, then one token each 1/rate; a reservation says how long its turn is off.
void tst_WebRequest::tokenBucketPaces()
{
    // The times are milliseconds handed in by the test, so nothing here sleeps or reads a clock.
    TokenBucket bucket(10, 3); // a token each 100 ms
    for (int i = 0; i < 3; ++i)
        QVERIFY(bucket.tryTake(1000));
    QVERIFY(!bucket.tryTake(1000));
    // 90 ms have brought 0.9 of a token, still not a whole one. The refused tries must cost
    // nothing, or the take at 1150, with 1.5 tokens, would fail.
    QVERIFY(!bucket.tryTake(1090));
    QVERIFY(bucket.tryTake(1150)); // half a token left
    // Half a token is there and a whole one is needed, so the turn is 50 ms off. The reservation
    // takes its token at once and leaves the bucket at -0.5.
    QCOMPARE(bucket.reserve(1150), qint64(50));
    // 50 ms later the debt is just paid and the bucket is at 0, so this turn waits a full 100 ms
    // and leaves it at -1.
    QCOMPARE(bucket.reserve(1200), qint64(100));
    // 800 ms bring up to eight tokens, enough to pay the debt of one and to take another without
    // waiting.
    QCOMPARE(bucket.reserve(2000), qint64(0)); // refilled meanwhile
}

QTEST_APPLESS_MAIN(tst_WebRequest)
#include "tst_webrequest.moc"
