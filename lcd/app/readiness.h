// SPDX-License-Identifier: MIT
#ifndef READINESS_H
#define READINESS_H

#include <QtCore/QString>

namespace DotrelLcd {

// Telling whoever started the module that it is ready, so that no script has to sleep:
// --background returns to the shell only once the module takes clients, --pid-file names the
// process that does, and under systemd (NOTIFY_SOCKET) the service is READY=1.
class Readiness
{
public:
    // With \a background, forks before the module is built, while the program has one thread:
    // the caller goes on in the child; the parent waits until the child is ready (exit 0) or has
    // ended (exit with the child's status), and never returns. A pid file that exists already
    // is refused here, false with the reason in \a error, before anything is forked.
    bool start(bool background, const QString &pidFile, QString *error);
    // Removes the pid file this process wrote, and tells systemd a ready module is stopping.
    ~Readiness();

    // Writes the pid file, if one was asked for; false with the reason in \a error.
    bool writePidFile(QString *error);
    // Everything is in place: the waiting parent and systemd are told, and a background module
    // lets go of the standard output its starter may be reading to its end.
    void ready();

private:
    int m_readyPipe = -1;
    QString m_pidFile;
    bool m_pidFileWritten = false;
    bool m_ready = false;
};

} // namespace DotrelLcd

#endif // READINESS_H
