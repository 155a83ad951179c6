// SPDX-License-Identifier: MIT
#include "lines/ethlcdserver.h"

#include "lines/ethlcdline.h"
#include "lines/handoff.h"
#include "protocols/ethlcd.h"

#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>

#include <cerrno>
#include <functional>

#include <sys/socket.h>
#include <unistd.h>

namespace DotrelLcd {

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

EthLcdServer::EthLcdServer(HandOff *handOff, QObject *parent, int idleTimeout)
    : QObject(parent)
    , m_handOff(handOff)
    , m_protocol(static_cast<EthLcdProtocol *>(handOff->protocol()))
    , m_idleTimer(new QTimer(this))
    , m_idleTimeout(idleTimeout)
{
    auto *listener = new Listener(this);
    listener->onConnection = [this](qintptr descriptor) { takeConnection(descriptor); };
    m_server = listener;
    m_clock.start();
    m_idleTimer->setSingleShot(true);
    connect(m_idleTimer, &QTimer::timeout, this, &EthLcdServer::onIdle);
}

EthLcdServer::~EthLcdServer()
{
    delete m_client; // its thread ends before the protocol it uses goes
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
    return m_client ? m_client->bufferedBytes() : 0;
}

bool EthLcdServer::isClientIdle() const
{
    return m_client && m_clock.elapsed() - m_client->lastRequestAt() >= m_idleTimeout;
}

void EthLcdServer::setIdleTimeout(int milliseconds)
{
    m_idleTimeout = milliseconds;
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
    else if (isClientIdle())
        dropClient(); // a client that is only slow keeps the display until somebody else asks
    else if (!m_idleTimer->isActive())
        restartIdleTimer();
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
    auto *client = new EthLcdLine(descriptor, m_handOff, &m_clock, this);
    m_client = client;
    m_protocol->reset();
    client->setLastRequestAt(m_clock.elapsed() - idleFor);
    connect(client, &EthLcdLine::finished, this, &EthLcdServer::dropClient);
    Q_EMIT clientConnected(client->peerName());
    if (m_client != client)
        return; // a slot let go of it
    restartIdleTimer();
    // Whatever it sent while waiting is read as soon as its thread runs.
    client->start();
}

// The timer runs out at the earliest moment the client could be idle; it is not restarted for
// each request, which the line's thread times on its own.
void EthLcdServer::restartIdleTimer()
{
    if (!m_client)
        return;
    const qint64 left = m_client->lastRequestAt() + m_idleTimeout - m_clock.elapsed();
    m_idleTimer->start(int(qBound<qint64>(0, left, qint64(m_idleTimeout))));
}

void EthLcdServer::onIdle()
{
    if (!m_client)
        return;
    if (!isClientIdle()) {
        restartIdleTimer();
        return;
    }
    if (!m_waiting.isEmpty())
        dropClient();
}

void EthLcdServer::dropClient()
{
    if (!m_client)
        return;
    EthLcdLine *client = m_client;
    m_client = nullptr;
    m_idleTimer->stop();
    client->disconnect(this);
    client->stop();
    // What the client was answered for is carried out, as the board did before answering.
    m_handOff->applyHandedOver();
    client->deleteLater();
    m_protocol->reset();
    Q_EMIT clientDisconnected();
    serveNext();
}

} // namespace DotrelLcd
