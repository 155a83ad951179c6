// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef AVRUARTLINE_H
#define AVRUARTLINE_H

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace DotrelLcd {
class PseudoTerminal;
}

namespace DotrelAvr {

// The far end of the firmware's USART: a pseudo-terminal behind a link, as dotrel-lcd's serial
// line makes one, or standard input and output ("-"). Both directions are bounded: typing
// waits while the firmware has not taken what came before, and what the firmware sends while
// nobody reads is left out beyond MaxOutgoing.
class UartLine
{
public:
    static constexpr qsizetype MaxIncoming = 4096;
    static constexpr qsizetype MaxOutgoing = 64 * 1024;

    UartLine();
    ~UartLine();
    // False with one line in \a error if the line cannot be had.
    bool open(const QString &path, QString *error);
    // The link's path for a pseudo-terminal, empty for standard input and output.
    QString linkPath() const;
    // A byte the firmware sent; on the simulation's thread.
    void send(char byte);
    // Sends what send() gathered.
    void flush();
    // At most \a max bytes typed since the last call.
    QByteArray take(qsizetype max);

private:
    bool m_stdio = false;
    bool m_stdinOpen = true;
    std::unique_ptr<DotrelLcd::PseudoTerminal> m_pty;
    std::mutex m_mutex;
    std::condition_variable m_room;
    bool m_stopping = false;
    QByteArray m_incoming; // under m_mutex
    QByteArray m_outgoing; // under m_mutex
};

} // namespace DotrelAvr

#endif // AVRUARTLINE_H
