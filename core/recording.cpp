// SPDX-License-Identifier: MIT
#include "recording.h"

#include "uDotrelNames.h"

#include <QtCore/QIODevice>
#include <QtCore/QList>
#include <QtGui/QColor>

namespace uDotrel {
namespace Recording {

namespace {

// headerText() writes this line and readHeader() compares the first line with it byte for byte, so
// a change here makes existing recordings unreadable.
constexpr char Magic[] = "dotrel-recording 1";

QByteArray hexColour(TColor colour)
{
    // The mask drops the alpha byte, and the padding restores leading zeros that number() leaves
    // out: 0x00FF00 becomes "00ff00", not "ff00". The reader insists on six digits.
    return QByteArray::number(TColorToQColor(colour).rgb() & 0xFFFFFF, 16).rightJustified(6, '0');
}

bool allDigits(const QByteArray &text, int maxDigits, int base = 10)
{
    // Checked by hand because toLongLong() would also take a sign or surrounding spaces. The limit
    // on digits keeps the value within 64 bits.
    if (text.isEmpty() || text.size() > maxDigits)
        return false;
    for (char c : text) {
        const bool digit = c >= '0' && c <= '9';
        const bool hex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit && !(base == 16 && hex))
            return false;
    }
    return true;
}

// A whole number of at most \a maxDigits digits from \a lowest to \a highest, or -1.
qint64 number(const QByteArray &text, int maxDigits, qint64 lowest, qint64 highest, int base = 10)
{
    if (!allDigits(text, maxDigits, base))
        return -1;
    const qint64 value = text.toLongLong(nullptr, base);
    // -1 can stand for failure because callers pass a lowest value of 0 or 1.
    return value >= lowest && value <= highest ? value : -1;
}

// Without the backlight the glass still reflects some light, so the panel dims but stays visible.
TColor dimmed(TColor colour, int percent)
{
    const QColor c = TColorToQColor(colour);
    // Whole-number division rounds down: a channel of 255 at 30 percent becomes 76.
    return QColorToTColor(QColor(c.red() * percent / 100, c.green() * percent / 100,
                                 c.blue() * percent / 100));
}

// \a from moved \a part (0-1) of the way to \a to, channel by channel.
TColor blended(TColor from, TColor to, double part)
{
    const QColor a = TColorToQColor(from);
    const QColor b = TColorToQColor(to);
    const auto channel = [part](int x, int y) { return qRound(x + (y - x) * part); };
    return QColorToTColor(QColor(channel(a.red(), b.red()), channel(a.green(), b.green()),
                                 channel(a.blue(), b.blue())));
}

} // namespace

QByteArray headerText(const Header &header)
{
    // The lines must stay in this order, as readHeader() expects them in the same one.
    QByteArray text = QByteArray(Magic) + '\n';
    text += "size " + QByteArray::number(header.columns) + 'x' + QByteArray::number(header.rows)
            + '\n';
    text += "rom " + RomName(header.rom).toLatin1() + '\n';
    text += "colours " + hexColour(header.fore) + ' ' + hexColour(header.back) + ' '
            + hexColour(header.panel) + '\n';
    return text;
}

QByteArray eventLine(const Event &event)
{
    QByteArray line = QByteArray::number(event.time);
    switch (event.type) {
    case Event::Instruction:
    case Event::Data:
        line += event.type == Event::Instruction ? " i " : " d ";
        // Two digits even for small values, since parseEvent() refuses one: data byte 4 for
        // controller 0 at 1500 ms gives "1500 d 0 04".
        line += QByteArray::number(event.controller) + ' '
                + QByteArray::number(event.value & 0xFF, 16).rightJustified(2, '0');
        break;
    case Event::Light:
        line += " light " + QByteArray::number(event.value);
        break;
    case Event::Contrast:
        line += " contrast " + QByteArray::number(event.value);
        break;
    case Event::End:
        line += " end";
        break;
    case Event::Chip:
        line += " controller " + QByteArray::number(event.controller) + ' '
                + NameOf(TNameKind::Controller, event.value).toLatin1();
        break;
    }
    return line + '\n';
}

void glassColours(const Header &lit, int lightPercent, int contrast, TColor *fore, TColor *back,
                  TColor *panel)
{
    *back = dimmed(lit.back, lightPercent);
    *fore = lit.fore;
    // Both branches start from the background already dimmed. At contrast 64 the lit dots lie
    // halfway between it and their own colour; at 128 neither colour is blended; at 255 the unlit
    // dots have moved half of the way to the lit ones, so the two stay distinct.
    if (contrast < 128)
        *fore = blended(*back, lit.fore, contrast / 128.0);
    else
        *back = blended(*back, lit.fore, (contrast - 128) / 127.0 * 0.5);
    *panel = dimmed(lit.panel, lightPercent);
}

// Where the reader is in its file.
class ReaderPrivate
{
public:
    // Not owned: the reader does not delete it, so the device must outlive the reader.
    QIODevice *m_device = nullptr;
    QString m_name;
    // Counts from 1 once a line is read, and includes blank lines and comments, so messages match
    // what an editor shows.
    int m_lineNumber = 0;
    qint64 m_lastTime = 0;
    bool m_ended = false;
    bool m_headerRead = false;
    Header m_header;
    // Once set it stops all reading, as readLine() returns Failed while it is not empty. Only
    // endAtCut() clears it.
    QString m_error;
    QString m_problem; // m_error's message without its place
    QString m_warning;
    bool m_cut = false;

    enum class Line { Read, AtEnd, Failed };
    Line readLine(QByteArray *line);
    bool fail(const QString &message);
    bool atTheEnd();
    void endAtCut(const QString &why);
    bool parseEvent(const QByteArray &line, Event *event);
    bool nextContentLine(QByteArray *line, const char *expected);
};

Reader::Reader(QIODevice *device, const QString &name)
    : d(std::make_unique<ReaderPrivate>())
{
    d->m_device = device;
    d->m_name = name;
}

// The destructor and the moves are defined here, where ReaderPrivate is complete, as unique_ptr
// needs to delete it. A reader that was moved from has no d left and may only be destroyed or
// assigned to.
Reader::~Reader() = default;
Reader::Reader(Reader &&other) noexcept = default;
Reader &Reader::operator=(Reader &&other) noexcept = default;

QString Reader::errorString() const
{
    return d->m_error;
}

QString Reader::warningString() const
{
    return d->m_warning;
}

bool ReaderPrivate::fail(const QString &message)
{
    m_error = QStringLiteral("%1:%2: %3").arg(m_name).arg(m_lineNumber).arg(message);
    m_problem = message;
    return false;
}

// Nothing follows what was read; peeked, so that a pipe is waited for, not taken for ended.
bool ReaderPrivate::atTheEnd()
{
    char next = 0;
    return m_device->peek(&next, 1) <= 0;
}

// A recorder cut off (killed, a full disk) leaves at most its last line unfinished.
void ReaderPrivate::endAtCut(const QString &why)
{
    // The caller has already recorded the fault through fail(). It is withdrawn here, so that
    // next() returns false with an empty errorString(), and m_cut makes later reads report the
    // end.
    m_error.clear();
    m_cut = true;
    m_warning = QStringLiteral("%1:%2: the last line is cut short (%3); the recording ends "
                               "before it")
                    .arg(m_name)
                    .arg(m_lineNumber)
                    .arg(why);
}

// One line, its end taken off; never more than MaxLineLength bytes are held.
ReaderPrivate::Line ReaderPrivate::readLine(QByteArray *line)
{
    if (!m_error.isEmpty())
        return Line::Failed;
    if (m_cut)
        return Line::AtEnd;
    // QIODevice::readLine() keeps one byte for a closing NUL, so this size lets through 80 bytes:
    // 79 of text and the line end.
    char buffer[MaxLineLength + 1];
    const qint64 length = m_device->readLine(buffer, sizeof buffer);
    if (length <= 0) {
        // A negative length can mean an error or just no more data; atEnd() tells them apart.
        if (!m_device->atEnd() && length < 0) {
            fail(QStringLiteral("cannot read: %1").arg(m_device->errorString()));
            return Line::Failed;
        }
        return Line::AtEnd;
    }
    // Counted before the checks below, so their messages name this line.
    ++m_lineNumber;
    // A header cut short is no recording; an event line cut short is its end.
    if (buffer[length - 1] != '\n') {
        // A full buffer without a line end means the line is too long. That stays an error even on
        // the last line, unlike a short line with no end.
        if (length >= MaxLineLength) {
            fail(QStringLiteral("line longer than %1 bytes").arg(MaxLineLength - 1));
            return Line::Failed;
        }
        fail(QStringLiteral("line cut off (no line end)"));
    } else if (QByteArrayView(buffer, length - 1).contains('\0')) {
        fail(QStringLiteral("a NUL byte in the line"));
    } else {
        *line = QByteArray(buffer, int(length - 1));
        return Line::Read;
    }
    // The fault recorded above stands if the header is still being read or if more data follows;
    // only a damaged last event line is turned into a cut.
    if (!m_headerRead || !atTheEnd())
        return Line::Failed;
    endAtCut(m_problem);
    return Line::AtEnd;
}

// The next line that is neither blank nor a comment; a message naming \a expected at the end.
bool ReaderPrivate::nextContentLine(QByteArray *line, const char *expected)
{
    for (;;) {
        const Line got = readLine(line);
        if (got == Line::Failed)
            return false;
        if (got == Line::AtEnd) {
            // The message names the line that should have come next, one past the last line read.
            ++m_lineNumber;
            return fail(QStringLiteral("the file ends before its %1 line")
                            .arg(QLatin1String(expected)));
        }
        if (!line->isEmpty() && !line->startsWith('#'))
            return true;
    }
}

bool Reader::readHeader(Header *header)
{
    QByteArray line;
    const ReaderPrivate::Line got = d->readLine(&line);
    if (got == ReaderPrivate::Line::Failed)
        return false;
    // The first line is taken by readLine() directly, so no comment or blank line may come before
    // it; between the later header lines they are skipped.
    if (got == ReaderPrivate::Line::AtEnd || line != Magic) {
        if (got == ReaderPrivate::Line::AtEnd)
            ++d->m_lineNumber;
        return d->fail(QStringLiteral("not a dotrel recording: the first line must be \"%1\"")
                        .arg(QLatin1String(Magic)));
    }

    Header read;
    if (!d->nextContentLine(&line, "size"))
        return false;
    // "size 20x4" leaves "20x4", which splits into 20 and 4. A wrong prefix gives an empty list
    // and "20x4x1" three parts; both fail the test for two parts, which also guards the at()
    // calls.
    const QList<QByteArray> size = line.startsWith("size ") ? line.mid(5).split('x')
                                                           : QList<QByteArray>();
    const qint64 columns = size.size() == 2 ? number(size.at(0), 3, 1, 255) : -1;
    const qint64 rows = size.size() == 2 ? number(size.at(1), 3, 1, 255) : -1;
    if (columns < 0 || rows < 0)
        return d->fail(QStringLiteral("expected \"size COLUMNSxROWS\", each 1-255"));
    read.columns = int(columns);
    read.rows = int(rows);

    if (!d->nextContentLine(&line, "rom"))
        return false;
    // Spelled exactly as written, so that a recording has one text.
    const std::optional<THD44780Rom> rom =
        line.startsWith("rom ") ? RomOfName(QString::fromLatin1(line.mid(4))) : std::nullopt;
    if (!rom || line.mid(4) != RomName(*rom).toLatin1())
        return d->fail(QStringLiteral("expected \"rom NAME\", NAME one of %1").arg(RomNameChoices()));
    read.rom = *rom;

    if (!d->nextContentLine(&line, "colours"))
        return false;
    const QList<QByteArray> colours = line.split(' ');
    // Starting from -1 sends a wrong number of fields to the same message as a bad colour.
    qint64 rgb[3] = {-1, -1, -1};
    if (colours.size() == 4 && colours.at(0) == "colours")
        for (int i = 0; i < 3; ++i)
            rgb[i] = colours.at(i + 1).size() == 6 ? number(colours.at(i + 1), 6, 0, 0xFFFFFF, 16)
                                                   : -1;
    if (rgb[0] < 0 || rgb[1] < 0 || rgb[2] < 0)
        return d->fail(QStringLiteral("expected \"colours RRGGBB RRGGBB RRGGBB\" (lit dots, unlit "
                                   "dots, panel)"));
    read.fore = QColorToTColor(QColor(QRgb(rgb[0])));
    read.back = QColorToTColor(QColor(QRgb(rgb[1])));
    read.panel = QColorToTColor(QColor(QRgb(rgb[2])));

    *header = read;
    // Kept because parseEvent() checks controller numbers against the module's size. The header is
    // stored and handed out only when all its lines were good; m_headerRead then lets next() run.
    d->m_header = read;
    d->m_headerRead = true;
    return true;
}

bool ReaderPrivate::parseEvent(const QByteArray &line, Event *event)
{
    // Fields are parted by exactly one space: a double space makes an empty field and the line is
    // refused. "1500 d 0 41" gives time 1500, a data byte, controller 0 and value 65.
    const QList<QByteArray> fields = line.split(' ');
    const qint64 time = number(fields.at(0), 12, 0, MaxTime);
    if (time < 0)
        return fail(QStringLiteral("expected a time in milliseconds (up to 12 digits) first"));
    // Equal times are allowed, as several events can fall within one millisecond.
    if (time < m_lastTime)
        return fail(QStringLiteral("time %1 ms goes back before %2 ms").arg(time).arg(m_lastTime));
    Event read;
    read.time = time;
    // value() gives an empty array when the line holds only a time, which then ends up as an
    // unknown event; at() would require the field to exist.
    const QByteArray kind = fields.value(1);
    if (kind == "i" || kind == "d") {
        read.type = kind == "i" ? Event::Instruction : Event::Data;
        if (fields.size() != 4)
            return fail(QStringLiteral("expected \"TIME %1 CONTROLLER HH\"")
                            .arg(QLatin1String(kind)));
        // Tested in two steps for the sake of the message: here against what the format allows,
        // below against what this module has.
        const qint64 controller = number(fields.at(2), 1, 0, MaxController);
        if (controller < 0)
            return fail(QStringLiteral("controller %1 is not 0-%2")
                            .arg(QString::fromLatin1(fields.at(2).left(8)))
                            .arg(MaxController));
        // number() sets only an upper limit on digits, so the length is tested too; "4" is
        // refused, which lets a byte cut in half be noticed.
        const qint64 value = fields.at(3).size() == 2 ? number(fields.at(3), 2, 0, 255, 16) : -1;
        if (value < 0)
            return fail(QStringLiteral("expected a byte as two hex digits"));
        if (controller >= m_header.controllers())
            return fail(QStringLiteral("controller %1: a %2x%3 module has controller 0 alone")
                            .arg(controller)
                            .arg(m_header.columns)
                            .arg(m_header.rows));
        read.controller = int(controller);
        read.value = int(value);
    } else if (kind == "light" || kind == "contrast") {
        read.type = kind == "light" ? Event::Light : Event::Contrast;
        const int highest = read.type == Event::Light ? 100 : 255;
        const qint64 value = fields.size() == 3 ? number(fields.at(2), 3, 0, highest) : -1;
        if (value < 0)
            return fail(QStringLiteral("expected \"TIME %1 N\", N 0-%2")
                            .arg(QLatin1String(kind))
                            .arg(highest));
        read.value = int(value);
    } else if (kind == "controller") {
        read.type = Event::Chip;
        // The upper bound comes from the header, so a module with one controller accepts only 0.
        const qint64 controller =
            fields.size() == 4 ? number(fields.at(2), 1, 0, m_header.controllers() - 1) : -1;
        const std::optional<int> chip =
            fields.size() == 4 ? ValueOfName(TNameKind::Controller, QString::fromLatin1(fields.at(3)))
                               : std::nullopt;
        if (controller < 0 || !chip)
            return fail(QStringLiteral("expected \"TIME controller N CHIP\", N a controller of the "
                                       "module and CHIP one of %1")
                            .arg(NameChoices(TNameKind::Controller)));
        read.controller = int(controller);
        read.value = *chip;
    } else if (kind == "end") {
        if (fields.size() != 2)
            return fail(QStringLiteral("nothing follows \"end\" on its line"));
        read.type = Event::End;
    } else {
        return fail(QStringLiteral("unknown event \"%1\"; expected i, d, light, contrast, controller or end")
                        .arg(QString::fromLatin1(kind.left(16))));
    }
    // Reached only by a line that parsed in full; a refused line leaves both the last time and the
    // caller's event as they were.
    m_lastTime = time;
    *event = read;
    return true;
}

bool Reader::next(Event *event)
{
    // Before a successful readHeader() this returns false without setting an error.
    if (!d->m_headerRead || !d->m_error.isEmpty())
        return false;
    QByteArray line;
    for (;;) {
        const ReaderPrivate::Line got = d->readLine(&line);
        if (got != ReaderPrivate::Line::Read)
            return false;
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Reading goes on after an End event: blank lines and comments may still follow, but any
        // other line is an error, even if it is the last.
        if (d->m_ended)
            return d->fail(QStringLiteral("an event after \"end\""));
        // A line that has its line end but does not parse counts as cut if nothing follows: "1500
        // d 0 4" ends the recording with a warning as the last line and with an error anywhere
        // else.
        if (!d->parseEvent(line, event)) {
            if (d->atTheEnd())
                d->endAtCut(d->m_problem);
            return false;
        }
        d->m_ended = event->type == Event::End;
        return true;
    }
}

} // namespace Recording
} // namespace uDotrel
