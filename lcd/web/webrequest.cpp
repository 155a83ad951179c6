// SPDX-License-Identifier: MIT
#include "web/webrequest.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <algorithm>
#include <cmath>

namespace DotrelLcd::WebRequest {

namespace {

// A DNS name is at most 253 characters; anything longer is no name of ours.
constexpr qsizetype kMaxNameLength = 255;

struct Authority
{
    QByteArray name;
    std::optional<quint16> port;
};

bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
           || c == '-' || c == '_';
}

bool isIpv6Character(char c)
{
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':'
           || c == '.';
}

std::optional<quint16> parsePort(QByteArrayView digits)
{
    // One spelling for each port: no leading zeros.
    if (digits.isEmpty() || digits.size() > 5 || digits.front() == '0')
        return std::nullopt;
    uint value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + uint(c - '0');
    }
    if (value == 0 || value > 65535)
        return std::nullopt;
    return quint16(value);
}

// name[:port] or [ipv6][:port], as Host gives it and as an origin ends.
std::optional<Authority> parseAuthority(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > kMaxNameLength)
        return std::nullopt;
    Authority authority;
    QByteArrayView rest;
    if (text.front() == '[') {
        const qsizetype close = text.indexOf(']');
        if (close < 2)
            return std::nullopt;
        const QByteArrayView inside = text.sliced(1, close - 1);
        if (!std::all_of(inside.begin(), inside.end(), isIpv6Character))
            return std::nullopt;
        authority.name = inside.toByteArray().toLower();
        rest = text.sliced(close + 1);
    } else {
        const qsizetype colon = text.indexOf(':');
        const QByteArrayView name = colon < 0 ? text : text.first(colon);
        if (name.isEmpty() || !std::all_of(name.begin(), name.end(), isNameCharacter))
            return std::nullopt;
        authority.name = name.toByteArray().toLower();
        rest = colon < 0 ? QByteArrayView() : text.sliced(colon);
    }
    if (!rest.isEmpty()) {
        if (rest.front() != ':')
            return std::nullopt;
        authority.port = parsePort(rest.sliced(1));
        if (!authority.port)
            return std::nullopt;
    }
    return authority;
}

bool authorityAllowed(QByteArrayView text, quint16 defaultPort, const Audience &audience)
{
    const std::optional<Authority> authority = parseAuthority(text);
    return authority && authority->port.value_or(defaultPort) == audience.port
           && audience.names.contains(authority->name);
}

Route routeOf(QByteArrayView path)
{
    struct Named
    {
        const char *path;
        Route route;
    };
    static constexpr Named routes[] = {{"/", Route::Page},
                                       {"/screen.png", Route::Picture},
                                       {"/screen.txt", Route::Text},
                                       {"/state.json", Route::State},
                                       {"/live", Route::Live}};
    for (const Named &each : routes)
        if (path == QByteArrayView(each.path))
            return each.route;
    return Route::None;
}

} // namespace

QList<QByteArray> loopbackNames()
{
    return {QByteArrayLiteral("localhost"), QByteArrayLiteral("127.0.0.1"),
            QByteArrayLiteral("::1")};
}

QByteArray normalName(QByteArrayView name)
{
    if (!name.isEmpty() && name.front() != '[' && name.contains(':'))
        return normalName(QByteArray('[' + name.toByteArray() + ']'));
    const std::optional<Authority> authority = parseAuthority(name);
    return authority && !authority->port ? authority->name : QByteArray();
}

bool hostAllowed(QByteArrayView host, const Audience &audience)
{
    return authorityAllowed(host, 80, audience);
}

bool originAllowed(QByteArrayView origin, const Audience &audience)
{
    static constexpr QByteArrayView http("http://");
    static constexpr QByteArrayView https("https://");
    if (origin.startsWith(http))
        return authorityAllowed(origin.sliced(http.size()), 80, audience);
    if (origin.startsWith(https))
        return authorityAllowed(origin.sliced(https.size()), 443, audience);
    return false;
}

bool asksToClose(QByteArrayView connection)
{
    for (const QByteArray &token : connection.toByteArray().split(','))
        if (token.trimmed().compare("close", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

Decision classify(const Head &head, const Audience &audience)
{
    Decision decision;
    decision.close = asksToClose(head.connection);
    const auto refuse = [&decision](int status) {
        decision.status = status;
        // A refused client gets nothing more from this connection.
        decision.close = true;
        return decision;
    };
    // HTTP/1.1 wants a Host; without a known one the request may be meant for another server,
    // or come through a name that an attacker's DNS points here.
    if (head.host.isNull())
        return refuse(400);
    if (!hostAllowed(head.host, audience))
        return refuse(421);
    if (!head.origin.isNull() && !originAllowed(head.origin, audience))
        return refuse(403);
    decision.route = routeOf(head.path);
    if (decision.route == Route::None)
        return refuse(404);
    if (head.method != "GET")
        return refuse(405);
    const bool upgrade = head.upgrade.compare("websocket", Qt::CaseInsensitive) == 0;
    if (decision.route == Route::Live) {
        if (!upgrade)
            return refuse(426);
        decision.status = 101;
        return decision;
    }
    if (upgrade)
        return refuse(400);
    return decision;
}

QByteArray reasonPhrase(int status)
{
    struct Phrase
    {
        int status;
        const char *text;
    };
    static constexpr Phrase phrases[] = {
        {101, "Switching Protocols"}, {200, "OK"},
        {400, "Bad Request"},         {403, "Forbidden"},
        {404, "Not Found"},           {405, "Method Not Allowed"},
        {421, "Misdirected Request"}, {426, "Upgrade Required"},
        {429, "Too Many Requests"},   {503, "Service Unavailable"}};
    for (const Phrase &each : phrases)
        if (each.status == status)
            return each.text;
    return "Unknown";
}

std::optional<KeyEvent> parseKeyMessage(QByteArrayView utf8)
{
    const QJsonObject event = QJsonDocument::fromJson(utf8.toByteArray()).object();
    const QJsonValue pressed = event.value(QLatin1String("key")).isString()
                                   ? event.value(QLatin1String("pressed"))
                                   : QJsonValue();
    uDotrel::Keypad::Key key;
    if (!pressed.isBool()
        || !uDotrel::Keypad::keyFromName(event.value(QLatin1String("key")).toString(), key))
        return std::nullopt;
    return KeyEvent{key, pressed.toBool()};
}

TokenBucket::TokenBucket(double perSecond, double burst)
    : m_perMs(perSecond / 1000.0)
    , m_burst(burst)
    , m_tokens(burst)
{
}

void TokenBucket::refill(qint64 nowMs)
{
    if (m_lastMs >= 0 && nowMs > m_lastMs)
        m_tokens = std::min(m_burst, m_tokens + double(nowMs - m_lastMs) * m_perMs);
    m_lastMs = std::max(m_lastMs, nowMs);
}

bool TokenBucket::tryTake(qint64 nowMs)
{
    refill(nowMs);
    if (m_tokens < 1)
        return false;
    m_tokens -= 1;
    return true;
}

qint64 TokenBucket::reserve(qint64 nowMs)
{
    refill(nowMs);
    m_tokens -= 1;
    return m_tokens >= 0 ? 0 : qint64(std::ceil(-m_tokens / m_perMs));
}

} // namespace DotrelLcd::WebRequest
