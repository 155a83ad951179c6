// SPDX-License-Identifier: MIT
#include "web/webview.h"

#include "dotmatrixmodel.h"
#include "web/httpgate.h"
#include "keypad.h"
#include "lcdmodule.h"
#include "uDotrelCharMap.h"
#include "uHD44780.h"

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtHttpServer/QAbstractHttpServer>
#include <QtHttpServer/QHttpServerRequest>
#include <QtHttpServer/QHttpServerResponder>
#include <QtWebSockets/QWebSocket>

#include <memory>
#include <set>

namespace DotrelLcd {

using namespace uDotrel;
using Status = QHttpServerResponder::StatusCode;

// Qt's server with the routes left to the view. A request the view does not take gets the
// status it chose, 404 unless it said otherwise.
class WebViewServer : public QAbstractHttpServer
{
public:
    using Handler = std::function<bool(const QHttpServerRequest &, QTcpSocket *, Status *)>;

    WebViewServer(Handler handler, QObject *parent)
        : QAbstractHttpServer(parent), m_handler(std::move(handler))
    {
    }

    static QHttpServerResponder responder(const QHttpServerRequest &request, QTcpSocket *socket)
    {
        return makeResponder(request, socket);
    }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        m_refusal = Status::NotFound;
        return m_handler(request, socket, &m_refusal);
    }
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        QHttpServerResponder responder = makeResponder(request, socket);
        if (m_refusal == Status::MethodNotAllowed)
            responder.write({{"Content-Length", "0"}, {"Allow", "GET"}, {"Connection", "close"}},
                            m_refusal);
        else
            responder.write({{"Content-Length", "0"}, {"Connection", "close"}}, m_refusal);
        socket->disconnectFromHost();
    }

private:
    Handler m_handler;
    Status m_refusal = Status::NotFound;
};

namespace {

const QByteArray kTextType = QByteArrayLiteral("text/plain; charset=utf-8");

QString colorName(TColor color)
{
    return TColorToQColor(color).name();
}

// Bit r of a column is the dot in row r, the top row bit 0.
QJsonArray columnsOf(const TTallGlyphImage &image)
{
    QJsonArray columns;
    for (quint16 column : image)
        columns.append(int(column));
    return columns;
}

// A controller's eight CGRAM characters, eight rows of dots each.
QJsonArray cgramOf(const THD44780 *chip)
{
    QJsonArray cgram;
    const QByteArray patterns = chip->CGRAM();
    for (int i = 0; i < 8; ++i)
        cgram.append(QString::fromLatin1(patterns.mid(i * 8, 8).toHex()));
    return cgram;
}

// A controller's cursor: where it is on the display, its address and what it shows.
QJsonObject cursorOf(const THD44780 *chip, QPoint cell)
{
    return QJsonObject{{QLatin1String("x"), cell.x()},
                       {QLatin1String("y"), cell.y()},
                       {QLatin1String("address"), chip->ReadBusyFlagAndAddress() & 0x7F},
                       {QLatin1String("underline"), chip->CursorOn()},
                       {QLatin1String("blink"), chip->BlinkOn()}};
}

QByteArray pageSource()
{
    QFile file(QStringLiteral(":/dotrel-lcd/web/index.html"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A WebSocket from a page of another site could read the screen: only the view's own page
// (or a client that sends no Origin, which is no browser) may open one.
bool sameOrigin(const QHttpServerRequest &request)
{
    const QByteArray origin = request.value("origin");
    if (origin.isEmpty())
        return true;
    const QUrl url(QString::fromLatin1(origin));
    return url.authority().compare(QString::fromLatin1(request.value("host")),
                                   Qt::CaseInsensitive) == 0;
}

} // namespace

WebView::WebView(LcdModule *module, QObject *parent)
    : QObject(parent)
    , m_module(module)
    , m_gate(new HttpGate(this))
{
    m_server = new WebViewServer(
        [this](const QHttpServerRequest &request, QTcpSocket *socket, Status *refusal) {
            return handle(request, socket, refusal);
        },
        this);
    connect(m_server, &QAbstractHttpServer::newWebSocketConnection, this,
            &WebView::takeWebSockets);
    connect(m_module->model(), &DotMatrixModel::changed, this, &WebView::schedulePush);
    connect(m_module, &LcdModule::hasKeysChanged, this, &WebView::schedulePush);
}

WebView::~WebView() = default;

bool WebView::listen(const QHostAddress &address, quint16 port)
{
    if (!m_gate->listen(address, port))
        return false;
    m_server->bind(m_gate);
    return true;
}

QString WebView::errorString() const
{
    return m_gate->errorString();
}

QHostAddress WebView::serverAddress() const
{
    return m_gate->serverAddress();
}

quint16 WebView::serverPort() const
{
    return m_gate->serverPort();
}

QUrl WebView::url() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(serverAddress().toString());
    url.setPort(serverPort());
    url.setPath(QStringLiteral("/"));
    return url;
}

bool WebView::handle(const QHttpServerRequest &request, QTcpSocket *socket, Status *refusal)
{
    static const std::set<QString> paths = {
        QStringLiteral("/"), QStringLiteral("/screen.png"), QStringLiteral("/screen.txt"),
        QStringLiteral("/state.json"), QStringLiteral("/live")};
    const QString path = request.url().path();
    const bool upgrade = request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
    if (paths.count(path) == 0)
        return false;
    if (request.method() != QHttpServerRequest::Method::Get) {
        *refusal = Status::MethodNotAllowed;
        return false;
    }
    if (path == QLatin1String("/live")) {
        if (!upgrade) {
            *refusal = Status::UpgradeRequired;
            return false;
        }
        if (!sameOrigin(request)) {
            *refusal = Status::Forbidden;
            return false;
        }
        if (m_clients.size() >= kMaxWebSockets) {
            *refusal = Status::ServiceUnavailable;
            return false;
        }
        HttpGate::upgraded(socket);
        return true;
    }
    if (upgrade) {
        *refusal = Status::BadRequest;
        return false;
    }

    m_module->catchUp();
    QByteArray body;
    QByteArray type;
    if (path == QLatin1String("/")) {
        body = pageSource();
        type = QByteArrayLiteral("text/html; charset=utf-8");
    } else if (path == QLatin1String("/screen.png")) {
        body = screenPng();
        type = QByteArrayLiteral("image/png");
    } else if (path == QLatin1String("/screen.txt")) {
        body = screenText();
        type = kTextType;
    } else {
        body = stateJson();
        type = QByteArrayLiteral("application/json");
    }
    // The page runs nothing but its own inline script and talks to no one but this server.
    WebViewServer::responder(request, socket)
        .write(body,
               {{"Content-Type", type},
                {"Cache-Control", "no-store"},
                {"X-Content-Type-Options", "nosniff"},
                {"Content-Security-Policy",
                 "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                 "connect-src 'self'; img-src 'self'"}});
    // A client that asks and asks without reading the answers is not buffered for without end.
    if (socket->bytesToWrite() > kMaxBacklogBytes)
        socket->abort();
    else
        HttpGate::answered(socket);
    return true;
}

QByteArray WebView::screenText() const
{
    const DotMatrixModel *model = m_module->model();
    const TCharacterMap &map = m_module->controller()->Rom() == romA02
                                   ? TCharacterMap::HD44780A02()
                                   : TCharacterMap::HD44780A00();
    QString text;
    for (int y = 0; y < model->rows(); ++y) {
        QString line;
        for (int x = 0; x < model->columns(); ++x) {
            const char code = char(model->codeAt(x, y));
            if (quint8(code) < 16)
                line.append(QChar(kUserGlyphCharacter));
            else
                line.append(map.Decode(QByteArrayView(&code, 1)));
        }
        qsizetype end = line.size();
        while (end > 0 && line.at(end - 1) == QLatin1Char(' '))
            --end;
        line.truncate(end);
        text += line + QLatin1Char('\n');
    }
    return text.toUtf8();
}

QByteArray WebView::screenPng() const
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    m_module->picture().save(&buffer, "PNG");
    return png;
}

QJsonObject WebView::stateObject() const
{
    const DotMatrixModel *model = m_module->model();
    const THD44780 *chip = m_module->controller();
    QJsonObject state;
    state[QLatin1String("columns")] = model->columns();
    state[QLatin1String("rows")] = model->rows();
    state[QLatin1String("rom")] = chip->Rom() == romA02 ? QLatin1String("A02")
                                                        : QLatin1String("A00");
    state[QLatin1String("display")] = chip->DisplayOn();
    state[QLatin1String("twoLines")] = chip->TwoLines();
    state[QLatin1String("ddram")] = QString::fromLatin1(chip->DDRAM().toHex());
    state[QLatin1String("cgram")] = cgramOf(chip);
    const QPoint firstCursor(model->cursorX(), model->cursorY());
    state[QLatin1String("cursor")] = cursorOf(chip, firstCursor);
    // The first controller's fields stay at the top for clients that know one; a module with
    // two gives each one's here, the lower half's cursor at the model's second cursor.
    QJsonArray controllers;
    for (const THD44780 *each : m_module->controllers()) {
        const bool lower = each->Part() == THD44780::LowerHalf;
        controllers.append(QJsonObject{
            {QLatin1String("display"), each->DisplayOn()},
            {QLatin1String("twoLines"), each->TwoLines()},
            {QLatin1String("ddram"), QString::fromLatin1(each->DDRAM().toHex())},
            {QLatin1String("cgram"), cgramOf(each)},
            {QLatin1String("cursor"),
             cursorOf(each, lower ? model->secondCursorPosition() : firstCursor)}});
    }
    state[QLatin1String("controllers")] = controllers;
    static const char *const backlights[] = {"", "on", "half", "off"};
    state[QLatin1String("backlight")] = QLatin1String(backlights[m_module->backlight() & 3]);
    state[QLatin1String("light")] = m_module->lightPercent();
    state[QLatin1String("contrast")] = m_module->contrast();
    state[QLatin1String("keys")] = m_module->hasKeys();

    // What the page draws: the cells as shown, the dots of every code among them and of the
    // cursor in its present blink phase, the geometry and the colours of the picture.
    const DotMatrixState &shown = model->state();
    const QByteArray cells(reinterpret_cast<const char *>(shown.cells),
                           qsizetype(shown.columns) * shown.rows);
    state[QLatin1String("cells")] = QString::fromLatin1(cells.toHex());
    QJsonObject glyphs;
    std::set<quint8> codes(cells.begin(), cells.end());
    for (quint8 code : codes)
        glyphs[QString::number(code)] = columnsOf(shown.glyphs[code].image);
    state[QLatin1String("glyphs")] = glyphs;
    state[QLatin1String("cursorGlyph")] =
        shown.cursorShown ? QJsonValue(columnsOf(shown.cursor.image)) : QJsonValue();
    state[QLatin1String("secondCursorGlyph")] =
        shown.secondCursorShown ? QJsonValue(columnsOf(shown.secondCursor.image)) : QJsonValue();
    state[QLatin1String("dotRows")] = shown.dotRows;
    state[QLatin1String("cellSize")] = shown.cellSize;
    state[QLatin1String("cellGap")] = shown.cellGap;
    state[QLatin1String("padding")] =
        QJsonArray{shown.padding.left(), shown.padding.top(), shown.padding.right(),
                   shown.padding.bottom()};
    state[QLatin1String("colors")] =
        QJsonObject{{QLatin1String("fore"), colorName(model->foreColor())},
                    {QLatin1String("back"), colorName(model->backColor())},
                    {QLatin1String("panel"), colorName(shown.panel)}};
    return state;
}

QByteArray WebView::stateJson() const
{
    return QJsonDocument(stateObject()).toJson(QJsonDocument::Compact);
}

// A run of changes in one pass of the event loop goes out as one message.
void WebView::schedulePush()
{
    if (m_pushScheduled || m_clients.isEmpty())
        return;
    m_pushScheduled = true;
    QTimer::singleShot(0, this, &WebView::push);
}

void WebView::push()
{
    m_pushScheduled = false;
    const QByteArray message = liveMessage();
    for (QWebSocket *client : std::as_const(m_clients))
        send(client, message);
}

// The state stamped with when it left, so that the page can tell how long it took.
QByteArray WebView::liveMessage() const
{
    QJsonObject state = stateObject();
    state[QLatin1String("sent")] = double(QDateTime::currentMSecsSinceEpoch());
    return QJsonDocument(state).toJson(QJsonDocument::Compact);
}

void WebView::send(QWebSocket *client, const QByteArray &message)
{
    if (client->bytesToWrite() > kMaxBacklogBytes) {
        client->abort();
        return;
    }
    client->sendTextMessage(QString::fromUtf8(message));
}

// {"key": "left", "pressed": true}: a button of the page went down or up. Anything else, or any
// key while the module's client cannot hear keys, is ignored.
void WebView::pressKey(const QString &message, quint8 &held)
{
    const QJsonObject event = QJsonDocument::fromJson(message.toUtf8()).object();
    Keypad::Key key;
    if (!m_module->hasKeys()
        || !Keypad::keyFromName(event.value(QLatin1String("key")).toString(), key)
        || !event.value(QLatin1String("pressed")).isBool())
        return;
    const quint8 bit = quint8(1 << key);
    if (event.value(QLatin1String("pressed")).toBool()) {
        if (!(held & bit) && m_module->keypad()->press(key))
            held |= bit;
    } else if (held & bit) {
        m_module->keypad()->release(key);
        held &= quint8(~bit);
    }
}

void WebView::takeWebSockets()
{
    while (m_server->hasPendingWebSocketConnections()) {
        QWebSocket *client = m_server->nextPendingWebSocketConnection().release();
        client->setParent(this);
        if (m_clients.size() >= kMaxWebSockets) {
            client->abort();
            client->deleteLater();
            continue;
        }
        client->setMaxAllowedIncomingFrameSize(kMaxIncomingMessageBytes);
        client->setMaxAllowedIncomingMessageSize(kMaxIncomingMessageBytes);
        m_clients.append(client);
        // The keys this browser holds down, let go when it goes.
        auto held = std::make_shared<quint8>(0);
        connect(client, &QWebSocket::textMessageReceived, this,
                [this, held](const QString &message) { pressKey(message, *held); });
        connect(client, &QWebSocket::disconnected, this, [this, client, held] {
            for (int key = 0; key < Keypad::KeyCount; ++key)
                if (*held & (1 << key))
                    m_module->keypad()->release(Keypad::Key(key));
            m_clients.removeOne(client);
            client->deleteLater();
        });
        send(client, liveMessage());
    }
}

} // namespace DotrelLcd
