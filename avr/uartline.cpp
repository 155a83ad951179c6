// SPDX-License-Identifier: GPL-3.0-or-later
#include "uartline.h"

#include "lines/pseudoterminal.h"

#include <poll.h>
#include <unistd.h>

namespace DotrelAvr {

// Carries serial bytes between the firmware and either a pseudo-terminal or the process's own
// standard input and output. With a pseudo-terminal, callbacks installed by open() move bytes
// through two bounded queues, both guarded by m_mutex. With "-", output still gathers in a queue
// until flush(), but take() reads input straight from the descriptor.
UartLine::UartLine() = default;

UartLine::~UartLine()
{
    if (m_pty)
        m_pty->close();
}

bool UartLine::open(const QString &path, QString *error)
{
    if (path == QLatin1String("-")) {
        m_stdio = true;
        return true;
    }
    m_pty = std::make_unique<DotrelLcd::PseudoTerminal>();
    // The reading thread waits while the firmware has not taken what was typed before.
    m_pty->setAnswerer([this](QByteArrayView bytes) {
        std::unique_lock lock(m_mutex);
        // With 4000 bytes queued, a chunk of 96 goes in at once, while one of 97 waits until
        // take() makes room.
        m_room.wait(lock, [&] {
            return m_stopping || m_incoming.size() + bytes.size() <= MaxIncoming;
        });
        if (!m_stopping)
            m_incoming.append(bytes.data(), bytes.size());
        return QByteArray();
    });
    m_pty->setStopper([this] {
        std::lock_guard lock(m_mutex);
        // Set under the mutex, so a reader between testing its condition and going to sleep cannot
        // miss the wake-up.
        m_stopping = true;
        m_room.notify_all();
    });
    m_pty->setTransmitter([this](int max) {
        std::lock_guard lock(m_mutex);
        const QByteArray bytes = m_outgoing.left(max);
        m_outgoing.remove(0, bytes.size());
        return bytes;
    });
    if (!m_pty->open(path)) {
        *error = QStringLiteral("--uart: %1").arg(m_pty->errorString());
        m_pty.reset();
        return false;
    }
    return true;
}

QString UartLine::linkPath() const
{
    return m_pty ? m_pty->linkPath() : QString();
}

void UartLine::send(char byte)
{
    std::lock_guard lock(m_mutex);
    if (m_outgoing.size() < MaxOutgoing)
        m_outgoing.append(byte);
}

void UartLine::flush()
{
    if (m_pty) {
        m_pty->transmit();
        return;
    }
    if (!m_stdio)
        return;
    QByteArray bytes;
    {
        std::lock_guard lock(m_mutex);
        // Swapping empties the queue under a brief lock, so a slow write below does not hold up
        // send().
        bytes.swap(m_outgoing);
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes; after an error the rest is dropped.
        const ssize_t written = ::write(STDOUT_FILENO, bytes.constData() + done,
                                        size_t(bytes.size() - done));
        if (written <= 0)
            break;
        done += written;
    }
}

QByteArray UartLine::take(qsizetype max)
{
    if (max <= 0)
        return {};
    if (m_stdio) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        // The zero timeout makes poll() return at once, so a quiet input does not stall the
        // caller.
        if (!m_stdinOpen || ::poll(&input, 1, 0) != 1)
            return {};
        QByteArray bytes(std::min<qsizetype>(max, MaxIncoming), Qt::Uninitialized);
        const ssize_t got = ::read(STDIN_FILENO, bytes.data(), size_t(bytes.size()));
        if (got <= 0) {
            m_stdinOpen = false; // end of input: the firmware hears nothing more
            return {};
        }
        bytes.truncate(got);
        return bytes;
    }
    std::lock_guard lock(m_mutex);
    const QByteArray bytes = m_incoming.left(max);
    m_incoming.remove(0, bytes.size());
    m_room.notify_all();
    return bytes;
}

} // namespace DotrelAvr
