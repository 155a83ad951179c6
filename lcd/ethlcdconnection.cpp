/*
 * Moves bytes between a non-blocking stream socket and its user, driven by two notifiers on the
 * event loop. Input is pulled with read() after readyRead; output is tried at once, and what the
 * kernel refuses stays in m_unsent until the write notifier runs flush() again. The end of input
 * stops reading alone, while a hard error goes through fail(), which stops both directions.
 */
#include "ethlcdconnection.h"

#include <QtCore/QSocketNotifier>
#include <QtNetwork/QHostAddress>

#include <cerrno>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

EthLcdConnection::EthLcdConnection(int descriptor, QObject *parent)
    : QObject(parent)
    , m_descriptor(descriptor)
    , m_readNotifier(new QSocketNotifier(descriptor, QSocketNotifier::Read, this))
    , m_writeNotifier(new QSocketNotifier(descriptor, QSocketNotifier::Write, this))
{
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
    // A socket with room to send counts as writable all the time, so this stays off until flush()
    // leaves bytes behind; otherwise the event loop would spin.
    m_writeNotifier->setEnabled(false);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &EthLcdConnection::readyRead);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] {
        // The signal comes from here alone: bytes that go out directly within write() are not
        // announced.
        if (flush() > 0)
            Q_EMIT bytesWritten();
    });
}

EthLcdConnection::~EthLcdConnection()
{
    // The notifiers are children and outlive this body, so they must stop watching the descriptor
    // before it is closed.
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    ::close(m_descriptor);
}

QString EthLcdConnection::peerName() const
{
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getpeername(m_descriptor, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return QString();
    const QHostAddress host(reinterpret_cast<const sockaddr *>(&address));
    const quint16 port = address.ss_family == AF_INET6
                             ? ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port)
                             : ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    return QStringLiteral("%1:%2").arg(host.toString()).arg(port);
}

QByteArray EthLcdConnection::read(qsizetype maxSize)
{
    QByteArray bytes;
    if (m_atEnd || m_failed || maxSize <= 0)
        return bytes;
    bytes.resize(maxSize);
    ssize_t n;
    do {
        n = ::recv(m_descriptor, bytes.data(), size_t(maxSize), 0);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        bytes.truncate(n);
        return bytes;
    }
    bytes.clear();
    if (n == 0) {
        m_atEnd = true;
        m_readNotifier->setEnabled(false); // it would report the end again and again
    } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
        // EAGAIN is no failure: the result is empty too, and atEnd() and hasFailed() tell the
        // cases apart.
        fail();
    }
    return bytes;
}

void EthLcdConnection::setReadingEnabled(bool enabled)
{
    m_readNotifier->setEnabled(enabled && !m_atEnd && !m_failed);
}

void EthLcdConnection::write(QByteArrayView bytes)
{
    if (m_failed || bytes.isEmpty())
        return;
    // Queued behind older bytes before sending, which keeps the stream in order.
    m_unsent.append(bytes);
    flush();
}

qsizetype EthLcdConnection::flush()
{
    if (m_failed)
        return 0;
    qsizetype sent = 0;
    while (sent < m_unsent.size()) {
        const ssize_t n = ::send(m_descriptor, m_unsent.constData() + sent,
                                 size_t(m_unsent.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            fail();
            return sent;
        }
    }
    // With 1000 bytes waiting and 600 taken before EAGAIN, 400 stay and the notifier is switched
    // on.
    m_unsent.remove(0, sent);
    if (m_unsent.isEmpty())
        m_unsent.squeeze();
    m_writeNotifier->setEnabled(!m_unsent.isEmpty());
    return sent;
}

// Announced from the event loop, never from inside read() or write(), so that whoever called them
// finds the connection still there.
void EthLcdConnection::fail()
{
    m_failed = true;
    m_unsent.clear();
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    QMetaObject::invokeMethod(this, &EthLcdConnection::errorOccurred, Qt::QueuedConnection);
}
