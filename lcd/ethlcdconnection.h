#ifndef ETHLCDCONNECTION_H
#define ETHLCDCONNECTION_H

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QObject>

QT_BEGIN_NAMESPACE
class QSocketNotifier;
QT_END_NAMESPACE

// A connected TCP socket read only when asked to, so that what the peer sends beyond that stays in
// the kernel and TCP slows the peer down. Unlike QTcpSocket it goes on writing after the peer has
// shut down its sending side, so that a client that half-closes still gets its replies.
class EthLcdConnection : public QObject
{
    Q_OBJECT

public:
    // Takes over \a descriptor, a connected stream socket, and closes it when destroyed.
    explicit EthLcdConnection(int descriptor, QObject *parent = nullptr);
    ~EthLcdConnection() override;

    QString peerName() const;

    // Up to \a maxSize bytes that have arrived; empty when none have, or at the end of input.
    QByteArray read(qsizetype maxSize);
    // The peer will send nothing more.
    bool atEnd() const { return m_atEnd; }
    // Whether readyRead is announced at all.
    void setReadingEnabled(bool enabled);

    // Sends \a bytes, keeping what the kernel does not take yet.
    void write(QByteArrayView bytes);
    qsizetype bytesToWrite() const { return m_unsent.size(); }
    // The connection broke (errorOccurred follows from the event loop).
    bool hasFailed() const { return m_failed; }

Q_SIGNALS:
    // Bytes or the end of input are there to be read.
    void readyRead();
    void bytesWritten();
    // The connection broke; nothing more will be read or sent.
    void errorOccurred();

private:
    qsizetype flush();
    void fail();

    int m_descriptor;
    QSocketNotifier *m_readNotifier;
    QSocketNotifier *m_writeNotifier;
    QByteArray m_unsent;
    bool m_atEnd = false;
    bool m_failed = false;
};

#endif // ETHLCDCONNECTION_H
