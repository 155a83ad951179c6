#include "crystalfontz.h"

#include "uHD44780.h"

#include <algorithm>

namespace {

constexpr quint8 kBlank = 0x20;
constexpr int kCellHeight = 8;

} // namespace

Crystalfontz::Crystalfontz(uDotrel::THD44780 *controller, int columns, int rows, QObject *parent)
    : SerialProtocol(parent)
    , m_controller(controller)
    , m_columns(columns)
    , m_rows(rows)
    , m_cells(columns * rows, char(kBlank))
{
    powerOn(m_controller);
    m_controllerAddress = 0;
}

Crystalfontz::~Crystalfontz() = default;

int Crystalfontz::argumentCount(quint8 code)
{
    switch (code) {
    case CustomCharacter:
        return 1 + kCellHeight;
    case HorizontalBar:
        return 6; // index, style, start, end, length, row
    case Marquee:
        return 3; // row, step, speed
    case SetCursor:
    case MarqueeCharacter:
    case LargeNumber:
    case ControllerDirect:
        return 2;
    case Backlight:
    case Contrast:
    case Reboot: // the second of the two that reboot
    case EscapePrefix:
        return 1;
    default:
        return 0;
    }
}

QByteArray Crystalfontz::feed(QByteArrayView bytes)
{
    const QByteArray input = m_partial + bytes.toByteArray();
    m_controller->BeginUpdate();
    qsizetype i = 0;
    while (i < input.size()) {
        const quint8 code = quint8(input.at(i));
        if (code >= 0x20) {
            putCharacter(code);
            ++i;
            continue;
        }
        const int count = argumentCount(code);
        if (i + 1 + count > input.size())
            break; // the arguments are on their way; never more than nine bytes wait
        execute(code, QByteArrayView(input).sliced(i + 1, count));
        i += 1 + count;
    }
    m_partial = input.mid(i);
    showCursor();
    m_controller->EndUpdate();
    return {};
}

void Crystalfontz::execute(quint8 code, QByteArrayView arguments)
{
    const auto argument = [&arguments](int index) { return int(quint8(arguments.at(index))); };
    switch (code) {
    case Home:
        m_row = 0;
        m_column = 0;
        break;
    case HideDisplay:
        m_controller->WriteInstruction(0x08);
        break;
    case RestoreDisplay:
        m_controller->WriteInstruction(m_cursorControl);
        break;
    case HideCursor:
    case UnderlineCursor:
    case BlockCursor:
    case InvertingCursor:
        // The HD44780 blinks what the module inverts.
        m_cursorControl = code == HideCursor ? 0x0C : code == UnderlineCursor ? 0x0E : 0x0D;
        m_controller->WriteInstruction(m_cursorControl);
        break;
    case Backspace:
        if (m_column > 0)
            --m_column;
        writeCell(m_row, m_column, kBlank);
        break;
    case DeleteInPlace:
        writeCell(m_row, std::min(m_column, m_columns - 1), kBlank);
        break;
    case LineFeed:
        lineFeed();
        break;
    case FormFeed:
        clear();
        break;
    case CarriageReturn:
        m_column = 0;
        break;
    case Backlight:
        setLook(m_brightness, std::min(argument(0), 100) * 255 / 100);
        break;
    case Contrast:
        // 0-100, of which the module's own look is about half.
        setLook(m_contrast, std::min(argument(0), 100) * 255 / 100);
        break;
    case SetCursor:
        m_column = std::min(argument(0), m_columns - 1);
        m_row = std::min(argument(1), m_rows - 1);
        break;
    case ScrollOn:
    case ScrollOff:
        m_scroll = code == ScrollOn;
        break;
    case WrapOn:
    case WrapOff:
        m_wrap = code == WrapOn;
        break;
    case CustomCharacter:
        m_controller->WriteInstruction(quint8(0x40 | (argument(0) & 7) << 3));
        for (int row = 0; row < kCellHeight; ++row)
            m_controller->WriteData(quint8(argument(1 + row) & 0x1F));
        m_controllerAddress = -1;
        break;
    case ControllerDirect:
    {
        // 1 writes the data register, anything else the instruction register; the module's
        // cursor is wherever that leaves the controller's. The write starts from the module's
        // cursor, as the controller shows it, however the bytes before it were split.
        showCursor();
        if (argument(0) == 1)
            m_controller->WriteData(quint8(argument(1)));
        else
            m_controller->WriteInstruction(quint8(argument(1)));
        // The host may have selected CGRAM; our next write sets the address afresh.
        m_controllerAddress = -1;
        const int address = m_controller->ReadBusyFlagAndAddress() & 0x7F;
        const int offset = address & 0x3F;
        const int row = (address & 0x40 ? 1 : 0) + 2 * (offset / m_columns);
        if (offset < 40 && row < m_rows) {
            m_row = row;
            m_column = offset % m_columns;
        }
        break;
    }
    default:
        // Bar graphs, marquee, large numbers, boot and information screens, reboot: the
        // screens that draw nothing a client relies on.
        break;
    }
}

// Past the end of a row the cursor wraps to the next one, and past the last row it scrolls the
// screen up or, with scrolling off, goes to the top; without wrap it stays on the last column.
void Crystalfontz::putCharacter(quint8 code)
{
    if (m_column >= m_columns) {
        if (!m_wrap) {
            m_column = m_columns - 1;
        } else {
            m_column = 0;
            lineFeed();
        }
    }
    // The custom characters are at 0x80-0x87 here and at 0-7 in the controller.
    const quint8 stored = code >= FirstCustom && code < FirstCustom + 8 ? quint8(code - FirstCustom)
                                                                        : code;
    writeCell(m_row, m_column, stored);
    ++m_column;
}

void Crystalfontz::writeCell(int row, int column, quint8 code)
{
    const quint8 address = cellAddress(row, column, m_columns);
    if (m_controllerAddress != address)
        m_controller->WriteInstruction(quint8(0x80 | address));
    m_controller->WriteData(code);
    // Where the counter moved to is the controller's to say: the host may have changed its entry
    // mode or line count, and a guess that goes wrong would make a later write land elsewhere
    // depending on whether the cursor was shown in between, that is on how the bytes were split.
    m_controllerAddress = m_controller->ReadBusyFlagAndAddress() & 0x7F;
    m_cells[row * m_columns + column] = char(code);
}

void Crystalfontz::lineFeed()
{
    if (m_row + 1 < m_rows)
        ++m_row;
    else if (m_scroll)
        scrollUp();
    else
        m_row = 0;
}

void Crystalfontz::scrollUp()
{
    const QByteArray cells = m_cells.mid(m_columns) + QByteArray(m_columns, char(kBlank));
    for (int row = 0; row < m_rows; ++row)
        for (int column = 0; column < m_columns; ++column)
            writeCell(row, column, quint8(cells.at(row * m_columns + column)));
}

void Crystalfontz::clear()
{
    m_controller->WriteInstruction(0x01);
    m_cells.fill(char(kBlank));
    m_controllerAddress = 0;
    m_row = 0;
    m_column = 0;
}

void Crystalfontz::showCursor()
{
    const quint8 address = cellAddress(m_row, std::min(m_column, m_columns - 1), m_columns);
    if (m_controllerAddress != address) {
        m_controller->WriteInstruction(quint8(0x80 | address));
        m_controllerAddress = address;
    }
}

void Crystalfontz::setLook(int &field, int value)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT lookChanged();
}
