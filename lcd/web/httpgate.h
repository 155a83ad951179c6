// SPDX-License-Identifier: MIT
#ifndef HTTPGATE_H
#define HTTPGATE_H

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

namespace DotrelLcd {

class HttpGate;

// A connection of the web view. Qt's HTTP server reads a request into the socket's buffer until
// it is whole and sets no bound of its own: the buffer is capped here, and a request that does
// not arrive whole in time (too slow, or too big for the buffer) loses its connection.
class GatedSocket : public QTcpSocket
{
    Q_OBJECT

public:
    GatedSocket(HttpGate *gate, int timeoutMs);
    ~GatedSocket() override;

    // A request was answered: the next one has the whole time again.
    void answered();
    // The connection carries a WebSocket now, which bounds its own frames.
    void upgraded();

private:
    QPointer<HttpGate> m_gate;
    QTimer m_deadline;
};

// The web view's listening socket: at most maxConnections() connections at once (WebSockets
// included); one more is answered 503 and closed.
class HttpGate : public QTcpServer
{
    Q_OBJECT

public:
    static constexpr int kMaxConnections = 32;
    // Request line, headers and body together.
    static constexpr qint64 kMaxRequestBytes = 8 * 1024;
    static constexpr int kRequestTimeoutMs = 5000;

    explicit HttpGate(QObject *parent = nullptr);

    int openConnections() const { return m_open; }
    static void answered(QTcpSocket *socket);
    static void upgraded(QTcpSocket *socket);

protected:
    void incomingConnection(qintptr handle) override;

private:
    friend class GatedSocket;
    int m_open = 0;
    int m_refusing = 0; // refused connections still being told so
};

} // namespace DotrelLcd

#endif // HTTPGATE_H
