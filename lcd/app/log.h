// SPDX-License-Identifier: MIT
#ifndef LCDLOG_H
#define LCDLOG_H

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

namespace DotrelLcd {

// How often one kind of message is told: the first few, then at most one a second, which
// carries the count of those left out since the last one told. A peer that makes the module
// complain in a loop (bad keys, clients coming and going) gets a few lines, not a flood.
class LogThrottle
{
public:
    static constexpr int Burst = 5;
    static constexpr qint64 IntervalMs = 1000;
    // Kinds beyond this share one budget, so that the table stays small whatever comes.
    static constexpr int MaxKinds = 32;

    // Whether \a text, a message of \a kind at \a nowMs, is told: -1 if it is left out, else
    // how many of its kind were left out before it.
    qint64 take(const QByteArray &kind, qint64 nowMs, const QString &text);

    struct LeftOut
    {
        qint64 count = 0;
        QString last;
    };
    // Each kind's messages left out and not told yet, with the last of them; counts restart.
    QList<LeftOut> takeLeftOut();

private:
    struct Budget
    {
        int told = 0;
        qint64 lastTold = 0;
        LeftOut leftOut;
    };
    QHash<QByteArray, Budget> m_budgets;
};

// dotrel-lcd's one way to standard error, from any thread: "dotrel-lcd: TEXT" lines through a
// StreamWriter of their own, so that a reader of standard error that stops, or goes away,
// never stops the module (a full buffer leaves lines out and says how many later). Messages of
// one kind share a LogThrottle.
namespace Log {

void say(const char *kind, const QString &text);
// The name each line starts with, "dotrel-lcd" unless another program sets its own before
// anything is said.
void setProgram(const char *name);
// Qt's own messages come through say() too, each category a kind.
void installQtHandler();
// Tells what the throttle left out, then gives the writer a bounded time to get it all out.
// Nothing is told after this.
void finish();

} // namespace Log

} // namespace DotrelLcd

#endif // LCDLOG_H
