// SPDX-License-Identifier: MIT
#include "app/readiness.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace DotrelLcd {

namespace {

constexpr char kReadyByte = 'R';

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// systemd's notification protocol: one datagram of NAME=VALUE lines to the socket it names,
// a path or, after '@', an abstract name. Without NOTIFY_SOCKET there is nobody to tell.
void notifySystemd(const QByteArray &state)
{
    const char *socketName = std::getenv("NOTIFY_SOCKET");
    if (!socketName || !*socketName)
        return;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const size_t length = std::strlen(socketName);
    if (length >= sizeof(address.sun_path))
        return;
    std::memcpy(address.sun_path, socketName, length);
    if (address.sun_path[0] == '@')
        address.sun_path[0] = '\0';
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    const QByteArray message = state + "\nMAINPID=" + QByteArray::number(qint64(::getpid())) + '\n';
    ::sendto(fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL,
             reinterpret_cast<const sockaddr *>(&address),
             socklen_t(offsetof(sockaddr_un, sun_path) + length));
    ::close(fd);
}

// The parent of a background module: the child's verdict becomes its own exit status.
[[noreturn]] void waitForChild(int readEnd, pid_t child)
{
    char byte = 0;
    ssize_t got = 0;
    do
        got = ::read(readEnd, &byte, 1);
    while (got < 0 && errno == EINTR);
    if (got == 1 && byte == kReadyByte)
        ::_exit(0);
    // The child ended, or closed the pipe without a word: it failed, and said why on stderr.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        ::_exit(WEXITSTATUS(status) != 0 ? WEXITSTATUS(status) : 1);
    ::_exit(WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1);
}

} // namespace

bool Readiness::start(bool background, const QString &pidFile, QString *error)
{
    m_pidFile = pidFile;
    if (!pidFile.isEmpty()) {
        struct stat status;
        if (::lstat(QFile::encodeName(pidFile).constData(), &status) == 0) {
            *error = QStringLiteral("%1 exists; another module may be running (remove the file "
                                    "if it is not)")
                         .arg(pidFile);
            return false;
        }
    }
    if (!background)
        return true;

    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        *error = QStringLiteral("cannot make a pipe: %1").arg(reason(errno));
        return false;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        *error = QStringLiteral("cannot fork: %1").arg(reason(errno));
        return false;
    }
    if (child > 0) {
        ::close(pipeEnds[1]);
        waitForChild(pipeEnds[0], child);
    }
    ::close(pipeEnds[0]);
    m_readyPipe = pipeEnds[1];
    // Its own session: the terminal's hang-up and ^C are for the shell that started it.
    ::setsid();
    return true;
}

Readiness::~Readiness()
{
    if (m_ready)
        notifySystemd("STOPPING=1");
    if (m_pidFileWritten) {
        // Only the file that still names this process: one put there since is someone else's.
        QFile file(m_pidFile);
        if (file.open(QIODevice::ReadOnly)
            && file.readAll().trimmed() == QByteArray::number(qint64(::getpid())))
            ::unlink(QFile::encodeName(m_pidFile).constData());
    }
}

bool Readiness::writePidFile(QString *error)
{
    if (m_pidFile.isEmpty())
        return true;
    // Made afresh, never through a link, never over a file someone else put there.
    const int fd = ::open(QFile::encodeName(m_pidFile).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = QStringLiteral("--pid-file: cannot write %1: %2").arg(m_pidFile, reason(errno));
        return false;
    }
    m_pidFileWritten = true;
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    const bool written = ::write(fd, pid.constData(), size_t(pid.size())) == pid.size();
    const int writeError = errno;
    ::close(fd);
    if (!written)
        *error = QStringLiteral("--pid-file: cannot write %1: %2").arg(m_pidFile, reason(writeError));
    return written;
}

void Readiness::ready()
{
    m_ready = true;
    notifySystemd("READY=1");
    if (m_readyPipe < 0)
        return;
    std::fflush(stdout);
    // Whoever reads our standard output to its end (a shell's $(...)) is done with it now.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    const char byte = kReadyByte;
    [[maybe_unused]] const auto sent = ::write(m_readyPipe, &byte, 1);
    ::close(m_readyPipe);
    m_readyPipe = -1;
}

} // namespace DotrelLcd
