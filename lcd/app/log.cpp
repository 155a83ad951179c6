// SPDX-License-Identifier: MIT
#include "app/log.h"

#include "app/streamwriter.h"

#include <QtCore/QElapsedTimer>

#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace DotrelLcd {

qint64 LogThrottle::take(const QByteArray &kind, qint64 nowMs, const QString &text)
{
    const QByteArray key = m_budgets.contains(kind) || m_budgets.size() < MaxKinds ? kind
                                                                                  : QByteArray();
    Budget &budget = m_budgets[key];
    if (budget.told >= Burst && nowMs - budget.lastTold < IntervalMs) {
        ++budget.leftOut.count;
        budget.leftOut.last = text;
        return -1;
    }
    ++budget.told;
    budget.lastTold = nowMs;
    const qint64 before = budget.leftOut.count;
    budget.leftOut = LeftOut();
    return before;
}

QList<LogThrottle::LeftOut> LogThrottle::takeLeftOut()
{
    QList<LeftOut> all;
    for (Budget &budget : m_budgets) {
        if (budget.leftOut.count > 0)
            all.append(budget.leftOut);
        budget.leftOut = LeftOut();
    }
    return all;
}

namespace Log {

namespace {

// Some hundreds of lines; a reader that takes none of them gets the rest counted.
constexpr qsizetype Capacity = 64 * 1024;
// With the recording's wait, well inside the second a module has to end in.
constexpr std::chrono::milliseconds FinishWait(300);

// One line of the log: control characters from a peer's input are shown, not sent to a
// terminal, and the line is one line.
const char *program = "dotrel-lcd";

QByteArray lineOf(const QString &text)
{
    QByteArray line = QByteArray(program) + ": " + text.toLocal8Bit();
    for (char &c : line)
        if ((uchar(c) < 0x20 && c != '\t') || c == 0x7f)
            c = '?';
    return line + '\n';
}

struct Logger
{
    std::mutex mutex;
    LogThrottle throttle;
    QElapsedTimer clock;
    std::unique_ptr<StreamWriter> writer;
    qint64 lost = 0; // lines that did not fit while standard error was not read
    bool finished = false;

    Logger()
    {
        clock.start();
        // A descriptor of our own, so that whoever closes or reopens 2 does not pull it away
        // from under the thread; the file description stays the one we were given.
        const int fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (fd >= 0)
            writer = std::make_unique<StreamWriter>(fd, Capacity);
    }

    void put(const QByteArray &line)
    {
        if (!writer)
            return;
        if (lost > 0) {
            const QByteArray note = lineOf(
                QStringLiteral("%1 lines of this log were left out: standard error was not read")
                    .arg(lost));
            if (!writer->write(note)) {
                ++lost;
                return;
            }
            lost = 0;
        }
        if (!writer->write(line))
            ++lost;
    }
};

// Never destroyed: a thread may still have something to say while the program ends.
Logger &logger()
{
    static Logger *const instance = new Logger;
    return *instance;
}

void qtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString prefix = QString::fromLatin1(program) + QStringLiteral(": ");
    const QString text = message.startsWith(prefix) ? message.mid(prefix.size()) : message;
    if (type == QtFatalMsg) {
        // Qt ends the program next: straight out, as best it can.
        const QByteArray line = lineOf(text);
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.constData(),
                                                      size_t(line.size()));
        return;
    }
    say(context.category ? context.category : "qt", text);
}

} // namespace

void setProgram(const char *name)
{
    program = name;
}

void say(const char *kind, const QString &text)
{
    Logger &log = logger();
    std::lock_guard lock(log.mutex);
    if (log.finished)
        return;
    const qint64 before = log.throttle.take(QByteArray(kind), log.clock.elapsed(), text);
    if (before < 0)
        return;
    log.put(lineOf(before == 0 ? text
                               : QStringLiteral("%1 (%2 more like it left out before this)")
                                     .arg(text, QString::number(before))));
}

void installQtHandler()
{
    qInstallMessageHandler(qtMessage);
}

void finish()
{
    Logger &log = logger();
    std::lock_guard lock(log.mutex);
    if (log.finished)
        return;
    for (const LogThrottle::LeftOut &leftOut : log.throttle.takeLeftOut())
        log.put(lineOf(QStringLiteral("%1 more like this left out, the last: %2")
                           .arg(QString::number(leftOut.count), leftOut.last)));
    log.finished = true;
    if (log.writer)
        log.writer->finish(FinishWait);
}

} // namespace Log

} // namespace DotrelLcd
