// SPDX-License-Identifier: MIT
// Every protocol of the registry on a real line, as dotrel-lcd opens it: each byte a client
// sends is parsed once, on the line's thread, and what it does reaches the screen. Built with
// the tests' own protocol in the registry, which the program itself does not have.
#include "dotmatrixmodel.h"
#include "lcdmodule.h"
#include "lines/ethlcdserver.h"
#include "lines/pseudoterminal.h"
#include "protocols/crystalfontzpacket.h"
#include "protocols/registry.h"

#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace DotrelLcd;

namespace {

// A client on the serial line: the link opened raw, as LCDd and lcd4linux open it.
class SerialClient
{
public:
    explicit SerialClient(const QString &link)
        : m_fd(::open(QFile::encodeName(link).constData(), O_RDWR | O_NOCTTY))
    {
        termios settings = {};
        ::tcgetattr(m_fd, &settings);
        ::cfmakeraw(&settings);
        ::tcsetattr(m_fd, TCSANOW, &settings);
    }
    ~SerialClient() { ::close(m_fd); }
    bool isOpen() const { return m_fd >= 0; }
    bool write(const QByteArray &bytes) const
    {
        return ::write(m_fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    QByteArray read(qsizetype size, int timeout) const
    {
        QByteArray got;
        QDeadlineTimer deadline(timeout);
        while (got.size() < size && !deadline.hasExpired()) {
            pollfd fd = {m_fd, POLLIN, 0};
            if (::poll(&fd, 1, int(deadline.remainingTime())) <= 0)
                break;
            char buffer[256];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, n);
        }
        return got;
    }

private:
    int m_fd;
};

QByteArray rowText(const LcdModule &module, int row, int length)
{
    QByteArray text;
    for (int x = 0; x < length; ++x)
        text.append(char(module.model()->codeAt(x, row)));
    return text;
}

} // namespace

class tst_Lines : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachByteIsParsedOnce_data();
    void eachByteIsParsedOnce();
    void aProtocolOfTheTestsOwn();
};

void tst_Lines::eachByteIsParsedOnce_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QByteArray>("bytes");

    for (const ProtocolInfo &info : protocols()) {
        // Text as each protocol takes it; bytes the parser has to look at one by one.
        QByteArray bytes = QByteArray("hello, line").repeated(50);
        if (info.line == ProtocolInfo::Line::Network) {
            // The client sets the bare controller up first.
            QByteArray requests("\x01\x38\x01\x0C\x01\x06\x01\x01", 8);
            for (char byte : bytes)
                requests.append('\x02').append(byte);
            bytes = requests;
        } else if (QByteArrayView(info.name) == "crystalfontz-packet") {
            const QByteArray text = QByteArray(2, '\0') + "hello, line";
            bytes = CrystalfontzPacket::packet(CrystalfontzPacket::SendData, text).repeated(50);
        }
        QTest::newRow(info.name) << QString::fromLatin1(info.name) << bytes;
    }
}

void tst_Lines::eachByteIsParsedOnce()
{
    QFETCH(QString, protocol);
    QFETCH(QByteArray, bytes);
    const ProtocolInfo *info = protocolNamed(protocol);
    QVERIFY(info);
    // A size every protocol's modules come in.
    LcdModule module(20, 4);

    QTemporaryDir dir;
    std::unique_ptr<SerialClient> serial;
    QTcpSocket socket;
    if (info->line == ProtocolInfo::Line::Serial) {
        QVERIFY2(module.openSerial(dir.filePath(QStringLiteral("lcd")), *info),
                 qPrintable(module.lineError()));
        serial = std::make_unique<SerialClient>(dir.filePath(QStringLiteral("lcd")));
        QVERIFY(serial->isOpen());
        QVERIFY(serial->write(bytes));
    } else {
        QVERIFY2(module.listen(QHostAddress::LocalHost, 0), qPrintable(module.lineError()));
        socket.connectToHost(QHostAddress::LocalHost, module.server()->serverPort());
        QVERIFY(socket.waitForConnected(5000));
        socket.write(bytes);
        QVERIFY(socket.waitForBytesWritten(5000));
    }

    QTRY_COMPARE_WITH_TIMEOUT(module.protocol()->parsedBytes(), quint64(bytes.size()), 10000);
    module.catchUp();
    QVERIFY(rowText(module, 0, 20) != QByteArray(20, ' '));
    // Carrying the effects out parses nothing again: the count stays, waited out for a while.
    QTest::qWait(50);
    module.catchUp();
    QCOMPARE(module.protocol()->parsedBytes(), quint64(bytes.size()));
}

// One row in the registry and a file of its own: --protocol lists it, and a serial line speaks it.
void tst_Lines::aProtocolOfTheTestsOwn()
{
    QVERIFY(serialProtocolNames().contains(QStringLiteral("test-upper")));
    const ProtocolInfo *info = protocolNamed(u"test-upper");
    QVERIFY(info);
    QVERIFY(sizeProblem(*info, 20, 4).isEmpty());

    LcdModule module(20, 4);
    QTemporaryDir dir;
    QVERIFY2(module.openSerial(dir.filePath(QStringLiteral("lcd")), *info),
             qPrintable(module.lineError()));
    SerialClient client(dir.filePath(QStringLiteral("lcd")));
    QVERIFY(client.write("abc"));
    QCOMPARE(client.read(3, 5000), QByteArray("ABC"));
    QTRY_COMPARE(rowText(module, 0, 3), QByteArray("abc"));
}

QTEST_MAIN(tst_Lines)
#include "tst_lines.moc"
