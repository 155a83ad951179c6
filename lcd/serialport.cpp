#include "serialport.h"

#include <QtCore/QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads are at most this big, and at most a few of them wait for the window, so that a flooding
// client cannot keep the window from painting: the rest waits in the line, which slows the client
// down as a real line would.
constexpr qsizetype kSliceBytes = 64 * 1024;
constexpr qsizetype kMaxQueued = 4 * kSliceBytes;

} // namespace

PseudoTerminal::PseudoTerminal(QObject *parent)
    : QObject(parent)
{
}

PseudoTerminal::~PseudoTerminal()
{
    close();
}

bool PseudoTerminal::fail(const QString &what)
{
    m_error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    close();
    return false;
}

bool PseudoTerminal::open(const QString &linkPath)
{
    close();
    const QByteArray link = QFile::encodeName(linkPath);
    struct stat existing = {};
    if (::lstat(link.constData(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
        m_error = QStringLiteral("%1 exists and is not a symbolic link").arg(linkPath);
        return false;
    }

    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0)
        return fail(QStringLiteral("cannot open a pseudo-terminal"));
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return fail(QStringLiteral("cannot unlock the pseudo-terminal"));
    char name[128] = {};
    if (::ptsname_r(m_master, name, sizeof name) != 0)
        return fail(QStringLiteral("cannot name the pseudo-terminal"));
    m_devicePath = QFile::decodeName(name);

    // Holding the device open ourselves keeps the line up between clients: without it the last
    // client to close would leave the master reading end-of-file.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0)
        return fail(QStringLiteral("cannot open %1").arg(m_devicePath));
    // Raw, so that bytes pass unchanged for a client that takes the line as it finds it.
    termios settings = {};
    if (::tcgetattr(m_slave, &settings) != 0)
        return fail(QStringLiteral("cannot read the line settings"));
    ::cfmakeraw(&settings);
    cfsetspeed(&settings, B19200);
    if (::tcsetattr(m_slave, TCSANOW, &settings) != 0)
        return fail(QStringLiteral("cannot set the line up"));
    const int flags = ::fcntl(m_master, F_GETFL);
    if (flags < 0 || ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0)
        return fail(QStringLiteral("cannot make the line non-blocking"));

    if (S_ISLNK(existing.st_mode) && ::unlink(link.constData()) != 0 && errno != ENOENT)
        return fail(QStringLiteral("cannot replace %1").arg(linkPath));
    if (::symlink(name, link.constData()) != 0)
        return fail(QStringLiteral("cannot link %1 to %2").arg(linkPath, m_devicePath));
    m_linkPath = linkPath;

    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail(QStringLiteral("cannot create the reader's wake-up pipe"));
    m_stopping = false;
    m_reader = std::thread(&PseudoTerminal::readLoop, this);
    m_error.clear();
    return true;
}

void PseudoTerminal::close()
{
    if (m_reader.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_drained.notify_all();
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write(m_wake[1], &byte, 1);
        m_reader.join();
    }
    {
        const std::lock_guard lock(m_mutex);
        m_queue.clear();
        m_queued = 0;
    }
    if (!m_linkPath.isEmpty()) {
        // Someone else's link by now is left alone.
        const QByteArray link = QFile::encodeName(m_linkPath);
        char target[256] = {};
        const ssize_t size = ::readlink(link.constData(), target, sizeof target - 1);
        if (size > 0 && QFile::decodeName(QByteArray(target, size)) == m_devicePath)
            ::unlink(link.constData());
        m_linkPath.clear();
    }
    for (int *fd : {&m_slave, &m_master, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    m_devicePath.clear();
}

void PseudoTerminal::readLoop()
{
    QByteArray buffer(kSliceBytes, Qt::Uninitialized);
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_drained.wait(lock, [this] { return m_stopping || m_queued < kMaxQueued; });
            if (m_stopping)
                return;
        }
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        const ssize_t size = ::read(m_master, buffer.data(), size_t(buffer.size()));
        if (size < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (size <= 0)
            return; // we hold the line open ourselves, so this is not a client leaving

        const QByteArray bytes = buffer.left(size);
        if (m_answerer) {
            // What the line cannot take because nobody reads is lost, as with a module.
            const QByteArray answers = m_answerer(bytes);
            qsizetype done = 0;
            while (done < answers.size()) {
                const ssize_t n = ::write(m_master, answers.constData() + done,
                                          size_t(answers.size() - done));
                if (n <= 0)
                    break;
                done += n;
            }
        }
        bool first = false;
        {
            const std::lock_guard lock(m_mutex);
            first = m_queue.isEmpty();
            m_queue.append(bytes);
            m_queued += bytes.size();
        }
        if (first)
            QMetaObject::invokeMethod(this, &PseudoTerminal::deliver, Qt::QueuedConnection);
    }
}

void PseudoTerminal::deliver()
{
    QByteArrayList chunks;
    {
        const std::lock_guard lock(m_mutex);
        chunks.swap(m_queue);
    }
    qsizetype delivered = 0;
    for (const QByteArray &chunk : std::as_const(chunks)) {
        Q_EMIT received(chunk);
        delivered += chunk.size();
    }
    {
        const std::lock_guard lock(m_mutex);
        m_queued -= delivered;
    }
    m_drained.notify_all();
}
