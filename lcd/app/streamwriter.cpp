// SPDX-License-Identifier: MIT
#include "app/streamwriter.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DotrelLcd {

// Owned by the writer and its thread together, so that a thread left behind by finish() still
// has what it writes.
struct StreamWriter::Shared
{
    std::mutex mutex;
    std::condition_variable wake;    // to the thread: more to write, or finishing
    std::condition_variable settled; // from the thread: all written, or it ended
    QByteArray waiting;
    qsizetype inFlight = 0; // taken from waiting and being written
    qsizetype capacity = 0;
    bool finishing = false;
    bool ended = false;
    int error = 0;

    int fd = -1;
    bool regular = false;
    off_t wholeEnd = 0; // a regular file's size up to its last whole line

    void run();
    int writeOut(const QByteArray &chunk);
};

namespace {

// Until \a fd takes more; a descriptor someone else made non-blocking answers EAGAIN.
void waitForRoom(int fd)
{
    pollfd entry{fd, POLLOUT, 0};
    ::poll(&entry, 1, 1000);
}

} // namespace

// All of \a chunk, or the errno that stopped it; a regular file keeps whole lines only.
int StreamWriter::Shared::writeOut(const QByteArray &chunk)
{
    qsizetype done = 0;
    int failure = 0;
    while (done < chunk.size()) {
        const ssize_t written = ::write(fd, chunk.constData() + done, size_t(chunk.size() - done));
        if (written > 0) {
            done += written;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            waitForRoom(fd);
            continue;
        }
        failure = written == 0 ? EIO : errno;
        break;
    }
    if (!regular)
        return failure;
    if (failure == 0) {
        wholeEnd += off_t(chunk.size());
        return 0;
    }
    // A full disk or a size limit took part of a line: it goes, so the file ends whole.
    if (done > 0)
        wholeEnd += off_t(chunk.lastIndexOf('\n', done - 1) + 1);
    [[maybe_unused]] const int truncated = ::ftruncate(fd, wholeEnd);
    return failure;
}

void StreamWriter::Shared::run()
{
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return !waiting.isEmpty() || finishing; });
        if (waiting.isEmpty())
            break;
        QByteArray chunk;
        chunk.swap(waiting);
        inFlight = chunk.size();
        lock.unlock();
        const int failure = writeOut(chunk);
        lock.lock();
        inFlight = 0;
        if (failure != 0) {
            error = failure;
            waiting.clear();
            break;
        }
    }
    ended = true;
    settled.notify_all();
    lock.unlock();
    ::close(fd);
}

StreamWriter::StreamWriter(int fd, qsizetype capacity)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->fd = fd;
    m_shared->capacity = capacity;
    struct stat status = {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        m_shared->regular = true;
        m_shared->wholeEnd = ::lseek(fd, 0, SEEK_CUR);
    }
    m_thread = std::thread([shared = m_shared] { shared->run(); });
}

StreamWriter::~StreamWriter()
{
    finish(std::chrono::milliseconds(0));
}

bool StreamWriter::write(const QByteArray &lines)
{
    std::lock_guard lock(m_shared->mutex);
    Shared &shared = *m_shared;
    if (shared.error != 0 || shared.finishing
        || shared.waiting.size() + shared.inFlight + lines.size() > shared.capacity)
        return false;
    shared.waiting += lines;
    shared.wake.notify_one();
    return true;
}

bool StreamWriter::finish(std::chrono::milliseconds wait)
{
    if (!m_thread.joinable())
        return error() == 0;
    std::unique_lock lock(m_shared->mutex);
    m_shared->finishing = true;
    m_shared->wake.notify_one();
    const bool ended = m_shared->settled.wait_for(lock, wait, [this] { return m_shared->ended; });
    const bool allOut = ended && m_shared->error == 0;
    lock.unlock();
    if (ended)
        m_thread.join();
    else
        m_thread.detach();
    return allOut;
}

int StreamWriter::error() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->error;
}

} // namespace DotrelLcd
