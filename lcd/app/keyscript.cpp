// SPDX-License-Identifier: MIT
#include "app/keyscript.h"

#include "app/log.h"

#include "keypad.h"

#include <QtCore/QFile>
#include <QtCore/QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DotrelLcd {

// Feeds key commands from a file or FIFO to the keypad from within the event loop. open() checks
// the path and sets up a notifier, which calls readMore() when there is something to read;
// readMore() passes each slice to take(), which gathers bytes into lines across reads and hands
// each whole line to run(). run() needs no open file, only the keypad.
KeyScript::KeyScript(Keypad *keypad, QObject *parent)
    : QObject(parent)
    , m_keypad(keypad)
{
}

KeyScript::~KeyScript()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool KeyScript::open(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // Looked at before it is opened: a device is never opened, a FIFO never waited for.
    struct stat status = {};
    if (::stat(name.constData(), &status) != 0) {
        m_error = QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode)) {
        m_error = QStringLiteral("%1 is neither a regular file nor a FIFO").arg(path);
        return false;
    }
    // A FIFO is held open for writing too, so that it never reads as ended between writers.
    const int flags = S_ISFIFO(status.st_mode) ? O_RDWR : O_RDONLY;
    m_fd = ::open(name.constData(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat opened = {};
    // The path may have come to name something else between stat() and open(), so the descriptor's
    // own type must match the one checked. A mismatch sets no errno, hence EINVAL.
    if (m_fd < 0 || ::fstat(m_fd, &opened) != 0
        || (opened.st_mode & S_IFMT) != (status.st_mode & S_IFMT)) {
        m_error = QStringLiteral("cannot read %1: %2")
                      .arg(path, QString::fromLocal8Bit(std::strerror(m_fd < 0 ? errno : EINVAL)));
        return false;
    }
    m_path = path;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &KeyScript::readMore);
    return true;
}

// A slice at a time, so that a long script does not keep the window from painting.
void KeyScript::readMore()
{
    char buffer[4096];
    const ssize_t size = ::read(m_fd, buffer, sizeof buffer);
    if (size > 0) {
        take(QByteArrayView(buffer, size));
        return;
    }
    // Nothing to read just now, or a signal cut in: the notifier fires again.
    if (size < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // The end of a regular file: a last line without its end still counts.
    if (!m_line.isEmpty() && !m_overlong)
        take("\n");
    // A regular file at its end still counts as readable, so an enabled notifier would fire
    // without pause.
    m_notifier->setEnabled(false);
}

void KeyScript::take(QByteArrayView bytes)
{
    for (const char byte : bytes) {
        if (byte != '\n') {
            // The 256th byte is still kept; a 257th marks the line, and the rest is passed over up
            // to its newline.
            if (m_line.size() < MaxLine)
                m_line += byte;
            else
                m_overlong = true;
            continue;
        }
        QString error;
        if (m_overlong)
            error = QStringLiteral("a line longer than %1 bytes, skipped").arg(MaxLine);
        else
            run(m_line, &error);
        if (!error.isEmpty())
            Log::say("keys", QStringLiteral("%1: %2").arg(m_path, error));
        m_line.clear();
        m_overlong = false;
    }
}

bool KeyScript::run(QByteArrayView line, QString *error)
{
    const qsizetype hash = line.indexOf('#');
    if (hash >= 0)
        line = line.first(hash);
    line = line.trimmed();
    if (line.isEmpty())
        return true;
    // "+left" gives '+' and the name "left"; plain "left" gives 0, which passes both tests below,
    // so the key is pressed and then released.
    const char action = line.front() == '+' || line.front() == '-' ? line.front() : 0;
    const QString name = QString::fromLatin1(action ? line.sliced(1) : line).trimmed();
    Keypad::Key key;
    if (!Keypad::keyFromName(name, key)) {
        if (error)
            *error = QStringLiteral("\"%1\" is no key: left, right, up, down, enter or escape, "
                                    "after + to hold it or - to let it go")
                         .arg(QString::fromLatin1(line).left(40));
        return false;
    }
    bool taken = true;
    if (action != '-')
        taken = m_keypad->press(key);
    // release() stands first so that it is called even after a refused press; the other way round,
    // && would skip it.
    if (action != '+')
        taken = m_keypad->release(key) && taken;
    if (!taken && error)
        *error = QStringLiteral("too many keys waiting for the client; %1 dropped").arg(name);
    return taken;
}

} // namespace DotrelLcd
