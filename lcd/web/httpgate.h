// SPDX-License-Identifier: MIT
#ifndef HTTPGATE_H
#define HTTPGATE_H

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include "web/webrequest.h"

#include <functional>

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

    // A connection asks at most kRequestsPerSecond on average: the answer to a request beyond
    // that is held back until its turn, which costs nothing while the client waits for it.
    // Milliseconds until the next answer may go, 0 for at once.
    qint64 reserveAnswer();
    // Runs \a answer in \a ms, unless the connection goes first.
    void holdAnswer(qint64 ms, std::function<void()> answer);
    // A request came while one is held: the client does not wait for its answers.
    bool answerHeld() const { return m_held; }

private:
    QPointer<HttpGate> m_gate;
    QTimer m_deadline;
    WebRequest::TokenBucket m_requests;
    bool m_held = false;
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
    // What one connection asks at most, on average and at once.
    static constexpr double kRequestsPerSecond = 10;
    static constexpr double kRequestBurst = 5;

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
