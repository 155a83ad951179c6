// SPDX-License-Identifier: MIT
#include "lines/ethlcdline.h"

#include "lines/handoff.h"
#include "protocols/ethlcd.h"

#include <QtNetwork/QHostAddress>

#include <cerrno>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace DotrelLcd {

// Serves one accepted socket from a thread that loops over a blocking receive, HandOff::take() and
// a full send, so a slice is read only once the replies to the one before have gone. The owner's
// thread starts and stops that loop and follows it through two atomics; m_stopping is shared under
// m_mutex. finished() is posted when the loop ends by itself, not when stop() ends it.
EthLcdLine::EthLcdLine(int descriptor, HandOff *handOff, const QElapsedTimer *clock,
                       QObject *parent)
    : QObject(parent)
    , m_descriptor(descriptor)
    , m_handOff(handOff)
    , m_protocol(static_cast<EthLcdProtocol *>(handOff->protocol()))
    , m_clock(clock)
{
    // Accepted sockets may inherit O_NONBLOCK; this one is read and written by a thread that
    // waits.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    // One small reply per request: sent at once, not held back for company.
    const int one = 1;
    ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

EthLcdLine::~EthLcdLine()
{
    // The thread may still be blocked on the descriptor, whose number the system can reuse once it
    // is closed, so it is joined first.
    stop();
    ::close(m_descriptor);
}

QString EthLcdLine::peerName() const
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

void EthLcdLine::start()
{
    if (m_thread.joinable())
        return;
    // Opened before the thread exists: take() refuses effects while the hand-off is closed, and
    // run() would end without finished().
    m_handOff->open();
    m_thread = std::thread(&EthLcdLine::run, this);
}

void EthLcdLine::stop()
{
    if (m_thread.joinable()) {
        {
            // Set before anything wakes run(), so that it finds the flag and posts no finished().
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        // Frees a thread waiting in take() for room in the queue, where the shutdown below cannot
        // reach it.
        m_handOff->close();
        // Wakes a thread waiting to read or to send; the peer learns nothing more comes.
        ::shutdown(m_descriptor, SHUT_RDWR);
        m_thread.join();
    }
}

qsizetype EthLcdLine::bufferedBytes() const
{
    return m_unsent.load(std::memory_order_relaxed) + m_handOff->queuedBytes();
}

void EthLcdLine::run()
{
    QByteArray buffer(SliceBytes, Qt::Uninitialized);
    for (;;) {
        const ssize_t size = ::recv(m_descriptor, buffer.data(), size_t(buffer.size()), 0);
        if (size < 0 && errno == EINTR)
            continue;
        if (size <= 0)
            break; // the client is done sending, the connection broke, or stop() shut it down

        // A slice may complete no request, or several; only a changed count moves the idle clock,
        // so half a request does not.
        const quint64 before = m_protocol->requestsCompleted();
        const std::optional<QByteArray> replies =
            m_handOff->take(QByteArrayView(buffer.constData(), size));
        if (!replies)
            return; // stopping
        if (m_protocol->requestsCompleted() != before)
            setLastRequestAt(m_clock->elapsed());
        if (!sendAll(*replies) || m_protocol->dropRequested())
            break;
    }
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
    }
    // Queued, so that slots run on this object's thread: one that calls stop() from the line's
    // thread would join itself.
    QMetaObject::invokeMethod(this, &EthLcdLine::finished, Qt::QueuedConnection);
}

bool EthLcdLine::sendAll(const QByteArray &bytes)
{
    qsizetype sent = 0;
    m_unsent.store(bytes.size(), std::memory_order_relaxed);
    while (sent < bytes.size()) {
        // A broken connection then gives an error here instead of a SIGPIPE, which by default ends
        // the process.
        const ssize_t n = ::send(m_descriptor, bytes.constData() + sent,
                                 size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
        m_unsent.store(bytes.size() - sent, std::memory_order_relaxed);
    }
    return true;
}

} // namespace DotrelLcd
