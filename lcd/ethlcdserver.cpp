#include "ethlcdserver.h"

#include "uHD44780.h"

#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

namespace {

// Input is taken in slices of at most this much so that a flooding client cannot keep the
// window from painting; the rest waits in the kernel, which slows the client down.
constexpr qint64 kSliceBytes = 64 * 1024;
// A client that sends without reading its answers is not read from until they drain.
constexpr qint64 kMaxUnsentReplies = 1024 * 1024;

bool hasArgument(quint8 command)
{
    return command == EthLcdServer::SendInstruction || command == EthLcdServer::SendData
           || command == EthLcdServer::SetBacklight;
}

} // namespace

EthLcdServer::EthLcdServer(uDotrel::THD44780 *controller, QObject *parent, int idleTimeout)
    : QObject(parent)
    , m_controller(controller)
    , m_server(new QTcpServer(this))
    , m_idleTimer(new QTimer(this))
{
    m_idleTimer->setSingleShot(true);
    m_idleTimer->setInterval(idleTimeout);
    connect(m_idleTimer, &QTimer::timeout, this, [this] {
        m_idle = true;
        dropIdleClientIfOthersWait();
    });
    connect(m_server, &QTcpServer::newConnection, this, &EthLcdServer::dropIdleClientIfOthersWait);
    connect(m_server, &QTcpServer::newConnection, this, &EthLcdServer::acceptNext);
}

void EthLcdServer::setIdleTimeout(int milliseconds)
{
    m_idleTimer->setInterval(milliseconds);
}

// A client that is only slow keeps the display as long as nobody else asks for it.
void EthLcdServer::dropIdleClientIfOthersWait()
{
    if (m_client && m_idle && m_server->hasPendingConnections())
        dropClient();
}

EthLcdServer::~EthLcdServer() = default;

bool EthLcdServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server->listen(address, port);
}

QHostAddress EthLcdServer::serverAddress() const
{
    return m_server->serverAddress();
}

quint16 EthLcdServer::serverPort() const
{
    return m_server->serverPort();
}

QString EthLcdServer::errorString() const
{
    return m_server->errorString();
}

void EthLcdServer::acceptNext()
{
    while (!m_client && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        // One that gave up while it waited is simply dropped.
        if (socket->state() != QAbstractSocket::ConnectedState) {
            socket->deleteLater();
            continue;
        }
        m_client = socket;
        m_partial.clear();
        m_idle = false;
        m_idleTimer->start();
        socket->setReadBufferSize(kSliceBytes);
        connect(socket, &QTcpSocket::readyRead, this, &EthLcdServer::processInput);
        connect(socket, &QTcpSocket::bytesWritten, this, &EthLcdServer::processInput);
        connect(socket, &QTcpSocket::disconnected, this, &EthLcdServer::dropClient);
        connect(socket, &QTcpSocket::errorOccurred, this, &EthLcdServer::dropClient);
        Q_EMIT clientConnected(QStringLiteral("%1:%2").arg(socket->peerAddress().toString())
                                   .arg(socket->peerPort()));
        // Whatever it sent while waiting is already here and will not be announced again.
        processInput();
    }
}

void EthLcdServer::dropClient()
{
    if (!m_client)
        return;
    QTcpSocket *socket = m_client;
    m_client = nullptr;
    m_idleTimer->stop();
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    m_partial.clear();
    Q_EMIT clientDisconnected();
    acceptNext();
}

void EthLcdServer::processInput()
{
    if (!m_client || m_client->state() != QAbstractSocket::ConnectedState
        || m_client->bytesToWrite() > kMaxUnsentReplies)
        return;
    const QByteArray input = m_partial + m_client->read(kSliceBytes);
    m_partial.clear();
    if (input.isEmpty())
        return;
    m_idle = false;
    m_idleTimer->start();

    QByteArray replies;
    replies.reserve(input.size());
    bool drop = false;
    qsizetype i = 0;
    m_controller->BeginUpdate();
    while (i < input.size() && !drop) {
        const quint8 command = quint8(input.at(i));
        if (hasArgument(command) && i + 1 >= input.size())
            break; // the argument is still on its way
        const quint8 argument = hasArgument(command) ? quint8(input.at(i + 1)) : 0;
        i += hasArgument(command) ? 2 : 1;
        switch (command) {
        case SendInstruction:
            m_controller->WriteInstruction(argument);
            replies.append(char(command));
            break;
        case SendData:
            m_controller->WriteData(argument);
            replies.append(char(command));
            break;
        case GetButtons:
            replies.append(char(command)).append('\0'); // no keypad: nothing pressed
            break;
        case SetBacklight:
            if (argument < BacklightOn || argument > BacklightOff) {
                replies.append(char(UnknownCommand));
                break;
            }
            Q_EMIT backlightChanged(Backlight(argument));
            replies.append(char(command));
            break;
        case Beep:
            Q_EMIT beepRequested();
            replies.append(char(command));
            break;
        case GetFirmwareVersion:
            replies.append(char(command)).append(char(FirmwareVersion));
            break;
        case GetProtocolVersion:
            replies.append(char(command)).append(char(ProtocolVersion));
            break;
        case GetEncRevision:
            replies.append(char(command)).append(char(EncRevision));
            break;
        case DropConnection:
            drop = true;
            break;
        default:
            replies.append(char(UnknownCommand));
            break;
        }
    }
    m_controller->EndUpdate();

    if (!m_client)
        return; // a slot connected to one of the signals above let go of it
    m_partial = input.mid(i);
    if (!replies.isEmpty())
        m_client->write(replies);
    if (drop) {
        m_client->disconnectFromHost();
        if (m_client && m_client->state() == QAbstractSocket::UnconnectedState)
            dropClient();
    }
}
