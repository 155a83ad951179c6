#ifndef ETHLCDLINE_H
#define ETHLCDLINE_H

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class EthLcdProtocol;

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

// The connection of the client being served, read on a thread of its own. The thread answers
// each request as soon as it has read it, as the board does, and hands what the requests do to
// the controller over to the thread the line lives on. So a client sending one request at a time
// waits for the network and nothing else, whatever that thread is busy with.
//
// Reading is blocking and one slice at a time: while the client does not take its replies, or
// the controller's thread falls behind, nothing more is read and TCP slows the client down.
class EthLcdLine : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype SliceBytes = 64 * 1024;
    // What waits for the controller's thread before the reader stops to let it catch up: two
    // bytes a request, so a few slices' worth.
    static constexpr qsizetype MaxQueuedEffects = 4 * SliceBytes;
    // While requests keep coming, the controller's thread takes them on a timer this many
    // milliseconds apart rather than being woken for each: a client sending one at a time would
    // otherwise pay for a wake-up per request. The screen lags by no more than that.
    static constexpr int ApplyInterval = 4;

    // Takes over \a descriptor, a connected stream socket, and closes it when destroyed. The
    // protocol is the line's alone until stop(). \a clock times the requests for lastRequestAt().
    EthLcdLine(int descriptor, EthLcdProtocol *protocol, const QElapsedTimer *clock,
               QObject *parent = nullptr);
    ~EthLcdLine() override;

    QString peerName() const;
    void start();
    // Ends the thread; the protocol is free again.
    void stop();
    // Carries out what the thread has handed over and not yet seen done.
    void applyHandedOver();

    // When the client last completed a request, on the clock given.
    qint64 lastRequestAt() const { return m_lastRequestAt.load(std::memory_order_relaxed); }
    void setLastRequestAt(qint64 at) { m_lastRequestAt.store(at, std::memory_order_relaxed); }
    // Replies not yet taken by the network, and requests not yet carried out.
    qsizetype bufferedBytes() const;

Q_SIGNALS:
    // The client left, broke the connection, or asked to be dropped; it has had every reply.
    void finished();

private:
    void run();
    bool hand(QByteArray &&effects);
    bool sendAll(const QByteArray &bytes);

    int m_descriptor;
    EthLcdProtocol *m_protocol;
    const QElapsedTimer *m_clock;
    std::thread m_thread;
    std::atomic<qint64> m_lastRequestAt{0};
    std::atomic<qsizetype> m_unsent{0};

    mutable std::mutex m_mutex;
    std::condition_variable m_drained;
    QTimer *m_applyTimer;
    QByteArray m_effects; // handed over, not yet carried out
    bool m_applyPosted = false;
    bool m_applyTicking = false; // the timer takes what is handed over
    bool m_stopping = false;
};

#endif // ETHLCDLINE_H
