// SPDX-License-Identifier: MIT
// The module's keypad: what each protocol sends for the keys, Matrix Orbital's modes and
// Crystalfontz's report masks, a held key's repeat, a flood of presses with a client that does not
// read, keys from a script, and the window's buttons and keyboard.
#include "app/keypadbar.h"
#include "app/keyscript.h"
#include "app/lcdwindow.h"
#include "hd44780module.h"
#include "keypad.h"
#include "lcdmodule.h"
#include "lines/pseudoterminal.h"
#include "protocols/crystalfontzpacket.h"
#include "protocols/ethlcd.h"
#include "protocols/matrixorbital.h"
#include "protocols/registry.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QPushButton>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace DotrelLcd;
using uDotrel::Hd44780Module;

namespace {

// A module speaking \a Protocol with \a keypad, whose line's half the test drives by hand.
template<typename Protocol>
struct KeyLine
{
    Hd44780Module hardware;
    Protocol protocol;

    explicit KeyLine(Keypad *keypad, int columns = 20, int rows = 4)
        : hardware(columns, rows)
        , protocol(&hardware, keypad)
    {
    }
    QByteArray to(QByteArrayView bytes)
    {
        Effects effects;
        return protocol.take(bytes, effects);
    }
    QByteArray unasked(int max) { return protocol.unasked(max); }
};

QByteArray fe(const char *command, qsizetype size = -1)
{
    return QByteArray(1, '\xFE') + QByteArray(command, size < 0 ? qsizetype(qstrlen(command)) : size);
}

// "L" presses Left, "l" releases it, and so on for R U D E X (Escape).
void play(Keypad &keypad, const QByteArray &keys)
{
    static const QByteArray letters("LRUDEX");
    for (const char letter : keys) {
        const qsizetype key = letters.indexOf(char(QChar::toUpper(letter)));
        QVERIFY2(key >= 0, "no such key in the test");
        if (QChar::isUpper(letter))
            QVERIFY(keypad.press(Keypad::Key(key)));
        else
            QVERIFY(keypad.release(Keypad::Key(key)));
    }
}

QByteArray cf(quint8 type, const QByteArray &data = {})
{
    return CrystalfontzPacket::packet(type, data);
}

// Key reports for \a codes, one packet each.
QByteArray cfReports(const QByteArray &codes)
{
    QByteArray reports;
    for (const char code : codes)
        reports += cf(CrystalfontzPacket::KeyActivity, QByteArray(1, code));
    return reports;
}

int openClient(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings = {};
    ::tcgetattr(fd, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(fd, TCSANOW, &settings);
    return fd;
}

// Reads until \a count bytes came or nothing more does within a few seconds.
QByteArray readClient(int fd, qsizetype count)
{
    QByteArray got;
    pollfd poller = {fd, POLLIN, 0};
    while (got.size() < count && ::poll(&poller, 1, 5000) > 0) {
        char buffer[4096];
        const ssize_t size = ::read(fd, buffer, sizeof buffer);
        if (size <= 0)
            break;
        got.append(buffer, size);
    }
    return got;
}

} // namespace

class TestKeypad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matrixOrbital_data();
    void matrixOrbital();
    void crystalfontzPacket_data();
    void crystalfontzPacket();
    void crystalfontzReportsStayWhole();
    void ethlcdButtons_data();
    void ethlcdButtons();
    void ethlcdSeesEveryTap();
    void repeat_data();
    void repeat();
    void floodWithClientNotReading();
    void script_data();
    void script();
    void scriptFromFifo();
    void windowButtonsAndKeyboard();
    void barShowsForModulesWithKeys_data();
    void barShowsForModulesWithKeys();
};

// Commands from the client, then keys, then what the module sends unasked and what a poll gets.
void TestKeypad::matrixOrbital_data()
{
    QTest::addColumn<QByteArray>("commands");
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<QByteArray>("unasked");
    QTest::addColumn<QByteArray>("polls");
    QTest::addColumn<QByteArray>("answers");

    const QByteArray poll = fe("&");
    const QByteArray none;
    QTest::newRow("power-on: every press sent, in order, releases silent")
        << none << QByteArray("LlRrUuDdEeXx") << QByteArray("ABCDEF") << none << none;
    QTest::newRow("key up/down: releases in lower case")
        << fe("~\x01") << QByteArray("DdXx") << QByteArray("DdFf") << none << none;
    QTest::newRow("auto-transmit off: nothing unasked, polls take the keys in order")
        << fe("O") << QByteArray("EeLl") << none << poll + poll + poll << QByteArray("EA\0", 3);
    QTest::newRow("polled, key up/down")
        << fe("O") + fe("~\x01") << QByteArray("Uu") << none << poll + poll + poll
        << QByteArray("Cc\0", 3);
    QTest::newRow("auto-transmit on again")
        << fe("O") + fe("A") << QByteArray("Rr") << QByteArray("B") << none << none;
    QTest::newRow("clear key buffer forgets what waits")
        << fe("O") << QByteArray("EeLl") << none << fe("E") + poll << QByteArray(1, '\0');
}

void TestKeypad::matrixOrbital()
{
    QFETCH(QByteArray, commands);
    QFETCH(QByteArray, keys);
    QFETCH(QByteArray, unasked);
    QFETCH(QByteArray, polls);
    QFETCH(QByteArray, answers);

    Keypad keypad;
    KeyLine<MatrixOrbital> line(&keypad);
    QCOMPARE(line.to(commands), QByteArray());
    play(keypad, keys);
    QCOMPARE(line.unasked(64), unasked);
    QCOMPARE(line.to(polls), answers);
}

// Commands from the host, then keys, then the reports sent and what a poll of the keypad gets:
// keys held now, pressed and released since the last poll.
void TestKeypad::crystalfontzPacket_data()
{
    QTest::addColumn<QByteArray>("commands");
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<QByteArray>("reports");
    QTest::addColumn<QByteArray>("polled");

    const quint8 reporting = CrystalfontzPacket::KeyReporting;
    const QByteArray none;
    const QByteArray nothing("\0\0\0", 3);
    QTest::newRow("power-on: presses 1-6, releases 7-12, in the order of the keys")
        << none << QByteArray("UuDdLlRrEeXx") << QByteArray("\x01\x07\x02\x08\x03\x09\x04\x0A\x05\x0B\x06\x0C")
        << QByteArray("\x00\x3F\x3F", 3);
    QTest::newRow("releases masked off")
        << cf(reporting, QByteArray("\x3F\x00", 2)) << QByteArray("Ee") << QByteArray("\x05")
        << QByteArray("\x00\x02\x02", 3);
    QTest::newRow("only Escape's press: the other keys still count for a poll")
        << cf(reporting, QByteArray("\x04\x00", 2)) << QByteArray("UuXx") << QByteArray("\x06")
        << QByteArray("\x00\x05\x05", 3);
    QTest::newRow("reports off, a key held: the poll sees it down and pressed")
        << cf(reporting, QByteArray("\x00\x00", 2)) << QByteArray("LlD") << none
        << QByteArray("\x20\x28\x08", 3);
    QTest::newRow("a reboot reports every key again")
        << cf(reporting, QByteArray("\x00\x00", 2))
               + cf(CrystalfontzPacket::Reboot, QByteArray("\x08\x12\x63", 3))
        << QByteArray("Ee") << QByteArray("\x05\x0B") << QByteArray("\x00\x02\x02", 3);
    QTest::newRow("Right and Enter held") << none << QByteArray("RE") << QByteArray("\x04\x05")
                                           << QByteArray("\x12\x12\x00", 3);
    QTest::newRow("no keys: a poll reads nothing") << none << none << none << nothing;
}

void TestKeypad::crystalfontzPacket()
{
    QFETCH(QByteArray, commands);
    QFETCH(QByteArray, keys);
    QFETCH(QByteArray, reports);
    QFETCH(QByteArray, polled);

    Keypad keypad;
    KeyLine<CrystalfontzPacket> line(&keypad, 16, 2);
    line.to(commands);
    play(keypad, keys);
    QCOMPARE(line.unasked(1000), cfReports(reports));
    const quint8 poll = CrystalfontzPacket::ReadKeypad;
    QCOMPARE(line.to(cf(poll)), cf(CrystalfontzPacket::ReplyKind | poll, polled));
    // What was pressed and released is told once.
    const quint8 held = quint8(polled.at(0));
    QCOMPARE(line.to(cf(poll)), cf(CrystalfontzPacket::ReplyKind | poll, QByteArray(1, char(held)) + char(held) + '\0'));
    QTest::qWait(2 * Keypad::RepeatInterval + Keypad::RepeatDelay); // an absence, as below
    QCOMPARE(line.unasked(1000), QByteArray()); // a held key does not repeat
}

// Keys flood the line while the host does not read and then pings: every packet it reads at last
// is whole, each key report and each answer, however the line split them.
void TestKeypad::crystalfontzReportsStayWhole()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("lcd"));
    Keypad keypad;
    KeyLine<CrystalfontzPacket> line(&keypad, 16, 2);
    PseudoTerminal port;
    port.setAnswerer([&line](QByteArrayView bytes) { return line.to(bytes); });
    port.setTransmitter([&line](int max) { return line.unasked(max); });
    keypad.setNotifier([&port] { port.transmit(); });
    QVERIFY2(port.open(link), qPrintable(port.errorString()));
    const int client = openClient(link);
    QVERIFY(client >= 0);

    constexpr int presses = 10000; // 100 KB of reports: more than the line holds
    for (int i = 0; i < presses; ++i) {
        QVERIFY(keypad.press(Keypad::Escape));
        QVERIFY(keypad.release(Keypad::Escape));
    }
    const QByteArray ping = cf(CrystalfontzPacket::Ping, "ping");
    // The line is full once its thread, having begun, takes no more reports from the keypad.
    const quint32 made = 2 * presses;
    auto lineFull = [&keypad, made, last = made, still = 0]() mutable {
        const quint32 queued = keypad.queued();
        still = queued == last ? still + 1 : 0;
        last = queued;
        return queued < made && still >= 2;
    };
    QTRY_VERIFY_WITH_TIMEOUT(lineFull(), 10000);
    for (int i = 0; i < 20; ++i)
        QCOMPARE(::write(client, ping.constData(), size_t(ping.size())), ssize_t(ping.size()));

    const QByteArray press = cfReports("\x06");
    const QByteArray release = cfReports("\x0C");
    const QByteArray pong = cf(CrystalfontzPacket::ReplyKind | CrystalfontzPacket::Ping, "ping");
    const qsizetype expected = presses * (press.size() + release.size()) + 20 * pong.size();
    const QByteArray got = readClient(client, expected);
    ::close(client);
    QCOMPARE(got.size(), expected);
    QByteArray keys; // P and R, which must alternate
    int pongs = 0;
    for (qsizetype at = 0; at < got.size();) {
        if (got.mid(at, press.size()) == press) {
            keys += 'P';
            at += press.size();
        } else if (got.mid(at, release.size()) == release) {
            keys += 'R';
            at += release.size();
        } else if (got.mid(at, pong.size()) == pong) {
            ++pongs;
            at += pong.size();
        } else {
            QFAIL(qPrintable(QStringLiteral("a broken packet at byte %1").arg(at)));
        }
    }
    QCOMPARE(keys, QByteArray("PR").repeated(presses));
    QCOMPARE(pongs, 20);
}

void TestKeypad::ethlcdButtons_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("byte");
    // Pressed pulls its input low; the driver's letters are in brackets.
    QTest::newRow("Left (A)") << int(Keypad::Left) << 0xFB;
    QTest::newRow("Right (B)") << int(Keypad::Right) << 0xFD;
    QTest::newRow("Up (C)") << int(Keypad::Up) << 0xFE;
    QTest::newRow("Down (D)") << int(Keypad::Down) << 0xDF;
    QTest::newRow("Enter (E)") << int(Keypad::Enter) << 0xEF;
    QTest::newRow("Escape (F)") << int(Keypad::Escape) << 0xF7;
}

// Held down, the key reads pressed poll after poll; let go, the inputs read high again.
void TestKeypad::ethlcdButtons()
{
    QFETCH(int, key);
    QFETCH(int, byte);
    Keypad keypad;
    Hd44780Module hardware(20, 4);
    EthLcdProtocol protocol(&hardware, &keypad);
    const QByteArray poll("\x03", 1);
    QCOMPARE(protocol.feed(poll), QByteArray("\x03\xFF", 2));
    QVERIFY(keypad.press(Keypad::Key(key)));
    QCOMPARE(protocol.feed(poll + poll), QByteArray("\x03") + char(byte) + '\x03' + char(byte));
    QVERIFY(keypad.release(Keypad::Key(key)));
    QCOMPARE(protocol.feed(poll), QByteArray("\x03\xFF", 2));
}

// Taps quicker than the client polls still reach it, one change a poll.
void TestKeypad::ethlcdSeesEveryTap()
{
    Keypad keypad;
    Hd44780Module hardware(20, 4);
    EthLcdProtocol protocol(&hardware, &keypad);
    play(keypad, "XxDdDd");
    QCOMPARE(protocol.feed(QByteArray(7, '\x03')),
             QByteArray("\x03\xF7\x03\xFF\x03\xDF\x03\xFF\x03\xDF\x03\xFF\x03\xFF", 14));
}

void TestKeypad::repeat_data()
{
    QTest::addColumn<QByteArray>("commands");
    QTest::addColumn<bool>("repeats");
    QTest::newRow("resend mode, the default") << QByteArray() << true;
    QTest::newRow("auto repeat off") << fe("`") << false;
    QTest::newRow("key up/down") << fe("~\x01") << false;
    QTest::newRow("polled") << fe("O") << false;
}

// Held for well over the delay and a few intervals; only the count's lower end is timed.
void TestKeypad::repeat()
{
    QFETCH(QByteArray, commands);
    QFETCH(bool, repeats);
    Keypad keypad;
    KeyLine<MatrixOrbital> line(&keypad);
    keypad.setRepeating(true); // as the window sets it for Matrix Orbital at power-on
    line.to(commands);
    QVERIFY(keypad.press(Keypad::Up));
    // A hold of its own length: what repeats within it, or that nothing does, is the check.
    QTest::qWait(Keypad::RepeatDelay + 4 * Keypad::RepeatInterval + 300);
    QVERIFY(keypad.release(Keypad::Up));
    QByteArray sent = line.unasked(1000);
    if (QByteArrayView(QTest::currentDataTag()) == "polled")
        sent = line.to(QByteArray(100, '\0').replace('\0', fe("&")));
    sent.replace('\0', "");
    sent.replace('c', "");
    if (repeats) {
        QVERIFY2(sent.size() >= 4, sent.constData());
        QCOMPARE(sent, QByteArray(sent.size(), 'C'));
    } else {
        QCOMPARE(sent, QByteArray("C"));
    }
    QTest::qWait(2 * Keypad::RepeatInterval); // an absence, as below
    QCOMPARE(keypad.queued(), 0u); // nothing after the release
}

// Far more presses than the ring holds while the client reads nothing: the ring stays within its
// capacity, the presses beyond it are refused, and the client then reads every accepted key, in
// order, through the line.
void TestKeypad::floodWithClientNotReading()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("lcd"));
    Keypad keypad;
    KeyLine<MatrixOrbital> line(&keypad);
    PseudoTerminal port;
    port.setAnswerer([&line](QByteArrayView bytes) { return line.to(bytes); });
    port.setTransmitter([&line](int max) { return line.unasked(max); });
    keypad.setNotifier([&port] { port.transmit(); });
    QVERIFY2(port.open(link), qPrintable(port.errorString()));
    const int client = openClient(link);
    QVERIFY(client >= 0);

    QByteArray accepted;
    quint32 mostQueued = 0;
    for (int i = 0; i < 40000; ++i) {
        const auto key = Keypad::Key(i % Keypad::KeyCount);
        if (keypad.press(key))
            accepted += char('A' + key);
        keypad.release(key);
        mostQueued = std::max(mostQueued, keypad.queued());
    }
    QVERIFY(mostQueued <= Keypad::Capacity);
    QVERIFY2(accepted.size() >= 10000, QByteArray::number(accepted.size()).constData());
    QVERIFY(accepted.size() < 40000);

    const QByteArray got = readClient(client, accepted.size());
    ::close(client);
    QCOMPARE(got.size(), accepted.size());
    QCOMPARE(got, accepted);
    QCOMPARE(keypad.queued(), 0u);
}

void TestKeypad::script_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("names in any case") << QByteArray("left\nRIGHT\n Up \ndown\nEnter\nescape\n")
                                       << QByteArray("ABCDEF");
    QTest::newRow("hold and let go, in key up/down mode")
        << QByteArray("+enter\n+up\n-up\n-enter\n") << QByteArray("ECce");
    QTest::newRow("comments and blank lines") << QByteArray("# menu\n\nescape # open it\n")
                                              << QByteArray("F");
    QTest::newRow("bad names are reported, the rest pressed")
        << QByteArray("home\nleft\n+\n-sideways\ndown\n") << QByteArray("AD");
    QTest::newRow("an overlong line is dropped whole")
        << QByteArray(KeyScript::MaxLine + 10, ' ') + "left\nright\n" << QByteArray("B");
    QTest::newRow("the last line needs no end") << QByteArray("up\ndown") << QByteArray("CD");
}

void TestKeypad::script()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, sent);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keys"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();

    Keypad keypad;
    KeyLine<MatrixOrbital> line(&keypad);
    if (QByteArray(QTest::currentDataTag()).contains("up/down"))
        line.to(fe("~\x01"));
    KeyScript script(&keypad);
    QVERIFY2(script.open(path), qPrintable(script.errorString()));
    QByteArray got;
    QTRY_COMPARE_WITH_TIMEOUT((got += line.unasked(64)), sent, 5000);
    QCOMPARE(keypad.downKeys(), quint8(0));
}

// A FIFO is read as writers come and go, and never replaced; a device is refused.
void TestKeypad::scriptFromFifo()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keys"));
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    Keypad keypad;
    KeyLine<MatrixOrbital> line(&keypad);
    KeyScript script(&keypad);
    QVERIFY2(script.open(path), qPrintable(script.errorString()));
    QByteArray got;
    quint32 events = 0;
    for (const char *text : {"escape\n", "down\nenter\n"}) {
        const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY);
        QVERIFY(writer >= 0);
        QCOMPARE(::write(writer, text, qstrlen(text)), ssize_t(qstrlen(text)));
        ::close(writer);
        // Read before the next writer comes: a press and a release a line.
        events += 2 * quint32(QByteArray(text).count('\n'));
        QTRY_VERIFY_WITH_TIMEOUT(keypad.queued() >= events, 10000);
    }
    QTRY_COMPARE_WITH_TIMEOUT((got += line.unasked(64)),
                              QByteArray("FDE"), 5000);
    QVERIFY(QFileInfo(path).isFile() == false);

    KeyScript device(&keypad);
    QVERIFY(!device.open(QStringLiteral("/dev/null")));
    QVERIFY(device.errorString().contains(QLatin1String("neither")));
}

// The buttons press while held; the window's arrows, Return and Escape press too, and a key
// pressed from anywhere shows as its button held down.
void TestKeypad::windowButtonsAndKeyboard()
{
    LcdWindow window(20, 4);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Keypad *keypad = window.keypad();
    KeyLine<MatrixOrbital> line(keypad);
    line.to(fe("~\x01"));

    QPushButton *enter = window.keypadBar()->button(Keypad::Enter);
    QTest::mousePress(enter, Qt::LeftButton);
    QCOMPARE(keypad->downKeys(), quint8(1u << Keypad::Enter));
    QTest::mouseRelease(enter, Qt::LeftButton);
    for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down,
                              Qt::Key_Return, Qt::Key_Escape})
        QTest::keyClick(&window, key);
    QTest::keyPress(&window, Qt::Key_Down);
    QVERIFY(window.keypadBar()->button(Keypad::Down)->isDown());
    QTest::keyRelease(&window, Qt::Key_Down);
    QVERIFY(!window.keypadBar()->button(Keypad::Down)->isDown());
    QCOMPARE(line.unasked(64), QByteArray("EeAaBbCcDdEeFfDd"));
}

void TestKeypad::barShowsForModulesWithKeys_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("keys");
    QTest::newRow("Matrix Orbital") << "matrixorbital" << QSize(20, 4) << true;
    QTest::newRow("CFA-633") << "crystalfontz-packet" << QSize(16, 2) << true;
    QTest::newRow("CFA-635") << "crystalfontz-packet" << QSize(20, 4) << true;
    QTest::newRow("CFA-631: other keys") << "crystalfontz-packet" << QSize(20, 2)
                                         << false;
    QTest::newRow("CFA-634") << "crystalfontz" << QSize(20, 4) << false;
    QTest::newRow("LCDTerm") << "lcdterm" << QSize(20, 4) << false;
    QTest::newRow("EZIO") << "hd44780-ezio" << QSize(16, 2) << false;
}

void TestKeypad::barShowsForModulesWithKeys()
{
    QFETCH(QString, kind);
    QFETCH(QSize, size);
    QFETCH(bool, keys);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LcdWindow window(size.width(), size.height());
    QVERIFY(window.module()->openSerial(dir.filePath(QStringLiteral("lcd")), *protocolNamed(kind)));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.keypadBar()->isVisible(), keys);
}

QTEST_MAIN(TestKeypad)
#include "tst_keypad.moc"
