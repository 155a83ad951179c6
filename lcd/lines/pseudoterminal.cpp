// SPDX-License-Identifier: MIT
#include "lines/pseudoterminal.h"

#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <cstdio>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace DotrelLcd {

namespace {

// Reads are at most this big; what the module has not taken yet is bounded by the answerer.
constexpr qsizetype kSliceBytes = 64 * 1024;
// Answers waiting for a client that does not read stop being kept beyond this.
constexpr qsizetype kMaxOutgoing = 4 * kSliceBytes;
// Unasked bytes are taken from the module this many at a time.
constexpr int kUnaskedBytes = 64;

// The link and its lock. LINK.lock, a regular file of ours beside the link, is held with flock()
// while the line is open and records the link we made: its target, device, inode and time. A
// held lock means another instance has the path. An unheld one whose record matches the link
// there means a run that ended without cleaning up, and only then is the link replaced. Nothing
// is checked by name and then changed: a new link is made under a name of its own and renamed
// into place with RENAME_NOREPLACE, or swapped with the stale one by RENAME_EXCHANGE and swapped
// back if what came out is not what the record names; at close, the link is renamed aside,
// checked, and put back if it is not ours. While open we hold the link itself (O_PATH), so that
// its inode cannot go to another link; after a run that died, its time tells a new link on a
// reused inode apart.
const QByteArray kLockHeader = QByteArrayLiteral("dotrel-lcd lock\n");
constexpr qsizetype kMaxLockBytes = 4096;

// A fresh name in the directory of \a path, for a moment: hidden, and unlikely to be taken.
QByteArray besideName(const QByteArray &path, const char *what)
{
    const qsizetype slash = path.lastIndexOf('/');
    return path.left(slash + 1) + '.' + path.mid(slash + 1) + '.' + what + '.'
        + QByteArray::number(::getpid()) + '.'
        + QByteArray::number(QRandomGenerator::global()->generate(), 36);
}

// What a lock file says about the symbolic link at \a path; empty if it is not one.
QByteArray recordOf(const QByteArray &path)
{
    struct stat status = {};
    char target[256] = {};
    if (::lstat(path.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
        return {};
    const ssize_t size = ::readlink(path.constData(), target, sizeof target);
    if (size <= 0 || size_t(size) >= sizeof target)
        return {};
    return kLockHeader + QByteArray(target, size) + '\n'
        + QByteArray::number(quint64(status.st_dev)) + ' '
        + QByteArray::number(quint64(status.st_ino)) + ' '
        + QByteArray::number(qint64(status.st_mtim.tv_sec)) + '.'
        + QByteArray::number(qint64(status.st_mtim.tv_nsec)) + '\n';
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool rename2(const QByteArray &from, const QByteArray &to, unsigned flags)
{
    return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), flags) == 0;
}

// Removes \a path if \a isOurs says so of what was there, without a moment in which something
// else could take its place and be removed instead; what is not ours goes back.
template<typename Check>
void removeIfOurs(const QByteArray &path, Check isOurs)
{
    const QByteArray aside = besideName(path, "old");
    if (!rename2(path, aside, RENAME_NOREPLACE))
        return;
    if (isOurs(aside)) {
        ::unlink(aside.constData());
    } else if (!rename2(aside, path, RENAME_NOREPLACE)) {
        qWarning("dotrel-lcd: %s was replaced while closing; what was there is now %s",
                 path.constData(), aside.constData());
    }
}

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

bool PseudoTerminal::refuse(const QString &why)
{
    m_error = why;
    close();
    return false;
}

// Holds LINK.lock, made if need be; \a previousRecord gets what an earlier run left in it.
bool PseudoTerminal::takeLock(const QByteArray &lockPath, QByteArray &previousRecord)
{
    const QString name = QFile::decodeName(lockPath);
    const QString notOurs = QStringLiteral("%1 is not a lock file of this program; left alone")
                                .arg(name);
    // A lock file removed by its holder between our open and flock is not the path's lock any
    // more: try again with what is there now.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int handle = ::open(lockPath.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (handle < 0 && errno == ENOENT) {
            // Made under a name of its own, held and filled before anyone can see it.
            QByteArray fresh = besideName(lockPath, "new") + ".XXXXXX";
            m_lock = ::mkostemp(fresh.data(), O_CLOEXEC);
            if (m_lock < 0)
                return fail(QStringLiteral("cannot create %1").arg(name));
            if (::flock(m_lock, LOCK_EX | LOCK_NB) == 0
                && ::write(m_lock, kLockHeader.constData(), size_t(kLockHeader.size()))
                       == ssize_t(kLockHeader.size())
                && rename2(fresh, lockPath, RENAME_NOREPLACE)) {
                m_lockPath = lockPath;
                m_lockCreated = true;
                previousRecord.clear();
                return true;
            }
            const int error = errno;
            ::unlink(fresh.constData());
            ::close(m_lock);
            m_lock = -1;
            if (error == EEXIST)
                continue;
            errno = error;
            return fail(QStringLiteral("cannot create %1").arg(name));
        }
        if (handle < 0)
            return fail(QStringLiteral("cannot open %1").arg(name));

        // Looked at before it is opened for real: a device node or a FIFO is never opened, and a
        // symbolic link is not followed.
        struct stat opened = {};
        if (::fstat(handle, &opened) != 0 || !S_ISREG(opened.st_mode)
            || opened.st_uid != ::geteuid()) {
            ::close(handle);
            return refuse(notOurs);
        }
        char reopen[64];
        std::snprintf(reopen, sizeof reopen, "/proc/self/fd/%d", handle);
        m_lock = ::open(reopen, O_RDWR | O_CLOEXEC);
        ::close(handle);
        if (m_lock < 0)
            return fail(QStringLiteral("cannot open %1").arg(name));
        if (::flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK)
                return refuse(QStringLiteral("%1 is in use by another dotrel-lcd (%2 is held)")
                                  .arg(QFile::decodeName(lockPath.chopped(5)), name));
            return fail(QStringLiteral("cannot lock %1").arg(name));
        }
        struct stat there = {};
        if (::lstat(lockPath.constData(), &there) != 0 || !sameFile(there, opened)) {
            ::close(m_lock);
            m_lock = -1;
            continue;
        }
        QByteArray contents(kMaxLockBytes, Qt::Uninitialized);
        const ssize_t size = ::pread(m_lock, contents.data(), size_t(contents.size()), 0);
        if (size < 0 || !contents.left(size).startsWith(kLockHeader))
            return refuse(notOurs);
        m_lockPath = lockPath;
        previousRecord = contents.left(size);
        return true;
    }
    return refuse(QStringLiteral("%1 keeps changing").arg(name));
}

// Makes \a link name the line; a link is replaced only if \a previousRecord names it.
bool PseudoTerminal::placeLink(const QByteArray &link, const QByteArray &previousRecord)
{
    const QByteArray device = QFile::encodeName(m_devicePath);
    const QString linkName = QFile::decodeName(link);
    QByteArray fresh;
    do {
        fresh = besideName(link, "new");
    } while (::symlink(device.constData(), fresh.constData()) != 0 && errno == EEXIST);
    const int linkError = errno;
    m_linkHandle = ::open(fresh.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    m_linkRecord = recordOf(fresh);
    if (m_linkHandle < 0 || m_linkRecord.isEmpty()) {
        ::unlink(fresh.constData());
        errno = linkError;
        return fail(QStringLiteral("cannot link %1 to %2").arg(linkName, m_devicePath));
    }
    // Recorded before the link is in place, so that a run that dies leaves it provably ours.
    if (::pwrite(m_lock, m_linkRecord.constData(), size_t(m_linkRecord.size()), 0)
            != ssize_t(m_linkRecord.size())
        || ::ftruncate(m_lock, m_linkRecord.size()) != 0) {
        ::unlink(fresh.constData());
        return fail(QStringLiteral("cannot write %1").arg(QFile::decodeName(m_lockPath)));
    }

    QString refusal;
    for (int attempt = 0; attempt < 8 && refusal.isEmpty(); ++attempt) {
        if (rename2(fresh, link, RENAME_NOREPLACE))
            return true;
        if (errno != EEXIST)
            break;
        const QByteArray there = recordOf(link);
        struct stat status = {};
        if (there.isEmpty() && ::lstat(link.constData(), &status) != 0)
            continue; // gone in the meantime
        if (there.isEmpty() && !S_ISLNK(status.st_mode)) {
            refusal = QStringLiteral("%1 exists and is not a symbolic link").arg(linkName);
        } else if (there != previousRecord) {
            refusal = QStringLiteral("%1 is a symbolic link that dotrel-lcd did not make; left "
                                     "alone").arg(linkName);
        } else if (rename2(fresh, link, RENAME_EXCHANGE)) {
            // fresh now holds what was at the link.
            if (recordOf(fresh) == previousRecord) {
                ::unlink(fresh.constData());
                return true;
            }
            rename2(fresh, link, RENAME_EXCHANGE);
            refusal = QStringLiteral("%1 changed while it was being replaced; left alone")
                          .arg(linkName);
        } else {
            break;
        }
    }
    const int error = errno;
    if (recordOf(fresh) == m_linkRecord)
        ::unlink(fresh.constData());
    if (!refusal.isEmpty())
        return refuse(refusal);
    errno = error;
    return fail(QStringLiteral("cannot link %1 to %2").arg(linkName, m_devicePath));
}

void PseudoTerminal::removeLink()
{
    removeIfOurs(QFile::encodeName(m_linkPath),
                 [this](const QByteArray &path) { return recordOf(path) == m_linkRecord; });
    m_linkPath.clear();
    m_linkRecord.clear();
}

void PseudoTerminal::removeLock()
{
    struct stat held = {};
    if (::fstat(m_lock, &held) == 0) {
        removeIfOurs(m_lockPath, [&held](const QByteArray &path) {
            struct stat status = {};
            return ::lstat(path.constData(), &status) == 0 && sameFile(status, held);
        });
    }
}

bool PseudoTerminal::open(const QString &linkPath)
{
    close();
    const QByteArray link = QFile::encodeName(linkPath);
    if (link.isEmpty())
        return refuse(QStringLiteral("the link's path is empty"));
    QByteArray previousRecord;
    if (!takeLock(link + ".lock", previousRecord))
        return false;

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

    if (!placeLink(link, previousRecord))
        return false;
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
        if (m_stopper)
            m_stopper();
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write(m_wake[1], &byte, 1);
        m_reader.join();
    }
    m_outgoing.clear();
    // The lock goes last: until then, nobody else takes the path.
    const bool linked = !m_linkPath.isEmpty();
    if (linked)
        removeLink();
    if (m_lock >= 0 && (linked || m_lockCreated))
        removeLock();
    m_lockPath.clear();
    m_lockCreated = false;
    for (int *fd : {&m_slave, &m_master, &m_wake[0], &m_wake[1], &m_lock, &m_linkHandle}) {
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
            const std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
        }
        const short events = short(POLLIN | (m_outgoing.isEmpty() ? 0 : POLLOUT));
        pollfd fds[2] = {{m_master, events, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents) {
            char drain[64];
            while (::read(m_wake[0], drain, sizeof drain) > 0) {
            }
            {
                const std::lock_guard lock(m_mutex);
                if (m_stopping)
                    return;
            }
        }
        sendUnasked();
        if (!(fds[0].revents & POLLIN))
            continue;
        const ssize_t size = ::read(m_master, buffer.data(), size_t(buffer.size()));
        if (size < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (size <= 0)
            return; // we hold the line open ourselves, so this is not a client leaving

        if (m_answerer) {
            sendAnswers(m_answerer(QByteArrayView(buffer.constData(), size)));
            // Answers can take the last of what waited; keys held back behind it must go now,
            // since the poll only watches for room while something waits.
            sendUnasked();
        }
    }
}

void PseudoTerminal::transmit()
{
    if (m_wake[1] < 0)
        return;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(m_wake[1], &byte, 1);
}

// Answers go out behind whatever is still waiting, whole or not at all: a client that stops
// reading loses answers, as with a module, but never gets half of one cut by a key.
void PseudoTerminal::sendAnswers(const QByteArray &answers)
{
    if (answers.isEmpty() || m_outgoing.size() >= kMaxOutgoing)
        return;
    keepEchoOff();
    m_outgoing += answers;
    flush();
}

// Keys wait in the keypad until the line has taken everything before them, so they keep their
// order and none is lost: a slow client gets every key, late.
void PseudoTerminal::sendUnasked()
{
    if (!flush() || !m_transmitter)
        return;
    for (;;) {
        const QByteArray bytes = m_transmitter(kUnaskedBytes);
        if (bytes.isEmpty())
            return;
        keepEchoOff();
        m_outgoing = bytes;
        if (!flush())
            return;
    }
}

// True once the line has taken all that waited.
bool PseudoTerminal::flush()
{
    while (!m_outgoing.isEmpty()) {
        const ssize_t n = ::write(m_master, m_outgoing.constData(), size_t(m_outgoing.size()));
        if (n <= 0)
            return false;
        m_outgoing.remove(0, n);
    }
    return true;
}

// A serial line never echoes. A client that leaves echo on would have its side of the line send
// our answers straight back, to be read as if it had written them; the client's bytes reach us
// only after its settings are made, so turning echo off before each answer is in time.
void PseudoTerminal::keepEchoOff()
{
    termios settings = {};
    if (::tcgetattr(m_slave, &settings) == 0 && (settings.c_lflag & (ECHO | ECHONL))) {
        settings.c_lflag &= ~tcflag_t(ECHO | ECHONL);
        ::tcsetattr(m_slave, TCSANOW, &settings);
    }
}

} // namespace DotrelLcd
