// SPDX-License-Identifier: MIT
// The serial line's pseudo-terminal: the link a client opens and whose links it may replace,
// answers that do not wait for the window, clients that come and go, a client that sends faster
// than the window takes or leaves echo on; and dotrel-lcd's checks of its serial options.
#include "hd44780module.h"
#include "lines/handoff.h"
#include "lines/pseudoterminal.h"
#include "protocols/moduleprotocol.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <atomic>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace DotrelLcd;

namespace {

// Takes what the line reads as the module's bytes go: parsed on the line's thread, where it may
// answer, and carried over to this one, which collects them.
class Collector : public ModuleProtocol
{
public:
    using Answer = std::function<QByteArray(QByteArrayView)>;
    Collector(uDotrel::Hd44780Module *module, Answer answer)
        : ModuleProtocol(module, nullptr)
        , m_answer(std::move(answer))
    {
    }
    QByteArray received; // this thread's

protected:
    QByteArray parse(QByteArrayView bytes, Effects &effects) override
    {
        effects.text(bytes);
        return m_answer ? m_answer(bytes) : QByteArray();
    }
    void carryOut(const Effects::Item &item) override { received += item.bytes.toByteArray(); }

private:
    Answer m_answer;
};

// A line wired as dotrel-lcd wires it.
struct Line
{
    uDotrel::Hd44780Module hardware{16, 2};
    Collector protocol;
    HandOff handOff{&protocol};
    PseudoTerminal port;

    explicit Line(Collector::Answer answer = {})
        : protocol(&hardware, std::move(answer))
    {
        handOff.open();
        port.setAnswerer([this](QByteArrayView bytes) {
            return handOff.take(bytes).value_or(QByteArray());
        });
        port.setStopper([this] { handOff.close(); });
    }
    bool open(const QString &link) { return port.open(link); }
};

// A client as LCDd opens its port: raw, blocking.
int openClient(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fd;
    termios settings = {};
    ::tcgetattr(fd, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(fd, TCSANOW, &settings);
    return fd;
}

// What the client reads within \a milliseconds.
QByteArray readClient(int fd, int milliseconds)
{
    QByteArray got;
    pollfd poller = {fd, POLLIN, 0};
    while (::poll(&poller, 1, milliseconds) > 0) {
        char buffer[256];
        const ssize_t size = ::read(fd, buffer, sizeof buffer);
        if (size <= 0)
            break;
        got.append(buffer, size);
        milliseconds = 20;
    }
    return got;
}

void writeClient(int fd, const QByteArray &bytes)
{
    QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
}

QProcess *startLcd(const QStringList &arguments, QObject *parent)
{
    auto *lcd = new QProcess(parent);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    lcd->setProcessEnvironment(environment);
    lcd->start(QStringLiteral(DOTREL_LCD), arguments);
    return lcd;
}

// A dotrel-lcd on \a link that is killed once the line is up, before it can clean up; returns
// the device its link names.
QString killedRun(const QString &link)
{
    QObject owner;
    QProcess *lcd = startLcd({QStringLiteral("--serial"), link}, &owner);
    QByteArray output;
    while (!output.contains('\n') && lcd->waitForReadyRead(20000))
        output += lcd->readAllStandardOutput();
    lcd->kill();
    lcd->waitForFinished(20000);
    if (!output.contains("serial line"))
        qWarning() << "dotrel-lcd did not start:" << output << lcd->readAllStandardError();
    return QFileInfo(link).symLinkTarget();
}

QStringList leftIn(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                      | QDir::NoDotAndDotDot);
}

} // namespace

class tst_PseudoTerminal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answersWithoutTheWindow();
    void linkNamesTheLineWhileItIsOpen();
    void refusesToReplaceAFile();
    void leavesSomeoneElsesLinkAlone_data();
    void leavesSomeoneElsesLinkAlone();
    void leavesSomeoneElsesLockAlone_data();
    void leavesSomeoneElsesLockAlone();
    void secondLineFindsThePathInUse();
    void linkOfARunThatDied_data();
    void linkOfARunThatDied();
    void closeLeavesALinkThatIsNoLongerOurs();
    void clientsComeAndGo();
    void floodingClientWaitsForTheWindow();
    void clientEchoIsTurnedOff();
    void refusesBadOptions_data();
    void refusesBadOptions();
};

// The window's thread is busy the whole time: the answer comes all the same, and the bytes wait
// for the window.
void tst_PseudoTerminal::answersWithoutTheWindow()
{
    QTemporaryDir dir;
    Line line([](QByteArrayView bytes) { return bytes.toByteArray().toUpper(); });
    QVERIFY2(line.open(dir.filePath("lcd")), qPrintable(line.port.errorString()));

    const int client = openClient(dir.filePath("lcd"));
    QVERIFY(client >= 0);
    writeClient(client, "query");
    QCOMPARE(readClient(client, 5000), QByteArray("QUERY"));
    QCOMPARE(line.protocol.received, QByteArray());

    QTRY_COMPARE(line.protocol.received, QByteArray("query"));
    ::close(client);
}

void tst_PseudoTerminal::linkNamesTheLineWhileItIsOpen()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("lcd");

    PseudoTerminal line;
    QVERIFY2(line.open(link), qPrintable(line.errorString()));
    QCOMPARE(QFileInfo(link).symLinkTarget(), line.devicePath());
    QVERIFY(line.devicePath().startsWith("/dev/pts/"));

    line.close();
    QCOMPARE(leftIn(dir), QStringList());
}

void tst_PseudoTerminal::refusesToReplaceAFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("lcd");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep");
    file.close();

    PseudoTerminal line;
    QVERIFY(!line.open(path));
    QVERIFY(line.errorString().contains("not a symbolic link"));
    QVERIFY(!line.isOpen());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep"));
}

void tst_PseudoTerminal::leavesSomeoneElsesLinkAlone_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("dangling") << "gone";
    QTest::newRow("to a file") << "notes";
    QTest::newRow("to a directory") << ".";
}

void tst_PseudoTerminal::leavesSomeoneElsesLinkAlone()
{
    QFETCH(QString, target);
    QTemporaryDir dir;
    const QString link = dir.filePath("lcd");
    QFile notes(dir.filePath("notes"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("keep");
    notes.close();
    QVERIFY(QFile::link(target, link));

    PseudoTerminal line;
    QVERIFY(!line.open(link));
    QVERIFY2(line.errorString().contains("did not make"), qPrintable(line.errorString()));
    QVERIFY(!line.isOpen());
    QCOMPARE(QFile::symLinkTarget(link), QDir::cleanPath(dir.filePath(target)));
    QVERIFY(notes.open(QIODevice::ReadOnly));
    QCOMPARE(notes.readAll(), QByteArray("keep"));
    QCOMPARE(leftIn(dir), QStringList({"lcd", "notes"}));
}

// What sits where the lock goes but is not one is neither opened for writing nor replaced.
void tst_PseudoTerminal::leavesSomeoneElsesLockAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a file") << "link";
    QTest::newRow("someone's file") << "file";
}

void tst_PseudoTerminal::leavesSomeoneElsesLockAlone()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString lock = dir.filePath("lcd.lock");
    QFile notes(dir.filePath(kind == "link" ? "notes" : "lcd.lock"));
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
    } else {
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("keep");
        notes.close();
        if (kind == "link")
            QVERIFY(QFile::link(notes.fileName(), lock));
    }
    const QStringList before = leftIn(dir);

    PseudoTerminal line;
    QVERIFY(!line.open(dir.filePath("lcd")));
    QVERIFY2(line.errorString().contains("not a lock file"), qPrintable(line.errorString()));
    QCOMPARE(leftIn(dir), before);
    if (kind != "fifo") {
        QVERIFY(notes.open(QIODevice::ReadOnly));
        QCOMPARE(notes.readAll(), QByteArray("keep"));
    }
}

// The first keeps the path and the line; the second leaves both alone.
void tst_PseudoTerminal::secondLineFindsThePathInUse()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("lcd");
    Line first;
    QVERIFY(first.open(link));
    {
        PseudoTerminal second;
        QVERIFY(!second.open(link));
        QVERIFY2(second.errorString().contains("in use"), qPrintable(second.errorString()));
    }
    QCOMPARE(QFileInfo(link).symLinkTarget(), first.port.devicePath());

    const int client = openClient(link);
    QVERIFY(client >= 0);
    writeClient(client, "still here");
    ::close(client);
    QTRY_COMPARE(first.protocol.received, QByteArray("still here"));
}

// A run killed before it could clean up leaves its link; the next run takes it over, unless it has
// been replaced since by someone else's, even one naming the same device.
void tst_PseudoTerminal::linkOfARunThatDied_data()
{
    QTest::addColumn<bool>("replacedSince");
    QTest::newRow("left as it was") << false;
    QTest::newRow("replaced since") << true;
}

void tst_PseudoTerminal::linkOfARunThatDied()
{
    QFETCH(bool, replacedSince);
    QTemporaryDir dir;
    const QString link = dir.filePath("lcd");
    const QString device = killedRun(link);
    QVERIFY(device.startsWith("/dev/pts/"));
    if (replacedSince) {
        QVERIFY(QFile::remove(link));
        QVERIFY(QFile::link(device, link));
    }

    PseudoTerminal line;
    QCOMPARE(line.open(link), !replacedSince);
    if (replacedSince) {
        QVERIFY2(line.errorString().contains("did not make"), qPrintable(line.errorString()));
        QCOMPARE(QFileInfo(link).symLinkTarget(), device);
        return;
    }
    QCOMPARE(QFileInfo(link).symLinkTarget(), line.devicePath());
    line.close();
    QCOMPARE(leftIn(dir), QStringList());
}

// Whoever put a link of their own in place of ours keeps it, whatever it names.
void tst_PseudoTerminal::closeLeavesALinkThatIsNoLongerOurs()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("lcd");
    PseudoTerminal line;
    QVERIFY(line.open(link));
    const QString device = line.devicePath();
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(device, link));

    line.close();
    QCOMPARE(QFileInfo(link).symLinkTarget(), device);
}

// The line stays up between clients: the second is read as the first was.
void tst_PseudoTerminal::clientsComeAndGo()
{
    QTemporaryDir dir;
    Line line;
    QVERIFY(line.open(dir.filePath("lcd")));
    const QByteArray &received = line.protocol.received;

    for (const QByteArray &text : {QByteArray("first"), QByteArray("second")}) {
        const int client = openClient(dir.filePath("lcd"));
        QVERIFY(client >= 0);
        writeClient(client, text);
        ::close(client);
        QTRY_VERIFY(received.endsWith(text));
    }
    QCOMPARE(received, QByteArray("firstsecond"));
}

// While the window takes nothing, the client is stopped after what the line and the bounded
// hand-off hold; once the window takes its input, all of it arrives, in order.
void tst_PseudoTerminal::floodingClientWaitsForTheWindow()
{
    QTemporaryDir dir;
    Line line;
    QVERIFY(line.open(dir.filePath("lcd")));
    const QByteArray &received = line.protocol.received;

    constexpr qsizetype kFlood = 8 * 1024 * 1024;
    const int client = openClient(dir.filePath("lcd"));
    QVERIFY(client >= 0);
    std::atomic<qsizetype> sent{0};
    std::thread flooder([client, &sent] {
        QByteArray chunk(64 * 1024, Qt::Uninitialized);
        while (sent < kFlood) {
            for (qsizetype i = 0; i < chunk.size(); ++i)
                chunk[i] = char((sent + i) % 251);
            const ssize_t n = ::write(client, chunk.constData(), size_t(chunk.size()));
            if (n <= 0)
                return;
            sent += n;
        }
    });

    // No event loop yet: the client gets stuck well short of the end.
    qsizetype last = -1;
    for (int still = 0; still < 20; std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
        still = sent == last ? still + 1 : 0;
        last = sent;
    }
    QVERIFY2(sent < kFlood / 2, qPrintable(QString::number(sent)));

    QTRY_COMPARE_WITH_TIMEOUT(received.size(), kFlood, 20000);
    bool inOrder = true;
    for (qsizetype i = 0; i < received.size() && inOrder; ++i)
        inOrder = received.at(i) == char(i % 251);
    QVERIFY(inOrder);
    flooder.join();
    ::close(client);
}

// A client that turns echo on would otherwise have its side of the line send the answer back, to be
// taken as the client's own bytes.
void tst_PseudoTerminal::clientEchoIsTurnedOff()
{
    QTemporaryDir dir;
    Line line([](QByteArrayView bytes) {
        return bytes.contains('?') ? QByteArray("!") : QByteArray();
    });
    QVERIFY(line.open(dir.filePath("lcd")));
    const QByteArray &received = line.protocol.received;

    const int client = openClient(dir.filePath("lcd"));
    QVERIFY(client >= 0);
    termios settings = {};
    QCOMPARE(::tcgetattr(client, &settings), 0);
    settings.c_lflag |= ECHO;
    QCOMPARE(::tcsetattr(client, TCSANOW, &settings), 0);
    writeClient(client, "?");
    QCOMPARE(readClient(client, 5000), QByteArray("!"));
    writeClient(client, "done");
    QTRY_VERIFY(received.endsWith("done"));
    QCOMPARE(received, QByteArray("?done"));
    ::close(client);
}

// One line on stderr and exit status 2, before any window or link.
void tst_PseudoTerminal::refusesBadOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty --serial") << QStringList{"--serial", ""} << "--serial wants";
    QTest::newRow("empty --serial=") << QStringList{"--serial="} << "--serial wants";
    QTest::newRow("empty --serial, --listen")
        << QStringList{"--serial", "", "--listen", "127.0.0.1:0"} << "--serial wants";
    QTest::newRow("--serial, --listen")
        << QStringList{"--serial", "LINK", "--listen", "127.0.0.1:0"} << "exclude each other";
    QTest::newRow("--listen, --serial")
        << QStringList{"--listen", "127.0.0.1:0", "--serial", "LINK"} << "exclude each other";
    QTest::newRow("--protocol alone") << QStringList{"--protocol", "lcdterm"} << "--protocol";
    QTest::newRow("--protocol, --listen")
        << QStringList{"--listen", "127.0.0.1:0", "--protocol", "matrixorbital"} << "--protocol";
}

void tst_PseudoTerminal::refusesBadOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QTemporaryDir dir;
    arguments.replaceInStrings(QStringLiteral("LINK"), dir.filePath("lcd"));

    QObject owner;
    QProcess *lcd = startLcd(arguments, &owner);
    if (!lcd->waitForFinished(20000)) {
        lcd->kill();
        lcd->waitForFinished();
        QFAIL(qPrintable("dotrel-lcd ran on: " + lcd->readAllStandardOutput()));
    }
    QCOMPARE(lcd->exitStatus(), QProcess::NormalExit);
    QCOMPARE(lcd->exitCode(), 2);
    // Qt may have its own say about the environment first.
    const QByteArray error = lcd->readAllStandardError();
    QByteArrayList ours;
    for (const QByteArray &line : error.split('\n')) {
        if (line.startsWith("dotrel-lcd: "))
            ours += line;
    }
    QVERIFY2(ours.size() == 1 && ours.first().contains(message.toUtf8()), error.constData());
    QCOMPARE(leftIn(dir), QStringList());
}

QTEST_GUILESS_MAIN(tst_PseudoTerminal)
#include "tst_pseudoterminal.moc"
