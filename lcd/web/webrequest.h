// SPDX-License-Identifier: MIT
#ifndef WEBREQUEST_H
#define WEBREQUEST_H

#include "keypad.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QList>

#include <optional>

namespace DotrelLcd {

// What the web view decides about a request from its head alone, with no socket: which route,
// or which refusal. Kept apart from the server so that tests and the fuzzer call it directly.
namespace WebRequest {

enum class Route { None, Page, Picture, Text, State, Live };

// The names a browser may reach the view by, and its port. A page of another site that a
// rebinding DNS points at this address still sends its own name as Host; only these pass.
struct Audience
{
    QList<QByteArray> names; // lower case; IPv6 addresses without brackets
    quint16 port = 0;
};

// The loopback names, allowed whatever the address listened on.
QList<QByteArray> loopbackNames();
// \a name as Audience::names keeps it, or empty if it cannot be a Host's name.
QByteArray normalName(QByteArrayView name);

// A request's head as the server parsed it; a header that was absent is null.
struct Head
{
    QByteArray method;
    QByteArray path;
    QByteArray host;
    QByteArray origin;
    QByteArray upgrade;
    QByteArray connection;
};

struct Decision
{
    Route route = Route::None;
    int status = 200; // 200 to serve the route (101 for /live, which the WebSocket server answers)
    bool close = false; // the connection ends after the answer
};

// Host: name[:port], the port 80 when left out.
bool hostAllowed(QByteArrayView host, const Audience &audience);
// Origin: http://name[:port] or https://name[:port], nothing after; "null" never passes.
bool originAllowed(QByteArrayView origin, const Audience &audience);
// Whether a Connection header asks for the connection to end with this answer.
bool asksToClose(QByteArrayView connection);

Decision classify(const Head &head, const Audience &audience);

// The standard phrase of a status the view answers with.
QByteArray reasonPhrase(int status);

// {"key": "left", "pressed": true} from the page; nothing for anything else.
struct KeyEvent
{
    uDotrel::Keypad::Key key;
    bool pressed;
};
std::optional<KeyEvent> parseKeyMessage(QByteArrayView utf8);

// Requests allowed at \a perSecond on average, \a burst at once.
class TokenBucket
{
public:
    TokenBucket(double perSecond, double burst);
    // Takes a token if there is one at \a nowMs.
    bool tryTake(qint64 nowMs);
    // Takes the next token, whenever it comes: the milliseconds until then, 0 if there is one.
    qint64 reserve(qint64 nowMs);

private:
    void refill(qint64 nowMs);

    double m_perMs;
    double m_burst;
    double m_tokens;
    qint64 m_lastMs = -1;
};

} // namespace WebRequest

} // namespace DotrelLcd

#endif // WEBREQUEST_H
