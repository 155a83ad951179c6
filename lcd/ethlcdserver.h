#ifndef ETHLCDSERVER_H
#define ETHLCDSERVER_H

#include "ethlcdprotocol.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtNetwork/QHostAddress>

QT_BEGIN_NAMESPACE
class QTcpServer;
class QTimer;
QT_END_NAMESPACE

class EthLcdLine;

namespace uDotrel {
class THD44780;
}

// The TCP side of an ethlcd network LCD: EthLcdProtocol on the connection of one client at a time.
// Later ones wait in the queue, unread, until it leaves, or until it has completed no request for
// the idle timeout while one of them waits, so that a stuck client cannot keep the display.
class EthLcdServer : public QObject
{
    Q_OBJECT

public:
    using Backlight = EthLcdProtocol::Backlight;
    static constexpr Backlight BacklightOn = EthLcdProtocol::BacklightOn;
    static constexpr Backlight BacklightHalf = EthLcdProtocol::BacklightHalf;
    static constexpr Backlight BacklightOff = EthLcdProtocol::BacklightOff;

    static constexpr int DefaultIdleTimeout = 3000;
    // Input is taken in slices of at most this much; the rest waits in the kernel, which slows
    // the client down.
    static constexpr qsizetype SliceBytes = 64 * 1024;
    // The most the endpoint holds of its client's traffic: one slice's replies, at most twice the
    // slice, and the requests the controller has yet to carry out (EthLcdLine's bound).
    static constexpr qsizetype MaxUnsentReplies = 1024 * 1024;
    // Connections waiting behind the client; one more is closed as soon as it arrives.
    static constexpr int MaxWaiting = 16;

    explicit EthLcdServer(uDotrel::THD44780 *controller, QObject *parent = nullptr,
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
    // Carries out at once what the client has been answered for, which otherwise reaches the
    // controller within EthLcdLine::ApplyInterval: for whoever reads the screen from outside and
    // must see everything acknowledged.
    void catchUp();

Q_SIGNALS:
    void backlightChanged(EthLcdServer::Backlight backlight);
    void beepRequested();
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

    uDotrel::THD44780 *m_controller;
    EthLcdProtocol *m_protocol;
    QTcpServer *m_server;
    QPointer<EthLcdLine> m_client;
    QList<Waiting> m_waiting;
    QElapsedTimer m_clock;
    QTimer *m_idleTimer;
    int m_idleTimeout;
};

#endif // ETHLCDSERVER_H
