// The serial line's pseudo-terminal: the link a client opens, answers that do not wait for the
// window, clients that come and go, and a client that sends faster than the window takes.
#include "serialport.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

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

} // namespace

class tst_PseudoTerminal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answersWithoutTheWindow();
    void linkNamesTheLineWhileItIsOpen();
    void refusesToReplaceAFile();
    void clientsComeAndGo();
    void floodingClientWaitsForTheWindow();
};

// The window's thread is busy the whole time: the answer comes all the same, and the bytes wait
// for the window.
void tst_PseudoTerminal::answersWithoutTheWindow()
{
    QTemporaryDir dir;
    PseudoTerminal line;
    line.setAnswerer([](QByteArrayView bytes) { return bytes.toByteArray().toUpper(); });
    QVERIFY2(line.open(dir.filePath("lcd")), qPrintable(line.errorString()));
    QSignalSpy spy(&line, &PseudoTerminal::received);

    const int client = openClient(dir.filePath("lcd"));
    QVERIFY(client >= 0);
    writeClient(client, "query");
    QCOMPARE(readClient(client, 5000), QByteArray("QUERY"));
    QCOMPARE(spy.size(), 0);

    QTRY_VERIFY(!spy.isEmpty());
    QByteArray received;
    for (const QList<QVariant> &arguments : std::as_const(spy))
        received += arguments.at(0).toByteArray();
    QCOMPARE(received, QByteArray("query"));
    ::close(client);
}

void tst_PseudoTerminal::linkNamesTheLineWhileItIsOpen()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("lcd");
    QVERIFY(QFile::link(dir.filePath("gone"), link)); // left behind by an earlier run

    PseudoTerminal line;
    QVERIFY2(line.open(link), qPrintable(line.errorString()));
    QCOMPARE(QFileInfo(link).symLinkTarget(), line.devicePath());
    QVERIFY(line.devicePath().startsWith("/dev/pts/"));

    line.close();
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(!QFileInfo::exists(link));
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

// The line stays up between clients: the second is read as the first was.
void tst_PseudoTerminal::clientsComeAndGo()
{
    QTemporaryDir dir;
    PseudoTerminal line;
    QVERIFY(line.open(dir.filePath("lcd")));
    QByteArray received;
    connect(&line, &PseudoTerminal::received, [&](const QByteArray &bytes) { received += bytes; });

    for (const QByteArray &text : {QByteArray("first"), QByteArray("second")}) {
        const int client = openClient(dir.filePath("lcd"));
        QVERIFY(client >= 0);
        writeClient(client, text);
        ::close(client);
        QTRY_VERIFY(received.endsWith(text));
    }
    QCOMPARE(received, QByteArray("firstsecond"));
}

// While the window takes nothing, the client is stopped after what the line and a bounded queue
// hold; once the window takes its input, all of it arrives, in order.
void tst_PseudoTerminal::floodingClientWaitsForTheWindow()
{
    QTemporaryDir dir;
    PseudoTerminal line;
    QVERIFY(line.open(dir.filePath("lcd")));
    qsizetype total = 0;
    bool inOrder = true;
    connect(&line, &PseudoTerminal::received, [&](const QByteArray &bytes) {
        for (char byte : bytes)
            inOrder = inOrder && byte == char(total++ % 251);
    });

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

    QTRY_COMPARE_WITH_TIMEOUT(total, kFlood, 20000);
    QVERIFY(inOrder);
    flooder.join();
    ::close(client);
}

QTEST_GUILESS_MAIN(tst_PseudoTerminal)
#include "tst_pseudoterminal.moc"
