// SPDX-License-Identifier: MIT
#ifndef HANDOFF_H
#define HANDOFF_H

#include "protocols/effects.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>

#include <condition_variable>
#include <mutex>
#include <optional>

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

namespace DotrelLcd {

class ModuleProtocol;

// Between a line's thread and the module's: the line's bytes are parsed there, once, and what
// they do is carried out here, the only thread that touches the controllers and the model.
//
// The line's thread answers at once and hands the effects over; while more than MaxQueued bytes
// of them wait, it waits too, reads nothing more, and the client is slowed down as by a real
// line. The module is woken for what is handed over; with an apply interval, while effects keep
// coming, it takes them on a timer that many milliseconds apart instead: a client sending one
// request at a time would otherwise pay for a wake-up per request (ethlcd's lock-step). The
// screen lags by no more than that. A line that streams (a serial line, read a slice at a time)
// needs none.
class HandOff : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype SliceBytes = 64 * 1024;
    static constexpr qsizetype MaxQueued = 4 * SliceBytes;
    // What suits a client that waits for each answer before it sends on.
    static constexpr int LockStepInterval = 4;

    // Hands \a protocol's effects to the thread this object lives on, woken at once for each
    // hand-off, or with \a applyInterval (milliseconds) on a timer while they keep coming.
    explicit HandOff(ModuleProtocol *protocol, int applyInterval = 0, QObject *parent = nullptr);
    ~HandOff() override;

    ModuleProtocol *protocol() const { return m_protocol; }

    // The line's thread: the answers to \a bytes, once their effects are handed over; none once
    // the hand-off is closed.
    std::optional<QByteArray> take(QByteArrayView bytes);
    // The line's thread: what the module sends unasked, at most \a max bytes.
    QByteArray unasked(int max);

    // Any thread: a line starts, or ends and must not wait for the module any more.
    void open();
    void close();

    // The module's thread: carries out everything handed over so far.
    void applyHandedOver();
    // Effects handed over and not yet carried out.
    qsizetype queuedBytes() const;

Q_SIGNALS:
    // What was handed over has been carried out.
    void applied();

private:
    ModuleProtocol *m_protocol;
    QTimer *m_applyTimer;
    mutable std::mutex m_mutex;
    std::condition_variable m_drained;
    Effects m_effects; // handed over, not yet carried out
    bool m_applyPosted = false;
    bool m_applyTicking = false; // the timer takes what is handed over
    bool m_open = false;
};

} // namespace DotrelLcd

#endif // HANDOFF_H
