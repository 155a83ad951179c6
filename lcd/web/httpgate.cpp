// SPDX-License-Identifier: MIT
#include "web/httpgate.h"

#include <QtCore/QDeadlineTimer>

#include <unistd.h>

namespace DotrelLcd {

GatedSocket::GatedSocket(HttpGate *gate, int timeoutMs)
    : QTcpSocket(gate)
    , m_gate(gate)
    , m_requests(HttpGate::kRequestsPerSecond, HttpGate::kRequestBurst)
{
    ++gate->m_open;
    // Beyond this the socket stops reading and the peer's sending stalls; the deadline ends it.
    setReadBufferSize(HttpGate::kMaxRequestBytes);
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(timeoutMs);
    connect(&m_deadline, &QTimer::timeout, this, &QAbstractSocket::abort);
    m_deadline.start();
}

GatedSocket::~GatedSocket()
{
    // Counted here, not on a signal: the HTTP server disconnects every signal of a socket it
    // hands to its WebSocket server.
    if (m_gate)
        --m_gate->m_open;
}

void GatedSocket::answered()
{
    m_deadline.start();
}

void GatedSocket::upgraded()
{
    m_deadline.stop();
}

qint64 GatedSocket::reserveAnswer()
{
    return m_requests.reserve(QDeadlineTimer::current().deadline());
}

void GatedSocket::holdAnswer(qint64 ms, std::function<void()> answer)
{
    m_held = true;
    QTimer::singleShot(ms, this, [this, answer = std::move(answer)] {
        m_held = false;
        answer();
    });
}

HttpGate::HttpGate(QObject *parent)
    : QTcpServer(parent)
{
}

void HttpGate::answered(QTcpSocket *socket)
{
    if (auto *gated = qobject_cast<GatedSocket *>(socket))
        gated->answered();
}

void HttpGate::upgraded(QTcpSocket *socket)
{
    if (auto *gated = qobject_cast<GatedSocket *>(socket))
        gated->upgraded();
}

void HttpGate::incomingConnection(qintptr handle)
{
    if (m_open >= kMaxConnections) {
        // Told, not left waiting; nothing of what it sends is read. A flood beyond that is
        // not even told.
        if (m_refusing >= kMaxConnections) {
            ::close(int(handle));
            return;
        }
        auto *socket = new QTcpSocket(this);
        socket->setReadBufferSize(1);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                      "Connection: close\r\n\r\n");
        socket->disconnectFromHost();
        ++m_refusing;
        connect(socket, &QObject::destroyed, this, [this] { --m_refusing; });
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kRequestTimeoutMs, socket, &QObject::deleteLater);
        return;
    }
    auto *socket = new GatedSocket(this, kRequestTimeoutMs);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    addPendingConnection(socket);
}

} // namespace DotrelLcd
