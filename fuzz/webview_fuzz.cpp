// SPDX-License-Identifier: MIT
// libFuzzer target: what dotrel-lcd's web view decides from a request's head, and the key
// messages a page sends over its WebSocket. An input is a request head as a client sends it
// (request line, then headers), then, after the empty line, one WebSocket text message.
//
// Besides the sanitizers' findings, the decisions are checked against the few spellings that
// name the view: a Host or an Origin passes if and only if it is one of them.
#include "web/webrequest.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace DotrelLcd::WebRequest;

constexpr quint16 kPort = 8080;

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "webview_fuzz: %s\n", what);
        std::abort();
    }
}

const Audience &audience()
{
    static const Audience known{loopbackNames() + QList<QByteArray>{"lcd.example.org"}, kPort};
    return known;
}

// Every Host that names the view, in lower case.
bool isOwnHost(const QByteArray &host)
{
    const QByteArray port = ':' + QByteArray::number(kPort);
    const QByteArray lower = host.toLower();
    return lower == "localhost" + port || lower == "127.0.0.1" + port || lower == "[::1]" + port
           || lower == "lcd.example.org" + port;
}

bool isOwnOrigin(const QByteArray &origin)
{
    for (const char *scheme : {"http://", "https://"})
        if (origin.startsWith(scheme) && isOwnHost(origin.mid(qsizetype(qstrlen(scheme)))))
            return true;
    return false;
}

// The head as the server would have it: the request line's method and path, the headers by
// name (repeated ones joined with ", ", as Qt's server joins them); absent ones null.
Head parseHead(const QByteArray &text)
{
    Head head;
    const QList<QByteArray> lines = text.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    head.method = requestLine.value(0);
    head.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = lines.at(i).left(colon).trimmed().toLower();
        const QByteArray value = lines.at(i).mid(colon + 1).trimmed();
        QByteArray *field = name == "host"         ? &head.host
                            : name == "origin"     ? &head.origin
                            : name == "upgrade"    ? &head.upgrade
                            : name == "connection" ? &head.connection
                                                   : nullptr;
        if (field)
            *field = field->isNull() ? (value.isNull() ? QByteArray("") : value)
                                     : *field + ", " + value;
    }
    return head;
}

void checkHead(const Head &head)
{
    if (!head.host.isNull())
        check(hostAllowed(head.host, audience()) == isOwnHost(head.host), "Host check differs");
    if (!head.origin.isNull())
        check(originAllowed(head.origin, audience()) == isOwnOrigin(head.origin),
              "Origin check differs");
    const Decision decision = classify(head, audience());
    check(reasonPhrase(decision.status) != "Unknown", "a status without a phrase");
    if (decision.status == 200 || decision.status == 101) {
        check(isOwnHost(head.host), "served another host");
        check(head.origin.isNull() || isOwnOrigin(head.origin), "served another origin");
        check(head.method == "GET", "served another method");
        check((decision.route == Route::Live) == (decision.status == 101), "route and status");
        check(decision.route != Route::None, "served no route");
    } else {
        check(decision.close, "a refusal keeps its connection");
    }
    const QByteArray name = normalName(head.host);
    check(name.isEmpty() || normalName(name) == name, "a normal name is not its own");
}

void checkKeyMessage(const QByteArray &message)
{
    const std::optional<KeyEvent> event = parseKeyMessage(message);
    if (!event)
        return;
    const QJsonObject object = QJsonDocument::fromJson(message).object();
    check(object.value(QLatin1String("pressed")).toBool() == event->pressed, "pressed differs");
    check(object.value(QLatin1String("key")).toString().compare(
              uDotrel::Keypad::nameOf(event->key), Qt::CaseInsensitive) == 0,
          "key differs");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype end = input.indexOf("\r\n\r\n");
    checkHead(parseHead(end < 0 ? input : input.left(end)));
    if (end >= 0)
        checkKeyMessage(input.mid(end + 4));
    return 0;
}
