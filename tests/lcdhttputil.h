// SPDX-License-Identifier: MIT
// Shared by the web view's tests: dotrel-lcd run headless with --http as a user runs it, an
// ethlcd client that drives it as LCDd's hd44780 driver does, and plain HTTP GETs.
#ifndef LCDHTTPUTIL_H
#define LCDHTTPUTIL_H

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QImage>
#include <QtNetwork/QTcpSocket>

#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace lcdhttp {

// dotrel-lcd --headless --http 0, its dump in a directory of its own; on ethlcd, or on the
// serial line that \a extra's --serial gives.
class Module
{
public:
    explicit Module(const QStringList &extra = {})
        : m_serial(extra.contains(QStringLiteral("--serial")))
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        const QStringList listen = m_serial ? QStringList()
                                            : QStringList{QStringLiteral("--listen"),
                                                          QStringLiteral("127.0.0.1:0")};
        m_process.start(QStringLiteral(DOTREL_LCD),
                        QStringList{QStringLiteral("--headless"), QStringLiteral("--http"),
                                    QStringLiteral("0"), QStringLiteral("--dump"), dumpPath()}
                            + listen + extra);
        QByteArray out;
        const QRegularExpression web(QStringLiteral("web view on http://127.0.0.1:(\\d+)/"));
        const QRegularExpression lcd(QStringLiteral("listening on 127.0.0.1:(\\d+)"));
        QDeadlineTimer deadline(30000);
        while (!web.match(QString::fromLatin1(out)).hasMatch() && !deadline.hasExpired()
               && m_process.waitForReadyRead(int(deadline.remainingTime())))
            out += m_process.readAllStandardOutput();
        httpPort = quint16(web.match(QString::fromLatin1(out)).captured(1).toUInt());
        lcdPort = quint16(lcd.match(QString::fromLatin1(out)).captured(1).toUInt());
    }
    ~Module()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
        }
    }

    bool started() const { return httpPort && (lcdPort || m_serial); }
    QString dumpPath() const { return m_dir.filePath(QStringLiteral("dump")); }
    qint64 pid() const { return m_process.processId(); }

    // The picture of a SIGUSR1 dump.
    QImage dumpPicture()
    {
        const QString path = dumpPath() + QStringLiteral(".ppm");
        QFile::remove(dumpPath());
        ::kill(pid_t(m_process.processId()), SIGUSR1);
        QDeadlineTimer deadline(10000);
        while (!QFile::exists(dumpPath()) && !deadline.hasExpired())
            QThread::msleep(20);
        return QImage(path);
    }

    // The most resident memory it has had, in KiB, from /proc.
    qint64 peakResidentKiB() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        const QRegularExpression rss(QStringLiteral("VmHWM:\\s+(\\d+)"));
        return rss.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
    }

    quint16 httpPort = 0;
    quint16 lcdPort = 0;

private:
    bool m_serial;
    QTemporaryDir m_dir;
    QProcess m_process;
};

// An ethlcd client: each request is answered before the next goes, as LCDd waits for them.
class EthLcd
{
public:
    explicit EthLcd(quint16 port) { m_socket.connectToHost(QStringLiteral("127.0.0.1"), port); }

    // Sends \a command with \a argument and waits up to \a ms for its reply.
    bool request(quint8 command, int argument = -1, int ms = 5000, QByteArray *answer = nullptr)
    {
        QByteArray bytes(1, char(command));
        if (argument >= 0)
            bytes.append(char(argument));
        const qsizetype replySize = command == 0x03 || (command >= 0x06 && command <= 0x08) ? 2 : 1;
        if (m_socket.state() != QAbstractSocket::ConnectedState && !m_socket.waitForConnected(ms))
            return false;
        m_socket.write(bytes);
        QByteArray reply;
        QDeadlineTimer deadline(ms);
        while (reply.size() < replySize && !deadline.hasExpired()) {
            if (!m_socket.bytesAvailable() && !m_socket.waitForReadyRead(int(deadline.remainingTime())))
                break;
            reply += m_socket.read(replySize - reply.size());
        }
        if (answer)
            *answer = reply;
        return reply.size() == replySize && quint8(reply.at(0)) == command;
    }
    // The buttons byte (a key's bit clear while it is down), or -1.
    int buttons()
    {
        QByteArray reply;
        return request(0x03, -1, 5000, &reply) ? quint8(reply.at(1)) : -1;
    }
    // Whether the module still answers within a second: the firmware version.
    bool alive() { return request(0x06, -1, 1000); }
    bool instruction(quint8 value) { return request(0x01, value); }
    bool data(const QByteArray &bytes)
    {
        for (char byte : bytes)
            if (!request(0x02, quint8(byte)))
                return false;
        return true;
    }
    // 8-bit bus, two lines, display on with cursor off, cleared.
    bool init()
    {
        return instruction(0x38) && instruction(0x0C) && instruction(0x01) && instruction(0x06);
    }
    // \a text at column 0 of row \a row of a 20 x 4 module.
    bool print(int row, const QByteArray &text)
    {
        static const quint8 rowStart[] = {0x00, 0x40, 0x14, 0x54};
        return instruction(0x80 | rowStart[row & 3]) && data(text);
    }

private:
    QTcpSocket m_socket;
};

// The client's end of dotrel-lcd's serial line at \a link, raw, once the module has made it;
// -1 if it does not come within 10 seconds.
inline int openSerialLine(const QString &link)
{
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(link) && !deadline.hasExpired())
        QThread::msleep(20);
    const int fd = ::open(QFile::encodeName(link).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios settings = {};
    ::tcgetattr(fd, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(fd, TCSANOW, &settings);
    return fd;
}

// The arguments of a 40 x 4 LK404-55 on the serial line at \a link: two controllers.
inline QStringList lk404(const QString &link)
{
    return {QStringLiteral("--serial"), link, QStringLiteral("--protocol"),
            QStringLiteral("matrixorbital"), QStringLiteral("--size"), QStringLiteral("40x4")};
}

struct Reply
{
    int status = 0;
    QByteArray head;
    QByteArray body;
};

// Reads one answer from \a socket: its head, and the body when Content-Length gives one; a
// switch of protocols ends with its head.
inline Reply readReply(QTcpSocket &socket, int ms = 10000)
{
    Reply reply;
    QByteArray all;
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        const qsizetype end = all.indexOf("\r\n\r\n");
        if (end >= 0) {
            const QRegularExpression length(QStringLiteral("(?i)content-length:\\s*(\\d+)"));
            const QRegularExpressionMatch match = length.match(QString::fromLatin1(all.left(end)));
            if (match.hasMatch() ? all.size() - end - 4 >= match.captured(1).toLongLong()
                                 : all.startsWith("HTTP/1.1 1"))
                break;
        }
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        all += socket.readAll();
    }
    const qsizetype end = all.indexOf("\r\n\r\n");
    if (end < 0)
        return reply;
    reply.head = all.left(end);
    reply.body = all.mid(end + 4);
    reply.status = reply.head.mid(9, 3).toInt();
    return reply;
}

// \a request as it is, on a connection of its own.
inline Reply exchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return Reply();
    socket.write(request);
    return readReply(socket);
}

// One request on a connection of its own, as a browser at http://127.0.0.1:port/ asks.
inline Reply get(quint16 port, const QByteArray &path, const QByteArray &method = "GET",
                 const QByteArray &extraHead = QByteArray())
{
    return exchange(port, method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1:"
                              + QByteArray::number(port) + "\r\n" + extraHead + "\r\n");
}

} // namespace lcdhttp

#endif // LCDHTTPUTIL_H
