// SPDX-License-Identifier: MIT
#include "web/webview.h"

#include "dotmatrixmodel.h"
#include "web/httpgate.h"
#include "keypad.h"
#include "lcdmodule.h"
#include "lines/handoff.h"
#include "uDotrelCharMap.h"
#include "uDotrelNames.h"
#include "uHD44780.h"

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtHttpServer/QAbstractHttpServer>
#include <QtHttpServer/QHttpServerRequest>
#include <QtNetwork/QNetworkInterface>
#include <QtWebSockets/QWebSocket>

#include <memory>
#include <set>

namespace DotrelLcd {

using namespace uDotrel;

// Qt's server with the routes left to the view, which writes its answers itself. An upgrade
// the view does not take gets the status it chose.
class WebViewServer : public QAbstractHttpServer
{
public:
    using Handler = std::function<bool(const QHttpServerRequest &, QTcpSocket *, int *)>;

    WebViewServer(Handler handler, QObject *parent)
        : QAbstractHttpServer(parent), m_handler(std::move(handler))
    {
    }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        m_refusal = 404;
        return m_handler(request, socket, &m_refusal);
    }
    void missingHandler(const QHttpServerRequest &, QTcpSocket *socket) override;

private:
    Handler m_handler;
    int m_refusal = 404;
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

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// A whole answer; after it the connection ends if \a close.
void writeAnswer(QTcpSocket *socket, int status, const Headers &headers, const QByteArray &body,
                 bool close)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' '
                      + WebRequest::reasonPhrase(status) + "\r\n";
    for (const auto &[name, value] : headers)
        head += name + ": " + value + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (close)
        head += "Connection: close\r\n";
    socket->write(head + "\r\n" + body);
    if (close)
        socket->disconnectFromHost();
}

Headers refusalHeaders(int status)
{
    if (status == 405)
        return {{"Allow", "GET"}};
    if (status == 429)
        return {{"Retry-After", QByteArray::number(WebView::kRetryAfterSeconds)}};
    return {};
}

// What the checks read of a request, a header that was not sent null.
WebRequest::Head headOf(const QHttpServerRequest &request)
{
    const auto header = [&request](const char *name) {
        const QByteArray key(name);
        for (const auto &[each, value] : request.headers())
            if (each.compare(key, Qt::CaseInsensitive) == 0)
                return request.value(key).isNull() ? QByteArray("") : request.value(key);
        return QByteArray();
    };
    WebRequest::Head head;
    head.method = request.method() == QHttpServerRequest::Method::Get ? "GET" : "OTHER";
    head.path = request.url().path().toUtf8();
    head.host = header("host");
    head.origin = header("origin");
    head.upgrade = header("upgrade");
    head.connection = header("connection");
    return head;
}

} // namespace

void WebViewServer::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    writeAnswer(socket, m_refusal, refusalHeaders(m_refusal), QByteArray(), true);
}

WebView::WebView(LcdModule *module, QObject *parent)
    : QObject(parent)
    , m_module(module)
    , m_gate(new HttpGate(this))
    , m_requests(kRequestsPerSecond, kRequestBurst)
{
    m_server = new WebViewServer(
        [this](const QHttpServerRequest &request, QTcpSocket *socket, int *refusal) {
            return handle(request, socket, refusal);
        },
        this);
    connect(m_server, &QAbstractHttpServer::newWebSocketConnection, this,
            &WebView::takeWebSockets);
    // What the routes show: the model, the chips' registers (which the line's effects set,
    // shown or not), the glass's look and whether keys are heard.
    // The line may come after the view; its hand-off is watched once it is there (body()).
    connect(m_module->model(), &DotMatrixModel::changed, this, &WebView::moduleChanged);
    connect(m_module, &LcdModule::lookChanged, this, &WebView::moduleChanged);
    connect(m_module, &LcdModule::hasKeysChanged, this, &WebView::moduleChanged);
    connect(m_module->model(), &DotMatrixModel::changed, this, &WebView::schedulePush);
    connect(m_module, &LcdModule::hasKeysChanged, this, &WebView::schedulePush);
}

WebView::~WebView() = default;

void WebView::allowHostNames(const QStringList &names)
{
    m_hostNames = names;
}

bool WebView::listen(const QHostAddress &address, quint16 port)
{
    if (!m_gate->listen(address, port))
        return false;
    m_server->bind(m_gate);
    m_audience.port = m_gate->serverPort();
    m_audience.names = WebRequest::loopbackNames();
    QList<QHostAddress> addresses{address};
    // Bound to every address, the view is reached by each of the machine's.
    if (address == QHostAddress::Any || address == QHostAddress::AnyIPv4
        || address == QHostAddress::AnyIPv6)
        addresses = QNetworkInterface::allAddresses();
    QStringList names = m_hostNames;
    for (const QHostAddress &each : std::as_const(addresses)) {
        QHostAddress plain = each;
        plain.setScopeId(QString());
        names.append(plain.toString());
    }
    for (const QString &name : std::as_const(names)) {
        const QByteArray normal = WebRequest::normalName(name.toUtf8());
        if (!normal.isEmpty() && !m_audience.names.contains(normal))
            m_audience.names.append(normal);
    }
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

bool WebView::handle(const QHttpServerRequest &request, QTcpSocket *socket, int *refusal)
{
    using WebRequest::Route;
    auto *gated = qobject_cast<GatedSocket *>(socket);
    // Asking again before the held answer went: the client does not wait for its answers.
    if (gated && gated->answerHeld()) {
        socket->abort();
        return true;
    }
    WebRequest::Decision decision = WebRequest::classify(headOf(request), m_audience);
    const qint64 wait = gated ? gated->reserveAnswer() : 0;
    if (decision.route == Route::Live && decision.status == 101) {
        // The WebSocket server answers at once or not at all: no turn to wait for here.
        if (wait > 0 || !m_requests.tryTake(QDeadlineTimer::current().deadline()))
            *refusal = 429;
        else if (m_clients.size() >= kMaxWebSockets)
            *refusal = 503;
        else {
            HttpGate::upgraded(socket);
            return true;
        }
        return false;
    }
    if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
        // The WebSocket server would take any upgrade the view says it handles.
        *refusal = decision.status;
        return false;
    }
    if (wait > 0)
        gated->holdAnswer(wait, [this, socket, decision] { answer(socket, decision); });
    else
        answer(socket, decision);
    return true;
}

void WebView::answer(QTcpSocket *socket, WebRequest::Decision decision)
{
    using WebRequest::Route;
    if (decision.status == 200 && !m_requests.tryTake(QDeadlineTimer::current().deadline()))
        decision.status = 429;
    if (decision.status != 200) {
        writeAnswer(socket, decision.status, refusalHeaders(decision.status), QByteArray(),
                    decision.close);
        if (!decision.close)
            HttpGate::answered(socket);
        return;
    }
    static const QByteArray types[] = {"", "text/html; charset=utf-8", "image/png", kTextType,
                                       "application/json"};
    // The page runs nothing but its own inline script and talks to no one but this server.
    writeAnswer(socket, 200,
                {{"Content-Type", types[int(decision.route)]},
                 {"Cache-Control", "no-store"},
                 {"X-Content-Type-Options", "nosniff"},
                 {"Content-Security-Policy",
                  "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                  "connect-src 'self'; img-src 'self'"}},
                body(decision.route), decision.close);
    if (decision.close)
        return;
    // A client that asks and asks without reading the answers is not buffered for without end.
    if (socket->bytesToWrite() > kMaxBacklogBytes)
        socket->abort();
    else
        HttpGate::answered(socket);
}

QByteArray WebView::body(WebRequest::Route route)
{
    using WebRequest::Route;
    if (!m_watchedHandOff && m_module->handOff()) {
        m_watchedHandOff = m_module->handOff();
        connect(m_watchedHandOff, &HandOff::applied, this, &WebView::moduleChanged);
        moduleChanged();
    }
    // Whatever the client has been answered for is shown first; that is a change too.
    m_module->catchUp();
    const quint64 key = route == Route::Page ? 0 : (m_generation << 2) | m_module->backlight();
    Cached &cached = m_cache[size_t(route)];
    if (cached.key == key)
        return cached.body;
    switch (route) {
    case Route::Page:
        cached.body = pageSource();
        break;
    case Route::Picture:
        cached.body = screenPng();
        break;
    case Route::Text:
        cached.body = screenText();
        break;
    case Route::State:
        cached.body = stateJson();
        break;
    case Route::None:
    case Route::Live:
        return QByteArray();
    }
    cached.key = key;
    return cached.body;
}

QByteArray WebView::screenText() const
{
    const DotMatrixModel *model = m_module->model();
    const TCharacterMap &map = TCharacterMap::OfRom(m_module->controller()->ShownRom());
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
    state[QLatin1String("rom")] = RomName(chip->ShownRom());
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
    if (m_clients.isEmpty())
        return;
    const QByteArray message = liveMessage();
    for (QWebSocket *client : std::as_const(m_clients))
        send(client, message);
}

// The state stamped with when it left, so that the page can tell how long it took: the cached
// state's object with one member more.
QByteArray WebView::liveMessage()
{
    QByteArray message = body(WebRequest::Route::State);
    message.chop(1);
    return message + ",\"sent\":" + QByteArray::number(QDateTime::currentMSecsSinceEpoch())
           + '}';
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
    const std::optional<WebRequest::KeyEvent> event = WebRequest::parseKeyMessage(message.toUtf8());
    if (!m_module->hasKeys() || !event)
        return;
    const Keypad::Key key = event->key;
    const quint8 bit = quint8(1 << key);
    if (event->pressed) {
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
