// SPDX-License-Identifier: MIT
#ifndef STREAMWRITER_H
#define STREAMWRITER_H

#include <QtCore/QByteArray>

#include <chrono>
#include <memory>
#include <thread>

namespace DotrelLcd {

// Writes whole lines to a descriptor on a thread of its own, so that a reader that stops
// reading, or a slow or full disk, never stops the module.
//
// A thread that writes blocking, rather than O_NONBLOCK and a notifier: non-blocking mode
// belongs to the file description, and standard error shares its description with whoever
// started us (a shell, a service manager), whose own writes would start failing. The caller
// only ever takes a mutex.
//
// - What waits for the reader is bounded: past the capacity write() refuses, and the caller
//   decides (the recording stops, the log leaves lines out).
// - Lines go out whole or not at all: a regular file cut short by a full disk or a size limit
//   is truncated back to its last whole line, and nothing more is written to it.
// - finish() waits a bounded time; a thread still stuck in write() then is left to end with
//   the process, holding what it has not written yet.
class StreamWriter
{
public:
    // Takes \a fd, which the writer closes; at most \a capacity bytes wait for it.
    StreamWriter(int fd, qsizetype capacity);
    // finish() without waiting, if it was not called.
    ~StreamWriter();

    StreamWriter(const StreamWriter &) = delete;
    StreamWriter &operator=(const StreamWriter &) = delete;

    // Queues \a lines, each ended by '\n'; false, queueing nothing, if they do not fit beside
    // what waits already, or writing has failed (error()), or finish() was called.
    bool write(const QByteArray &lines);
    // Writes what waits and closes, waiting at most \a wait; true if everything got out.
    bool finish(std::chrono::milliseconds wait);
    // The errno at which writing stopped, or 0.
    int error() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

} // namespace DotrelLcd

#endif // STREAMWRITER_H
