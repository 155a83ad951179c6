// SPDX-License-Identifier: MIT
#ifndef ETHLCDLINE_H
#define ETHLCDLINE_H

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>

#include <atomic>
#include <mutex>
#include <thread>

namespace DotrelLcd {

class EthLcdProtocol;
class HandOff;

// The connection of the client being served, read on a thread of its own. The thread answers
// each request as soon as it has read it, as the board does, and hands what the requests do over
// to the module's thread (HandOff). So a client sending one request at a time waits for the
// network and nothing else, whatever that thread is busy with.
//
// Reading is blocking and one slice at a time: while the client does not take its replies, or
// the module's thread falls behind, nothing more is read and TCP slows the client down.
class EthLcdLine : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype SliceBytes = 64 * 1024;

    // Takes over \a descriptor, a connected stream socket, and closes it when destroyed. The
    // hand-off's parser is the line's alone until stop(). \a clock times the requests for
    // lastRequestAt().
    EthLcdLine(int descriptor, HandOff *handOff, const QElapsedTimer *clock,
               QObject *parent = nullptr);
    ~EthLcdLine() override;

    QString peerName() const;
    void start();
    // Ends the thread; the protocol is free again.
    void stop();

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
    bool sendAll(const QByteArray &bytes);

    int m_descriptor;
    HandOff *m_handOff;
    EthLcdProtocol *m_protocol;
    const QElapsedTimer *m_clock;
    std::thread m_thread;
    std::atomic<qint64> m_lastRequestAt{0};
    std::atomic<qsizetype> m_unsent{0};
    std::mutex m_mutex;
    bool m_stopping = false;
};

} // namespace DotrelLcd

#endif // ETHLCDLINE_H
