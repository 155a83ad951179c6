// SPDX-License-Identifier: MIT
#ifndef WEBVIEW_H
#define WEBVIEW_H

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtHttpServer/QHttpServerResponder>
#include <QtNetwork/QHostAddress>

QT_BEGIN_NAMESPACE
class QHttpServerRequest;
class QJsonObject;
class QTcpSocket;
class QWebSocket;
QT_END_NAMESPACE

namespace DotrelLcd {

class HttpGate;
class LcdModule;
class WebViewServer;

// The module seen from a browser, one more view of its model beside the window: a page that
// draws the dots, the picture, the text and the state over HTTP, and every change over a
// WebSocket. It only reads the module, but for the keys that the page's buttons press.
class WebView : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxWebSockets = 8;
    // A WebSocket client that lets this much pile up unsent is too slow to follow and goes.
    static constexpr qint64 kMaxBacklogBytes = 1024 * 1024;
    // What a browser may send over its WebSocket: the page sends a key's press or release.
    static constexpr quint64 kMaxIncomingMessageBytes = 1024;
    // Shown for codes 0-15, whose dots are the client's own (CGRAM) and have no character.
    static constexpr char16_t kUserGlyphCharacter = u'\uFFFD';

    explicit WebView(LcdModule *module, QObject *parent = nullptr);
    ~WebView() override;

    // Starts serving; false with errorString() set if the address cannot be had.
    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const;
    QHostAddress serverAddress() const;
    quint16 serverPort() const;
    // Where a browser finds the page: http://address:port/.
    QUrl url() const;

    // What the routes answer, apart from HTTP.
    QByteArray screenText() const;
    QByteArray screenPng() const;
    QByteArray stateJson() const;

private:
    friend class WebViewServer;
    // Answers \a request, or returns false with the status to refuse it with in \a refusal.
    bool handle(const QHttpServerRequest &request, QTcpSocket *socket,
                QHttpServerResponder::StatusCode *refusal);
    QJsonObject stateObject() const;
    QByteArray liveMessage() const;
    void schedulePush();
    void push();
    void takeWebSockets();
    void pressKey(const QString &message, quint8 &held);
    void send(QWebSocket *client, const QByteArray &message);

    LcdModule *m_module;
    HttpGate *m_gate;
    WebViewServer *m_server;
    QList<QWebSocket *> m_clients;
    bool m_pushScheduled = false;
};

} // namespace DotrelLcd

#endif // WEBVIEW_H
