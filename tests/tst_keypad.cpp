// The module's keypad: what each protocol sends for the keys, Matrix Orbital's modes, a held key's
// repeat, a flood of presses with a client that does not read, keys from a script, and the
// window's buttons and keyboard.
#include "ethlcdprotocol.h"
#include "keypad.h"
#include "keypadbar.h"
#include "keyscript.h"
#include "lcdwindow.h"
#include "matrixorbital.h"
#include "serialport.h"
#include "uDotrel.h"
#include "uHD44780.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QPushButton>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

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
    MatrixOrbital::Line line;
    QCOMPARE(MatrixOrbital::answersTo(commands, line, 80, &keypad), QByteArray());
    play(keypad, keys);
    QCOMPARE(MatrixOrbital::keysToSend(line, &keypad, 64), unasked);
    QCOMPARE(MatrixOrbital::answersTo(polls, line, 80, &keypad), answers);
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
    uDotrel::TDotrel display;
    uDotrel::THD44780 controller(&display);
    EthLcdProtocol protocol(&controller);
    Keypad keypad;
    protocol.setKeypad(&keypad);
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
    uDotrel::TDotrel display;
    uDotrel::THD44780 controller(&display);
    EthLcdProtocol protocol(&controller);
    Keypad keypad;
    protocol.setKeypad(&keypad);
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
    MatrixOrbital::Line line;
    keypad.setRepeating(true); // as the window sets it for Matrix Orbital at power-on
    MatrixOrbital::answersTo(commands, line, 80, &keypad);
    QVERIFY(keypad.press(Keypad::Up));
    QTest::qWait(Keypad::RepeatDelay + 4 * Keypad::RepeatInterval + 300);
    QVERIFY(keypad.release(Keypad::Up));
    QByteArray sent = MatrixOrbital::keysToSend(line, &keypad, 1000);
    if (!line.autoTransmit)
        sent = MatrixOrbital::answersTo(QByteArray(100, '\0').replace('\0', fe("&")), line, 80, &keypad);
    sent.replace('\0', "");
    sent.replace('c', "");
    if (repeats) {
        QVERIFY2(sent.size() >= 4, sent.constData());
        QCOMPARE(sent, QByteArray(sent.size(), 'C'));
    } else {
        QCOMPARE(sent, QByteArray("C"));
    }
    QTest::qWait(2 * Keypad::RepeatInterval);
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
    auto line = std::make_shared<MatrixOrbital::Line>();
    PseudoTerminal port;
    port.setAnswerer([line, &keypad](QByteArrayView bytes) {
        return MatrixOrbital::answersTo(bytes, *line, 80, &keypad);
    });
    port.setTransmitter([line, &keypad](int max) {
        return MatrixOrbital::keysToSend(*line, &keypad, max);
    });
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
    MatrixOrbital::Line line;
    if (QByteArray(QTest::currentDataTag()).contains("up/down"))
        MatrixOrbital::answersTo(fe("~\x01"), line, 80, &keypad);
    KeyScript script(&keypad);
    QVERIFY2(script.open(path), qPrintable(script.errorString()));
    QByteArray got;
    QTRY_COMPARE_WITH_TIMEOUT((got += MatrixOrbital::keysToSend(line, &keypad, 64)), sent, 5000);
    QCOMPARE(keypad.downKeys(), quint8(0));
}

// A FIFO is read as writers come and go, and never replaced; a device is refused.
void TestKeypad::scriptFromFifo()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keys"));
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    Keypad keypad;
    MatrixOrbital::Line line;
    KeyScript script(&keypad);
    QVERIFY2(script.open(path), qPrintable(script.errorString()));
    QByteArray got;
    for (const char *text : {"escape\n", "down\nenter\n"}) {
        const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY);
        QVERIFY(writer >= 0);
        QCOMPARE(::write(writer, text, qstrlen(text)), ssize_t(qstrlen(text)));
        ::close(writer);
        QTest::qWait(50);
    }
    QTRY_COMPARE_WITH_TIMEOUT((got += MatrixOrbital::keysToSend(line, &keypad, 64)),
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
    MatrixOrbital::Line line;
    MatrixOrbital::answersTo(fe("~\x01"), line, 80, keypad);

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
    QCOMPARE(MatrixOrbital::keysToSend(line, keypad, 64), QByteArray("EeAaBbCcDdEeFfDd"));
}

QTEST_MAIN(TestKeypad)
#include "tst_keypad.moc"
