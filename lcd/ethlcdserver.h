#ifndef ETHLCDSERVER_H
#define ETHLCDSERVER_H

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtNetwork/QHostAddress>

QT_BEGIN_NAMESPACE
class QTcpServer;
class QTcpSocket;
class QTimer;
QT_END_NAMESPACE

namespace uDotrel {
class THD44780;
}

// The TCP side of an ethlcd network LCD: requests of a command byte, some with one argument byte,
// each answered as the device answers, passed on to an HD44780 controller. One client at a time;
// later ones wait in the queue until it leaves, or until it has been silent for the idle timeout
// while one of them waits, so that a stuck client cannot keep the display to itself.
class EthLcdServer : public QObject
{
    Q_OBJECT

public:
    enum Command : quint8 {
        SendInstruction = 0x01,
        SendData = 0x02,
        GetButtons = 0x03,
        SetBacklight = 0x04,
        Beep = 0x05,
        GetFirmwareVersion = 0x06,
        GetProtocolVersion = 0x07,
        GetEncRevision = 0x08,
        DropConnection = 0x09,
        UnknownCommand = 0x0A,
    };
    enum Backlight : quint8 { BacklightOn = 0x01, BacklightHalf = 0x02, BacklightOff = 0x03 };
    Q_ENUM(Backlight)

    static constexpr quint8 FirmwareVersion = 0x01;
    static constexpr quint8 ProtocolVersion = 0x01;
    static constexpr quint8 EncRevision = 0x06;

    static constexpr int DefaultIdleTimeout = 3000;

    explicit EthLcdServer(uDotrel::THD44780 *controller, QObject *parent = nullptr,
                          int idleTimeout = DefaultIdleTimeout);
    ~EthLcdServer() override;

    // Milliseconds of silence after which a client gives way to one that waits.
    void setIdleTimeout(int milliseconds);

    bool listen(const QHostAddress &address, quint16 port);
    QHostAddress serverAddress() const;
    quint16 serverPort() const;
    QString errorString() const;
    bool hasClient() const { return !m_client.isNull(); }

Q_SIGNALS:
    void backlightChanged(EthLcdServer::Backlight backlight);
    void beepRequested();
    void clientConnected(const QString &peer);
    void clientDisconnected();

private:
    void acceptNext();
    void processInput();
    void dropClient();
    void dropIdleClientIfOthersWait();

    uDotrel::THD44780 *m_controller;
    QTcpServer *m_server;
    QPointer<QTcpSocket> m_client;
    QByteArray m_partial;
    QTimer *m_idleTimer;
    bool m_idle = false;
};

#endif // ETHLCDSERVER_H
