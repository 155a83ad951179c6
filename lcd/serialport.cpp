#include "serialport.h"

#include <QtCore/QFile>
#include <QtCore/QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Input is taken in slices so that a flooding client cannot keep the window from painting; the
// rest waits in the line, which slows the client down as a real line would.
constexpr qsizetype kSliceBytes = 64 * 1024;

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

    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PseudoTerminal::readInput);
    m_error.clear();
    return true;
}

void PseudoTerminal::close()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (!m_linkPath.isEmpty()) {
        // Someone else's link by now is left alone.
        const QByteArray link = QFile::encodeName(m_linkPath);
        char target[256] = {};
        const ssize_t size = ::readlink(link.constData(), target, sizeof target - 1);
        if (size > 0 && QFile::decodeName(QByteArray(target, size)) == m_devicePath)
            ::unlink(link.constData());
        m_linkPath.clear();
    }
    for (int *fd : {&m_slave, &m_master}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    m_devicePath.clear();
}

// What arrives while a piece is handled is taken before the window paints again: a client sends
// a query right behind its other commands and waits for the answer only a few milliseconds.
void PseudoTerminal::readInput()
{
    qsizetype taken = 0;
    while (taken < kSliceBytes && m_master >= 0) {
        QByteArray buffer(kSliceBytes - taken, Qt::Uninitialized);
        const ssize_t size = ::read(m_master, buffer.data(), size_t(buffer.size()));
        if (size <= 0)
            return; // EAGAIN: nothing more for now (we hold the line, so never end-of-file)
        buffer.truncate(size);
        taken += size;
        Q_EMIT received(buffer);
    }
}

void PseudoTerminal::write(const QByteArray &bytes)
{
    if (m_master < 0)
        return;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t size = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (size <= 0)
            return;
        done += size;
    }
}
