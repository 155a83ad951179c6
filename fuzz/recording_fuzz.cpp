// SPDX-License-Identifier: MIT
// libFuzzer target: the reader of dotrel-lcd's recordings (core/recording.h), as
// dotrel-render --replay reads them. What it takes must write back to the same lines and read
// the same again; what it refuses, it refuses with a message naming the file and the line.
#include "recording.h"

#include <QtCore/QBuffer>
#include <QtCore/QList>

#include <cstdio>
#include <cstdlib>

using namespace uDotrel;

namespace {

// Unlike assert(), this still stops the run in a build with NDEBUG; libFuzzer takes the abort as a
// crash and keeps the input.
void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "recording_fuzz: %s\n", what);
        std::abort();
    }
}

struct Read
{
    bool headerRead = false;
    Recording::Header header;
    QList<Recording::Event> events;
    QString error;
    QString warning;
};

// The events are those read before next() first gave false. The error is fetched after the loop,
// so it covers a refused header as well as a stop among the events.
Read readAll(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The name given here is what the checks on messages look for, as the prefix "rec:".
    Recording::Reader reader(&buffer, QStringLiteral("rec"));
    Read read;
    read.headerRead = reader.readHeader(&read.header);
    Recording::Event event;
    while (read.headerRead && reader.next(&event))
        read.events << event;
    read.error = reader.errorString();
    read.warning = reader.warningString();
    return read;
}

bool same(const Recording::Event &a, const Recording::Event &b)
{
    return a.time == b.time && a.type == b.type && a.controller == b.controller
           && a.value == b.value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Read read = readAll(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    check(read.error.isEmpty() || read.error.startsWith(QStringLiteral("rec:")),
          "a message that does not name the file and line");
    check(read.warning.isEmpty() || read.warning.startsWith(QStringLiteral("rec:")),
          "a warning that does not name the file and line");
    // A refused header ends the run only after its messages have been checked.
    if (!read.headerRead)
        return 0;
    // Starting from 0 also rules out a negative first time. Equal times pass: 0, 5, 5 is in order,
    // 5, 4 aborts.
    qint64 last = 0;
    for (qsizetype i = 0; i < read.events.size(); ++i) {
        const Recording::Event &event = read.events.at(i);
        check(event.time >= last && event.time <= Recording::MaxTime, "time out of order");
        // An End may only be the last event, but a recording without one passes too.
        check(event.type != Recording::Event::End || i == read.events.size() - 1,
              "an event after the end");
        last = event.time;
    }

    // This is done even if reading stopped at an error: with three events before a bad line, those
    // three are written and must read back as three, now without an error.
    QByteArray written = Recording::headerText(read.header);
    for (const Recording::Event &event : read.events) {
        const QByteArray line = Recording::eventLine(event);
        check(line.size() < Recording::MaxLineLength, "a line longer than the reader takes");
        written += line;
    }
    const Read again = readAll(written);
    check(again.headerRead && again.error.isEmpty(), "what was read does not read back");
    // The counts are compared first because the loop below indexes both lists with the same i.
    check(again.events.size() == read.events.size(), "a different number of events");
    for (qsizetype i = 0; i < read.events.size(); ++i)
        check(same(again.events.at(i), read.events.at(i)), "an event read back differently");
    check(again.header.columns == read.header.columns && again.header.rows == read.header.rows
              && again.header.rom == read.header.rom && again.header.fore == read.header.fore
              && again.header.back == read.header.back && again.header.panel == read.header.panel,
          "the header read back differently");
    return 0;
}
