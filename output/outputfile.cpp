// SPDX-License-Identifier: MIT
#include "outputfile.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OutputFile {

namespace {

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString cannotWrite(const QString &path, const QString &why)
{
    return QStringLiteral("cannot write %1: %2").arg(path, why);
}

Target refused(const QString &path, const QString &why)
{
    Target target;
    target.error = cannotWrite(path, why);
    return target;
}

bool failed(QString *error, const QString &path, const QString &why)
{
    if (error)
        *error = cannotWrite(path, why);
    return false;
}

} // namespace

// All of \a data, or false with errno set. A reader that goes away is an error, not the end
// of the program: SIGPIPE is held back and the one this write raised is taken off again.
bool writeAll(int fd, const QByteArray &data)
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);

    const char *next = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            break;
        }
        next += written;
        left -= written;
    }
    const int error = errno;
    if (left > 0 && error == EPIPE && !pendingBefore) {
        const timespec now{};
        while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return left == 0;
}

namespace {

// A FIFO or a device at \a path, opened in place without following a link and checked to be
// one still; -1 with the reason in \a error.
int openStream(const QString &path, QString *error, ReaderWait wait)
{
    const QByteArray name = QFile::encodeName(path);
    // No O_TRUNC: if the name became a regular file since it was looked at, it stays untouched.
    int flags = O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;
    if (wait == ReaderWait::DontWait)
        flags |= O_NONBLOCK;
    int fd = -1;
    do
        fd = ::open(name.constData(), flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENXIO && wait == ReaderWait::DontWait)
            failed(error, path, QStringLiteral("nothing is reading it"));
        else if (errno == ELOOP)
            failed(error, path, QStringLiteral("it is a symbolic link"));
        else
            failed(error, path, reason(errno));
        return -1;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !(S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode))) {
        ::close(fd);
        failed(error, path, QStringLiteral("it was replaced while being opened"));
        return -1;
    }
    // Opened without waiting; what follows is written whole.
    if (flags & O_NONBLOCK)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// A new file beside \a path, open for writing, its name in \a temporary; -1 with errno set.
int createBeside(const QByteArray &name, QByteArray *temporary)
{
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        *temporary = name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        // 0666 less the umask, as any new file; an old file's mode is kept by the caller.
        fd = ::open(temporary->constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    return fd;
}

bool writeStream(const QString &path, const QByteArray &data, QString *error, ReaderWait wait)
{
    const int fd = openStream(path, error, wait);
    if (fd < 0)
        return false;
    const bool ok = writeAll(fd, data);
    const int writeError = errno;
    ::close(fd);
    return ok || failed(error, path, reason(writeError));
}

// A new file beside the old one, renamed over it: rename replaces the name itself, so a link
// put there in the meantime is replaced, never followed.
bool replaceFile(const QString &path, const QByteArray &data, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat old;
    const bool existed = ::lstat(name.constData(), &old) == 0 && S_ISREG(old.st_mode);

    QByteArray temporary;
    const int fd = createBeside(name, &temporary);
    if (fd < 0)
        return failed(error, path, reason(errno));
    bool ok = (!existed || ::fchmod(fd, old.st_mode & 07777) == 0) && writeAll(fd, data)
              && ::fsync(fd) == 0;
    int lastError = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        lastError = errno;
    }
    if (ok && ::rename(temporary.constData(), name.constData()) == 0)
        return true;
    if (ok)
        lastError = errno;
    ::unlink(temporary.constData());
    return failed(error, path, reason(lastError));
}

} // namespace

Target inspect(const QString &path)
{
    Target target;
    if (path == QLatin1String("-")) {
        target.kind = Kind::Stream;
        return target;
    }
    if (path.isEmpty())
        return refused(QStringLiteral("\"\""), QStringLiteral("no file named"));

    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        if (errno != ENOENT)
            return refused(path, reason(errno));
        const QString directory = QFileInfo(path).path();
        struct stat parent;
        if (::stat(QFile::encodeName(directory).constData(), &parent) != 0)
            return refused(path, errno == ENOENT
                                     ? QStringLiteral("the directory %1 does not exist").arg(directory)
                                     : reason(errno));
        if (!S_ISDIR(parent.st_mode))
            return refused(path, QStringLiteral("%1 is not a directory").arg(directory));
        return target;
    }
    if (S_ISLNK(status.st_mode))
        return refused(path, QStringLiteral("it is a symbolic link, which is not followed; "
                                            "name the file it points to"));
    if (S_ISDIR(status.st_mode))
        return refused(path, QStringLiteral("it is a directory"));
    if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) {
        target.kind = Kind::Stream;
        return target;
    }
    if (!S_ISREG(status.st_mode))
        return refused(path, QStringLiteral("it is not a regular file, a FIFO or a character device"));
    if (status.st_nlink > 1)
        return refused(path, QStringLiteral("it has %1 hard links; replacing it would part this "
                                            "name from the others, writing into it would change "
                                            "them all")
                                 .arg(qulonglong(status.st_nlink)));
    if (::access(QFile::encodeName(path).constData(), W_OK) != 0)
        return refused(path, reason(errno));
    return target;
}

bool write(const QString &path, const QByteArray &data, QString *error, ReaderWait wait)
{
    if (path == QLatin1String("-")) {
        if (writeAll(STDOUT_FILENO, data))
            return true;
        const int writeError = errno;
        return failed(error, QStringLiteral("standard output"), reason(writeError));
    }
    const Target target = inspect(path);
    if (!target.error.isEmpty()) {
        if (error)
            *error = target.error;
        return false;
    }
    return target.kind == Kind::Stream ? writeStream(path, data, error, wait)
                                       : replaceFile(path, data, error);
}

Stream openForStreaming(const QString &path, QString *error)
{
    Stream stream;
    stream.path = path;
    if (path == QLatin1String("-")) {
        stream.fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        if (stream.fd < 0)
            failed(error, QStringLiteral("standard output"), reason(errno));
        return stream;
    }
    const Target target = inspect(path);
    if (!target.error.isEmpty()) {
        if (error)
            *error = target.error;
        return stream;
    }
    if (target.kind == Kind::Stream) {
        stream.fd = openStream(path, error, ReaderWait::Wait);
        return stream;
    }

    const QByteArray name = QFile::encodeName(path);
    struct stat old;
    const bool existed = ::lstat(name.constData(), &old) == 0 && S_ISREG(old.st_mode);
    const int fd = createBeside(name, &stream.temporary);
    if (fd < 0) {
        failed(error, path, reason(errno));
        stream.temporary.clear();
        return stream;
    }
    if (existed && ::fchmod(fd, old.st_mode & 07777) != 0) {
        const int lastError = errno;
        ::close(fd);
        ::unlink(stream.temporary.constData());
        stream.temporary.clear();
        failed(error, path, reason(lastError));
        return stream;
    }
    stream.fd = fd;
    return stream;
}

bool commit(Stream &stream, QString *error)
{
    if (stream.temporary.isEmpty())
        return true;
    // Looked at again: what came to the name while the file was written may not be ours to
    // replace. rename() then replaces the name itself, never following a link.
    const Target target = inspect(stream.path);
    if (!target.error.isEmpty()) {
        if (error)
            *error = target.error;
        return false;
    }
    if (target.kind != Kind::File)
        return failed(error, stream.path, QStringLiteral("a FIFO or a device took its place"));
    if (::rename(stream.temporary.constData(), QFile::encodeName(stream.path).constData()) != 0)
        return failed(error, stream.path, reason(errno));
    stream.temporary.clear();
    return true;
}

void discard(Stream &stream)
{
    if (!stream.temporary.isEmpty())
        ::unlink(stream.temporary.constData());
    stream.temporary.clear();
}

} // namespace OutputFile
