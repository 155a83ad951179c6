#ifndef SERIALPORT_H
#define SERIALPORT_H

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

QT_BEGIN_NAMESPACE
class QSocketNotifier;
QT_END_NAMESPACE

// The module's end of a serial line: a pseudo-terminal whose device a symbolic link names, so
// that a client's configuration can name a path that stays the same from run to run. Clients
// open the link, set it up as they would a serial port, come and go; the line stays.
class PseudoTerminal : public QObject
{
    Q_OBJECT

public:
    explicit PseudoTerminal(QObject *parent = nullptr);
    ~PseudoTerminal() override;

    // Opens a pseudo-terminal and makes \a linkPath a symbolic link to its device, replacing a
    // link that is there but nothing else; false with errorString() if that cannot be done.
    bool open(const QString &linkPath);
    // Removes the link, if it still points here, and closes the line.
    void close();

    bool isOpen() const { return m_master >= 0; }
    QString devicePath() const { return m_devicePath; }
    QString linkPath() const { return m_linkPath; }
    QString errorString() const { return m_error; }

    // Sends \a bytes to the client; what the line cannot take because nobody reads is dropped,
    // as a module's answers are lost when nobody listens.
    void write(const QByteArray &bytes);

Q_SIGNALS:
    void received(const QByteArray &bytes);

private:
    void readInput();
    bool fail(const QString &what);

    int m_master = -1;
    int m_slave = -1;
    QSocketNotifier *m_notifier = nullptr;
    QString m_devicePath;
    QString m_linkPath;
    QString m_error;
};

#endif // SERIALPORT_H
