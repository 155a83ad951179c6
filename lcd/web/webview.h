// SPDX-License-Identifier: MIT
#ifndef WEBVIEW_H
#define WEBVIEW_H

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtNetwork/QHostAddress>

#include "web/webrequest.h"

#include <array>

QT_BEGIN_NAMESPACE
class QHttpServerRequest;
class QJsonObject;
class QTcpSocket;
class QWebSocket;
QT_END_NAMESPACE

namespace DotrelLcd {

class HandOff;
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
    // Requests answered per second at most, all connections together, and at once; beyond
    // that 429. Each connection's own pace is HttpGate's.
    static constexpr double kRequestsPerSecond = 100;
    static constexpr double kRequestBurst = 50;
    static constexpr int kRetryAfterSeconds = 1;
    // A WebSocket client that lets this much pile up unsent is too slow to follow and goes.
    static constexpr qint64 kMaxBacklogBytes = 1024 * 1024;
    // What a browser may send over its WebSocket: the page sends a key's press or release.
    static constexpr quint64 kMaxIncomingMessageBytes = 1024;
    // Shown for codes 0-15, whose dots are the client's own (CGRAM) and have no character.
    static constexpr char16_t kUserGlyphCharacter = u'\uFFFD';

    explicit WebView(LcdModule *module, QObject *parent = nullptr);
    ~WebView() override;

    // Names besides the address listened on and the loopback names that a request's Host (and
    // a WebSocket's Origin) may give: the names a non-loopback bind is reached by. Before
    // listen().
    void allowHostNames(const QStringList &names);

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
    // Answers \a request, or returns false with the status to refuse its upgrade with in
    // \a refusal.
    bool handle(const QHttpServerRequest &request, QTcpSocket *socket, int *refusal);
    void answer(QTcpSocket *socket, WebRequest::Decision decision);
    // A route's body, made once for each state of the module however often it is asked for.
    QByteArray body(WebRequest::Route route);
    void moduleChanged() { ++m_generation; }
    QJsonObject stateObject() const;
    QByteArray liveMessage();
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
    QStringList m_hostNames;
    WebRequest::Audience m_audience;
    WebRequest::TokenBucket m_requests;
    // Bumped by every change of what the routes show; a cached body is good for one value.
    quint64 m_generation = 0;
    QPointer<HandOff> m_watchedHandOff;
    struct Cached
    {
        quint64 key = ~quint64(0);
        QByteArray body;
    };
    std::array<Cached, 5> m_cache; // by route
};

} // namespace DotrelLcd

#endif // WEBVIEW_H
