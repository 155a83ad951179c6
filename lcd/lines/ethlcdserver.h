// SPDX-License-Identifier: MIT
#ifndef ETHLCDSERVER_H
#define ETHLCDSERVER_H

#include <QtCore/QElapsedTimer>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtNetwork/QHostAddress>

QT_BEGIN_NAMESPACE
class QTcpServer;
class QTimer;
QT_END_NAMESPACE

namespace DotrelLcd {

class EthLcdLine;
class EthLcdProtocol;
class HandOff;

// The TCP side of an ethlcd network LCD: EthLcdProtocol on the connection of one client at a time.
// Later ones wait in the queue, unread, until it leaves, or until it has completed no request for
// the idle timeout while one of them waits, so that a stuck client cannot keep the display.
class EthLcdServer : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultIdleTimeout = 3000;
    // Input is taken in slices of at most this much; the rest waits in the kernel, which slows
    // the client down.
    static constexpr qsizetype SliceBytes = 64 * 1024;
    // The most the endpoint holds of its client's traffic: one slice's replies, at most twice the
    // slice, and the requests the controller has yet to carry out (HandOff's bound).
    static constexpr qsizetype MaxUnsentReplies = 1024 * 1024;
    // Connections waiting behind the client; one more is closed as soon as it arrives.
    static constexpr int MaxWaiting = 16;

    // Serves the ethlcd protocol behind \a handOff.
    explicit EthLcdServer(HandOff *handOff, QObject *parent = nullptr,
                          int idleTimeout = DefaultIdleTimeout);
    ~EthLcdServer() override;

    // Milliseconds after its last complete request for which a client keeps the display from
    // one that waits.
    void setIdleTimeout(int milliseconds);

    bool listen(const QHostAddress &address, quint16 port);
    QHostAddress serverAddress() const;
    quint16 serverPort() const;
    QString errorString() const;
    bool hasClient() const { return !m_client.isNull(); }
    // Whether the client has completed no request for the idle timeout.
    bool isClientIdle() const;
    int waitingCount() const { return int(m_waiting.size()); }
    // What the endpoint holds of its connections' traffic between events: the replies not yet
    // sent. Waiting connections hold nothing: what they send stays in the kernel.
    qsizetype bufferedBytes() const;
    EthLcdProtocol *protocol() const { return m_protocol; }

Q_SIGNALS:
    void clientConnected(const QString &peer);
    void clientDisconnected();

private:
    struct Waiting
    {
        int descriptor;
        qint64 arrivedAt;
    };

    void takeConnection(qintptr descriptor);
    void pruneWaiting();
    void serveNext();
    void serve(int descriptor, qint64 idleFor);
    void dropClient();
    void restartIdleTimer();
    void onIdle();

    HandOff *m_handOff;
    EthLcdProtocol *m_protocol;
    QTcpServer *m_server;
    QPointer<EthLcdLine> m_client;
    QList<Waiting> m_waiting;
    QElapsedTimer m_clock;
    QTimer *m_idleTimer;
    int m_idleTimeout;
};

} // namespace DotrelLcd

#endif // ETHLCDSERVER_H
