// SPDX-License-Identifier: MIT
#ifndef PSEUDOTERMINAL_H
#define PSEUDOTERMINAL_H

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <mutex>
#include <thread>

namespace DotrelLcd {

// The module's end of a serial line: a pseudo-terminal whose device a symbolic link names, so
// that a client's configuration can name a path that stays the same from run to run. Clients
// open the link, set it up as they would a serial port, come and go; the line stays.
//
// A thread of its own reads the line and answers at once, as a module does, however busy the
// main thread is (painting the window, if there is one): clients wait for an answer only some
// tens of milliseconds. The answerer takes what is read on to the module (a HandOff); while that
// waits for the module to catch up, nothing more is read and the client waits.
//
// Beside the link sits LINK.lock, held while the line is open, so that a second instance on the
// same path finds it in use; only a link this class made is ever replaced or removed.
class PseudoTerminal : public QObject
{
    Q_OBJECT

public:
    // Returns the answers to the bytes read; called on the reading thread, in order. It may
    // wait, until the stopper is called.
    using Answerer = std::function<QByteArray(QByteArrayView bytes)>;

    explicit PseudoTerminal(QObject *parent = nullptr);
    ~PseudoTerminal() override;

    // Returns at most \a max bytes that the module sends unasked (keys), whole messages only;
    // called on the reading thread, whenever the line has taken everything sent before.
    using Transmitter = std::function<QByteArray(int max)>;

    // What answers the client; set before open().
    void setAnswerer(Answerer answerer) { m_answerer = std::move(answerer); }
    // What makes an answerer that waits return; called by close() before the reader ends.
    void setStopper(std::function<void()> stopper) { m_stopper = std::move(stopper); }
    // What the module sends unasked; set before open().
    void setTransmitter(Transmitter transmitter) { m_transmitter = std::move(transmitter); }
    // Wakes the reading thread to ask the transmitter; any thread.
    void transmit();

    // Opens a pseudo-terminal and makes \a linkPath a symbolic link to its device, replacing
    // only a link that an earlier run left behind; false with errorString() if the path is in
    // use, is someone else's, or the line cannot be opened.
    bool open(const QString &linkPath);
    // Removes the link and its lock, if they are still the ones open() made, and closes the line.
    void close();

    bool isOpen() const { return m_master >= 0; }
    QString devicePath() const { return m_devicePath; }
    QString linkPath() const { return m_linkPath; }
    QString errorString() const { return m_error; }

private:
    void readLoop();
    void keepEchoOff();
    void sendAnswers(const QByteArray &answers);
    void sendUnasked();
    bool flush();
    bool fail(const QString &what);
    bool refuse(const QString &why);
    bool takeLock(const QByteArray &lockPath, QByteArray &previousRecord);
    bool placeLink(const QByteArray &link, const QByteArray &previousRecord);
    void removeLink();
    void removeLock();

    int m_master = -1;
    int m_slave = -1;
    int m_wake[2] = {-1, -1};
    int m_lock = -1; // LINK.lock, held with flock() while open
    QByteArray m_lockPath;
    bool m_lockCreated = false;
    QByteArray m_linkRecord; // what the lock says about our link: target, device, inode, time
    int m_linkHandle = -1; // our link itself, so that its inode is not reused while we run
    Answerer m_answerer;
    std::function<void()> m_stopper;
    Transmitter m_transmitter;
    // Answers and unasked bytes the line has not taken yet, in the order they were made; only
    // the reading thread touches it.
    QByteArray m_outgoing;
    std::thread m_reader;
    std::mutex m_mutex;
    bool m_stopping = false; // under m_mutex
    QString m_devicePath;
    QString m_linkPath;
    QString m_error;
};

} // namespace DotrelLcd

#endif // PSEUDOTERMINAL_H
