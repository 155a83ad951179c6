#include "ethlcdserver.h"

#include "ethlcdconnection.h"

#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>

#include <cerrno>
#include <functional>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Accepted connections are handed over as bare descriptors: nothing reads them until they are
// served, so what a waiting client sends stays in the kernel and TCP holds it back.
class Listener : public QTcpServer
{
public:
    using QTcpServer::QTcpServer;
    std::function<void(qintptr)> onConnection;

protected:
    void incomingConnection(qintptr descriptor) override { onConnection(descriptor); }
};

enum class Pending { Nothing, Request, Gone };

// What a waiting connection has sent so far, looked at without taking it.
Pending pendingRequest(int descriptor)
{
    char head[2];
    ssize_t n;
    do {
        n = ::recv(descriptor, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n == 0)
        return Pending::Gone; // closed without asking anything
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? Pending::Nothing : Pending::Gone;
    if (n == 1 && EthLcdProtocol::hasArgument(quint8(head[0])))
        return Pending::Nothing;
    return Pending::Request;
}

} // namespace

EthLcdServer::EthLcdServer(uDotrel::THD44780 *controller, QObject *parent, int idleTimeout)
    : QObject(parent)
    , m_controller(controller)
    , m_protocol(new EthLcdProtocol(controller, this))
    , m_idleTimer(new QTimer(this))
    , m_idleTimeout(idleTimeout)
{
    auto *listener = new Listener(this);
    listener->onConnection = [this](qintptr descriptor) { takeConnection(descriptor); };
    m_server = listener;
    m_clock.start();
    m_idleTimer->setSingleShot(true);
    connect(m_idleTimer, &QTimer::timeout, this, &EthLcdServer::onIdle);
    connect(m_protocol, &EthLcdProtocol::backlightChanged, this, &EthLcdServer::backlightChanged);
    connect(m_protocol, &EthLcdProtocol::beepRequested, this, &EthLcdServer::beepRequested);
}

EthLcdServer::~EthLcdServer()
{
    for (const Waiting &waiting : std::as_const(m_waiting))
        ::close(waiting.descriptor);
}

bool EthLcdServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server->listen(address, port);
}

QHostAddress EthLcdServer::serverAddress() const
{
    return m_server->serverAddress();
}

quint16 EthLcdServer::serverPort() const
{
    return m_server->serverPort();
}

QString EthLcdServer::errorString() const
{
    return m_server->errorString();
}

qsizetype EthLcdServer::bufferedBytes() const
{
    return m_client ? m_client->bytesToWrite() : 0;
}

void EthLcdServer::setIdleTimeout(int milliseconds)
{
    m_idleTimeout = milliseconds;
    if (m_client && m_idleTimer->isActive())
        restartIdleTimer();
}

void EthLcdServer::takeConnection(qintptr descriptor)
{
    if (m_waiting.size() >= MaxWaiting)
        pruneWaiting();
    // The queue is bounded so that what the connections cost is too: one beyond it is refused
    // rather than kept, and learns so at once.
    if (m_waiting.size() >= MaxWaiting) {
        ::close(int(descriptor));
        return;
    }
    m_waiting.append({int(descriptor), m_clock.elapsed()});
    if (!m_client)
        serveNext();
    else if (m_idle)
        dropClient(); // a client that is only slow keeps the display until somebody else asks
}

// Makes room in a full queue: connections that left without asking anything, and those that have
// been silent for the idle timeout, would give way at their turn anyway.
void EthLcdServer::pruneWaiting()
{
    const qint64 now = m_clock.elapsed();
    m_waiting.removeIf([&](const Waiting &waiting) {
        const Pending pending = pendingRequest(waiting.descriptor);
        const bool gone = pending == Pending::Gone
                          || (pending == Pending::Nothing && now - waiting.arrivedAt >= m_idleTimeout);
        if (gone)
            ::close(waiting.descriptor);
        return gone;
    });
}

// The idle clock of a connection runs from its arrival while it waits, and from its last complete
// request once served; one with a complete request ready at its turn counts as active then. A
// silent one whose clock has run out by its turn gives way at once to the next, so that however
// many silent connections queue up, those behind them wait at most one idle timeout for them.
void EthLcdServer::serveNext()
{
    while (!m_client && !m_waiting.isEmpty()) {
        const Waiting next = m_waiting.takeFirst();
        const Pending pending = pendingRequest(next.descriptor);
        const qint64 idleFor = pending == Pending::Request ? 0 : m_clock.elapsed() - next.arrivedAt;
        if (pending == Pending::Gone || (idleFor >= m_idleTimeout && !m_waiting.isEmpty())) {
            ::close(next.descriptor);
            continue;
        }
        serve(next.descriptor, idleFor);
    }
}

void EthLcdServer::serve(int descriptor, qint64 idleFor)
{
    auto *client = new EthLcdConnection(descriptor, this);
    m_client = client;
    m_protocol->reset();
    m_ending = false;
    m_idle = false;
    m_lastRequestAt = m_clock.elapsed() - idleFor;
    restartIdleTimer();
    connect(client, &EthLcdConnection::readyRead, this, &EthLcdServer::processInput);
    connect(client, &EthLcdConnection::bytesWritten, this, [this] {
        updateReading();
        endClientIfDone();
    });
    connect(client, &EthLcdConnection::errorOccurred, this, &EthLcdServer::dropClient);
    Q_EMIT clientConnected(client->peerName());
    // Whatever it sent while waiting is announced by the connection as soon as the event loop runs.
}

void EthLcdServer::restartIdleTimer()
{
    const qint64 left = m_lastRequestAt + m_idleTimeout - m_clock.elapsed();
    m_idleTimer->start(int(qBound<qint64>(0, left, qint64(m_idleTimeout))));
}

void EthLcdServer::onIdle()
{
    m_idle = true;
    if (!m_waiting.isEmpty())
        dropClient();
}

void EthLcdServer::processInput()
{
    if (!m_client)
        return;
    if (m_ending || m_client->bytesToWrite() > MaxUnsentReplies) {
        updateReading();
        return;
    }
    const QByteArray input = m_client->read(SliceBytes);
    if (!input.isEmpty()) {
        const QPointer<EthLcdConnection> client = m_client;
        const quint64 requestsBefore = m_protocol->requestsCompleted();
        const QByteArray replies = m_protocol->feed(input);
        if (!client || client != m_client)
            return; // a slot connected to one of the protocol's signals let go of it
        if (m_protocol->requestsCompleted() != requestsBefore) {
            m_lastRequestAt = m_clock.elapsed();
            m_idle = false;
            restartIdleTimer();
        }
        m_client->write(replies);
        m_ending = m_protocol->dropRequested();
    }
    // After DropConnection, or once the client has shut down its sending side, it still gets
    // every reply before the connection ends.
    m_ending = m_ending || m_client->atEnd();
    updateReading();
    endClientIfDone();
}

// The client is not read from while its replies pile up; TCP slows it down instead.
void EthLcdServer::updateReading()
{
    if (m_client)
        m_client->setReadingEnabled(!m_ending && m_client->bytesToWrite() <= MaxUnsentReplies);
}

void EthLcdServer::endClientIfDone()
{
    if (m_client && m_ending && m_client->bytesToWrite() == 0 && !m_client->hasFailed())
        dropClient();
}

void EthLcdServer::dropClient()
{
    if (!m_client)
        return;
    EthLcdConnection *client = m_client;
    m_client = nullptr;
    m_idleTimer->stop();
    client->disconnect(this);
    client->setReadingEnabled(false);
    client->deleteLater();
    m_protocol->reset();
    m_ending = false;
    Q_EMIT clientDisconnected();
    serveNext();
}
