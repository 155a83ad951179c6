// SPDX-License-Identifier: MIT
#include "dotrelaccessible.h"
#include "dotrelaccessiblehooks.h"

#include "dotmatrixmodel.h"
#include "dotmatrixrenderer.h"
#include "uDotrel.h"

#include <algorithm>

namespace uDotrel {

// Presents the display to assistive technology as read-only text and tells it about changes. Text,
// caret and position queries each take a fresh reading of the cells, so an offset is only
// meaningful for the content it was read from. Between calls the object keeps just the text and
// caret last announced, starting with what the constructor reads. A change reported by the widget
// queues one call to announceChanges, which compares a new reading with that baseline and sends at
// most one event. Qt creates the object through the factory at the end, which has to be installed
// before the display is first queried.
DotrelAccessible::DotrelAccessible(TDotrel *display)
    : QAccessibleWidget(display, QAccessible::StaticText)
{
    // Changes are told relative to what assistive technology could read when it first asked.
    const Reading now = read();
    m_announcedText = now.text;
    m_announcedCaret = now.caret;
}

TDotrel *DotrelAccessible::display() const
{
    // The cast holds because the constructor accepts nothing but a TDotrel.
    return static_cast<TDotrel *>(widget());
}

void *DotrelAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The caller casts the void pointer back to QAccessibleTextInterface, which is a second base
    // at its own address within the object. The static_cast adjusts the pointer; returning plain
    // this would hand out the wrong address.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

// Builds the text and, in the same pass, the offset at which each cell starts. If a grid of 4
// columns and 2 rows decodes to "AB  " and "C   ", the text is "AB\nC" and the offsets are
// {0,1,2,2,2} and {3,4,4,4,4}.
DotrelAccessible::Reading DotrelAccessible::read() const
{
    const TDotrel *d = display();
    const TCharacterMap &map = d->CharacterMap();
    const int columns = d->LCDColumns();
    const int rows = d->LCDRows();
    Reading reading;
    reading.cellOffsets.resize(std::size_t(rows));
    for (int y = 0; y < rows; ++y) {
        if (y > 0)
            reading.text.append(u'\n');
        const int rowStart = int(reading.text.size());
        std::vector<int> &offsets = reading.cellOffsets[std::size_t(y)];
        offsets.reserve(std::size_t(columns) + 1);
        for (int x = 0; x < columns; ++x) {
            // Taken before the cell is decoded, so offsets stay right when a code decodes to more
            // than one UTF-16 unit.
            offsets.push_back(int(reading.text.size()));
            const char code = char(d->CharAt(quint8(x), quint8(y)));
            reading.text.append(map.Decode(QByteArrayView(&code, 1)));
        }
        qsizetype rowEnd = reading.text.size();
        // The rowStart bound keeps the index from dropping below zero when the first row is all
        // blank. A blank row ends up empty but keeps its line break, so line numbers still match
        // rows.
        while (rowEnd > rowStart && reading.text.at(rowEnd - 1) == u' ')
            --rowEnd;
        reading.text.truncate(rowEnd);
        offsets.push_back(int(rowEnd));
        for (int &offset : offsets)
            offset = std::min(offset, int(rowEnd));
    }
    // AT-SPI reads a caret offset of -1 as "no caret".
    if (d->ShowCursor())
        reading.caret = reading.cellOffsets[d->CursorPos()->Y()][d->CursorPos()->X()];
    return reading;
}

void DotrelAccessible::scheduleAnnouncement()
{
    // A driver that writes a screen cell by cell would otherwise flood the reader with one
    // announcement per cell.
    if (m_scheduled)
        return;
    m_scheduled = true;
    TDotrel *d = display();
    // The display is the context object, so the call is dropped if the display is deleted first.
    // The lambda looks the interface up again instead of capturing this, because Qt may have
    // deleted the interface by then.
    QMetaObject::invokeMethod(
        d,
        [d] {
            if (auto *accessible = dynamic_cast<DotrelAccessible *>(QAccessible::queryAccessibleInterface(d)))
                accessible->announceChanges();
        },
        Qt::QueuedConnection);
}

void DotrelAccessible::announceChanges()
{
    // Cleared before anything is sent, so a change made while the event is handled can schedule
    // another announcement.
    m_scheduled = false;
    const Reading now = read();
    if (now.text != m_announcedText) {
        // One replacement, from the first character that differs to the last.
        const QString &before = m_announcedText;
        // From "12:30" to "12:45" the common head is 3 and the common tail 0, so "30" is replaced
        // by "45" at offset 3.
        const qsizetype shorter = std::min(before.size(), now.text.size());
        qsizetype head = 0;
        while (head < shorter && before.at(head) == now.text.at(head))
            ++head;
        qsizetype tail = 0;
        // The limit stops head and tail from sharing characters. From "AA" to "AAA" the head takes
        // both, the tail must stay 0, and one "A" is inserted at offset 2.
        while (tail < shorter - head
               && before.at(before.size() - 1 - tail) == now.text.at(now.text.size() - 1 - tail))
            ++tail;
        // Built before the baseline is overwritten, since before is a reference to
        // m_announcedText.
        QAccessibleTextUpdateEvent event(display(), int(head),
                                         before.mid(head, before.size() - head - tail),
                                         now.text.mid(head, now.text.size() - head - tail));
        event.setCursorPosition(now.caret);
        // The baseline is updated before the event goes out, so a nested announcement compares
        // with the new text. The event carries the caret too, which is why no separate caret event
        // follows.
        m_announcedText = now.text;
        m_announcedCaret = now.caret;
        QAccessible::updateAccessibility(&event);
    } else if (now.caret != m_announcedCaret) {
        m_announcedCaret = now.caret;
        QAccessibleTextCursorEvent event(display(), now.caret);
        QAccessible::updateAccessibility(&event);
    }
}

// ---------------------------------------------------------------------------------------------
// QAccessibleTextInterface

void DotrelAccessible::selection(int, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
}

int DotrelAccessible::selectionCount() const
{
    return 0;
}

void DotrelAccessible::addSelection(int, int) {}
void DotrelAccessible::removeSelection(int) {}
void DotrelAccessible::setSelection(int, int, int) {}

int DotrelAccessible::cursorPosition() const
{
    return read().caret;
}

// The cursor belongs to the program that drives the display, not to the reader.
void DotrelAccessible::setCursorPosition(int) {}

// Offsets are clamped to the text, so text(-3, 2) on "AB\nC" gives "AB"; an empty or reversed
// range gives an empty string.
QString DotrelAccessible::text(int startOffset, int endOffset) const
{
    const QString all = read().text;
    startOffset = std::max(startOffset, 0);
    endOffset = std::min(endOffset, int(all.size()));
    if (endOffset <= startOffset)
        return QString();
    return all.mid(startOffset, endOffset - startOffset);
}

int DotrelAccessible::characterCount() const
{
    return int(read().text.size());
}

QRect DotrelAccessible::characterRect(int offset) const
{
    const Reading reading = read();
    // An offset equal to the text length is accepted: a caret after the last character sits there.
    if (offset < 0 || offset > reading.text.size() || reading.cellOffsets.empty())
        return QRect();
    // The row whose text, with its line break, holds the offset.
    std::size_t y = 0;
    // The last entry of a row is the offset of its line break. In "AB\nC", offset 2 therefore
    // stays in row 0 and offset 3 moves on to row 1.
    while (y + 1 < reading.cellOffsets.size() && offset > reading.cellOffsets[y].back())
        ++y;
    // The first cell at the offset, or the cell a character of several units starts in.
    const std::vector<int> &offsets = reading.cellOffsets[y];
    // Leaves out the final entry, which marks the row's end and is no cell.
    const auto cells = offsets.cend() - 1;
    auto cell = std::lower_bound(offsets.cbegin(), cells, offset);
    // Steps back in two cases. After a full row {0,1,2,3,4}, offset 4 finds no cell and takes the
    // last one; in {0,2,3,4,5}, offset 1 lies inside the first cell's two units and belongs to
    // that cell.
    if (cell == cells || (*cell > offset && cell != offsets.cbegin()))
        cell = std::max(offsets.cbegin(), cell - 1);
    const CellLayout layout = display()->Model()->state().layout();
    const QPoint origin = layout.cellOrigin(cell - offsets.cbegin(), qint64(y));
    return QRect(display()->mapToGlobal(origin), layout.glyph);
}

int DotrelAccessible::offsetAtPoint(const QPoint &point) const
{
    const CellLayout layout = display()->Model()->state().layout();
    const QPoint local = display()->mapFromGlobal(point);
    // Rules out division by zero, and points left of or above the cells, which integer division
    // would round towards zero into the first column or row.
    if (layout.stepX <= 0 || layout.stepY <= 0 || local.x() < layout.left || local.y() < layout.top)
        return -1;
    const qint64 x = (local.x() - layout.left) / layout.stepX;
    const qint64 y = (local.y() - layout.top) / layout.stepY;
    if (x >= layout.columns || y >= layout.rows)
        return -1;
    // A point on a blank that was trimmed from the row's end gives the offset of that end.
    return read().cellOffsets[std::size_t(y)][std::size_t(x)];
}

void DotrelAccessible::scrollToSubstring(int, int) {}

QString DotrelAccessible::attributes(int, int *startOffset, int *endOffset) const
{
    // One run without attributes: every cell is drawn alike.
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
}

// ---------------------------------------------------------------------------------------------

namespace {

QAccessibleInterface *createAccessible(const QString &className, QObject *object)
{
    // Qt asks with the object's class name and then with those of its base classes, so a subclass
    // of TDotrel arrives here too. Returning null lets Qt go on searching.
    if (className != QLatin1String("uDotrel::TDotrel"))
        return nullptr;
    auto *display = qobject_cast<TDotrel *>(object);
    return display ? new DotrelAccessible(display) : nullptr;
}

// Removes the factory with the library, so that a Designer that unloads its plugins keeps no
// pointer into it.
struct FactoryRegistration
{
    FactoryRegistration() { QAccessible::installFactory(&createAccessible); }
    ~FactoryRegistration() { QAccessible::removeFactory(&createAccessible); }
};

} // namespace

void InstallAccessibleFactory()
{
    // A local static is constructed on the first call only, however many displays are created, and
    // destroyed when the program ends or the library is unloaded.
    static const FactoryRegistration registration;
}

void AnnounceAccessibleChanges(TDotrel *display)
{
    // Checked first because the query below would create an accessible object, and with it a full
    // reading, for nobody.
    if (!QAccessible::isActive())
        return;
    // The cast covers an interface supplied by some other factory. If the query itself creates the
    // object, its baseline is already the current content, so there is nothing to announce for
    // this change.
    if (auto *accessible = dynamic_cast<DotrelAccessible *>(QAccessible::queryAccessibleInterface(display)))
        accessible->scheduleAnnouncement();
}

} // namespace uDotrel
