#include "ethlcdline.h"

#include "ethlcdprotocol.h"

#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>

#include <cerrno>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

EthLcdLine::EthLcdLine(int descriptor, EthLcdProtocol *protocol, const QElapsedTimer *clock,
                       QObject *parent)
    : QObject(parent)
    , m_descriptor(descriptor)
    , m_protocol(protocol)
    , m_clock(clock)
    , m_applyTimer(new QTimer(this))
{
    m_applyTimer->setSingleShot(true);
    m_applyTimer->setTimerType(Qt::PreciseTimer);
    m_applyTimer->setInterval(ApplyInterval);
    connect(m_applyTimer, &QTimer::timeout, this, &EthLcdLine::applyHandedOver);
    // Accepted sockets may inherit O_NONBLOCK; this one is read and written by a thread that
    // waits.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    // One small reply per request: sent at once, not held back for company.
    const int one = 1;
    ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

EthLcdLine::~EthLcdLine()
{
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
    if (!m_thread.joinable())
        m_thread = std::thread(&EthLcdLine::run, this);
}

void EthLcdLine::stop()
{
    if (m_thread.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_drained.notify_all();
        // Wakes a thread waiting to read or to send; the peer learns nothing more comes.
        ::shutdown(m_descriptor, SHUT_RDWR);
        m_thread.join();
    }
}

qsizetype EthLcdLine::bufferedBytes() const
{
    const std::lock_guard lock(m_mutex);
    return m_unsent.load(std::memory_order_relaxed) + m_effects.size();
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

        QByteArray effects;
        const quint64 before = m_protocol->requestsCompleted();
        const QByteArray replies =
            m_protocol->answer(QByteArrayView(buffer.constData(), size), &effects);
        if (m_protocol->requestsCompleted() != before)
            setLastRequestAt(m_clock->elapsed());
        // Handed over before the replies go, so that by the time a client holds a reply, what
        // it asked for is on its way to the screen ahead of anything it does next.
        if (!effects.isEmpty() && !hand(std::move(effects)))
            return;
        if (!sendAll(replies) || m_protocol->dropRequested())
            break;
    }
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
    }
    QMetaObject::invokeMethod(this, &EthLcdLine::finished, Qt::QueuedConnection);
}

// False once the line is stopping.
bool EthLcdLine::hand(QByteArray &&effects)
{
    bool post = false;
    {
        std::unique_lock lock(m_mutex);
        m_drained.wait(lock, [this] { return m_stopping || m_effects.size() < MaxQueuedEffects; });
        if (m_stopping)
            return false;
        if (m_effects.isEmpty())
            m_effects = std::move(effects);
        else
            m_effects += effects;
        // A wake-up when the timer is not running, or when much has piled up for it.
        post = !m_applyPosted && (!m_applyTicking || m_effects.size() >= SliceBytes);
        m_applyPosted = m_applyPosted || post;
    }
    if (post)
        QMetaObject::invokeMethod(this, &EthLcdLine::applyHandedOver, Qt::QueuedConnection);
    return true;
}

bool EthLcdLine::sendAll(const QByteArray &bytes)
{
    qsizetype sent = 0;
    m_unsent.store(bytes.size(), std::memory_order_relaxed);
    while (sent < bytes.size()) {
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

void EthLcdLine::applyHandedOver()
{
    QByteArray effects;
    {
        const std::lock_guard lock(m_mutex);
        effects.swap(m_effects);
        m_applyPosted = false;
        m_applyTicking = !effects.isEmpty() && m_thread.joinable();
    }
    m_drained.notify_all();
    if (m_applyTicking && !m_applyTimer->isActive())
        m_applyTimer->start();
    m_protocol->apply(effects);
}
