#include "matrixorbital.h"

#include "uHD44780.h"

#include <QtCore/QTimer>

#include <algorithm>

namespace {

constexpr quint8 kBlank = 0x20;
// In the module's text cursor, the lower half's controller.
constexpr quint8 kLowerHalf = 0x80;
constexpr int kCellWidth = 5;
constexpr int kCellHeight = 8;

// Horizontal bar cells, one row repeated down the cell: codes 0-3 fill 1-4 columns from the
// left, 4 the whole cell, 5-7 fill 1-3 columns from the right for bars that grow leftwards.
constexpr quint8 kHorizontalBarRows[8] = {0x10, 0x18, 0x1C, 0x1E, 0x1F, 0x01, 0x03, 0x07};
constexpr int kFullHorizontal = 4;
// Vertical bar cells: code k lights the bottom k + 1 rows, in these columns.
constexpr quint8 kThickVerticalRow = 0x1F;
constexpr quint8 kThinVerticalRow = 0x0C;

} // namespace

MatrixOrbital::MatrixOrbital(uDotrel::THD44780 *controller, int columns, int rows, QObject *parent)
    : MatrixOrbital(QList<uDotrel::THD44780 *>{controller}, columns, rows, parent)
{
}

MatrixOrbital::MatrixOrbital(const QList<uDotrel::THD44780 *> &controllers, int columns,
                             int rows, QObject *parent)
    : SerialProtocol(parent)
    , m_controllers(controllers.mid(0, 2))
    , m_columns(columns)
    , m_rows(rows)
    , m_cells(columns * rows, char(kBlank))
    , m_backlightTimer(new QTimer(this))
{
    m_backlightTimer->setSingleShot(true);
    connect(m_backlightTimer, &QTimer::timeout, this, [this] { setBacklight(false); });
    for (uDotrel::THD44780 *controller : std::as_const(m_controllers))
        powerOn(controller);
    m_controllerAddress[0] = m_controllerAddress[1] = 0;
}

MatrixOrbital::~MatrixOrbital() = default;

// A screen's worth of characters for the start-up screen; everything else as documented.
int MatrixOrbital::argumentCount(quint8 command, int screenSize)
{
    switch (command) {
    case DefineCharacter:
        return 9;
    case DrawHorizontalBar:
        return 4;
    case SetStartupScreen:
        return screenSize;
    case PlaceLargeDigit:
    case SetSerialNumber:
    case FlowControlOn:
    case DrawVerticalBar:
    case SetPosition:
    case OutputPwm:
    case RememberOutput:
        return 2;
    case SetI2cAddress:
    case SetSpeed:
    case BacklightOn:
    case SetContrast:
    case SetDebounce:
    case OutputOff:
    case OutputOn:
    case SetVfdBrightness:
    case AutoRepeatOn:
    case SaveContrast:
    case Remember:
    case SaveBrightness:
    case SetBrightness:
    case ReadFanSpeed:
        return 1;
    default:
        return 0; // unknown ones too: nothing is known to follow them
    }
}

QByteArray MatrixOrbital::answer(quint8 command, int screenSize)
{
    switch (command) {
    case ReadModuleType:
        return QByteArray(1, char(screenSize == 40 * 4 ? ModuleType404 : ModuleType));
    case ReadVersion:
        return QByteArray(1, char(FirmwareVersion));
    case ReadSerialNumber:
        return QByteArray(reinterpret_cast<const char *>(SerialNumber), 2);
    case PollKeypad:
        return QByteArray(1, '\0'); // the window's own copy: the line's reader has the keys
    default:
        return {};
    }
}

// Text bytes one by one, commands whole with their arguments; a command cut short stays in
// \a partial until the rest arrives.
template<typename OnText, typename OnCommand>
void MatrixOrbital::split(QByteArrayView bytes, QByteArray &partial, int screenSize, OnText text,
                          OnCommand command)
{
    const QByteArray input = partial + bytes.toByteArray();
    qsizetype i = 0;
    while (i < input.size()) {
        const quint8 byte = quint8(input.at(i));
        if (byte != Prefix) {
            text(byte);
            ++i;
            continue;
        }
        if (i + 1 >= input.size())
            break;
        const quint8 code = quint8(input.at(i + 1));
        const int count = argumentCount(code, screenSize);
        if (i + 2 + count > input.size())
            break; // the arguments are still on their way
        command(code, QByteArrayView(input).sliced(i + 2, count));
        i += 2 + count;
    }
    partial = input.mid(i);
}

QByteArray MatrixOrbital::feed(QByteArrayView bytes)
{
    QByteArray replies;
    for (uDotrel::THD44780 *controller : std::as_const(m_controllers))
        controller->BeginUpdate();
    split(
        bytes, m_partial, m_columns * m_rows, [this](quint8 code) { putCharacter(code); },
        [this, &replies](quint8 command, QByteArrayView arguments) {
            execute(command, arguments);
            replies += answer(command, m_columns * m_rows);
        });
    showCursor();
    for (uDotrel::THD44780 *controller : std::as_const(m_controllers))
        controller->EndUpdate();
    return replies;
}

QByteArray MatrixOrbital::answersTo(QByteArrayView bytes, QByteArray &partial, int screenSize)
{
    Line line;
    line.partial = partial;
    const QByteArray replies = answersTo(bytes, line, screenSize, nullptr);
    partial = line.partial;
    return replies;
}

QByteArray MatrixOrbital::answersTo(QByteArrayView bytes, Line &line, int screenSize,
                                    Keypad *keypad)
{
    QByteArray replies;
    split(
        bytes, line.partial, screenSize, [](quint8) {},
        [&](quint8 command, QByteArrayView arguments) {
            keypadCommand(line, keypad, command, arguments);
            if (command == PollKeypad && keypad)
                replies += nextKeyCode(line, keypad); // 0: nothing pressed
            else
                replies += answer(command, screenSize);
        });
    return replies;
}

void MatrixOrbital::keypadCommand(Line &line, Keypad *keypad, quint8 command,
                                  QByteArrayView arguments)
{
    switch (command) {
    case AutoTransmitKeysOn:
    case AutoTransmitKeysOff:
        line.autoTransmit = command == AutoTransmitKeysOn;
        break;
    case AutoRepeatOn:
        line.repeat = arguments.at(0) == 1 ? Line::Repeat::KeyUpDown : Line::Repeat::Resend;
        break;
    case AutoRepeatOff:
        line.repeat = Line::Repeat::Off;
        break;
    case ClearKeyBuffer:
        if (keypad)
            keypad->clear();
        break;
    default:
        return;
    }
    // Resending a held key means nothing to a client that polls.
    if (keypad)
        keypad->setRepeating(line.autoTransmit && line.repeat == Line::Repeat::Resend);
}

char MatrixOrbital::keyCode(const Line &line, Keypad::Event event)
{
    if (event.pressed)
        return char('A' + event.key);
    return line.repeat == Line::Repeat::KeyUpDown ? char('a' + event.key) : '\0';
}

// The oldest event that sends a code; releases that send none are passed over.
char MatrixOrbital::nextKeyCode(const Line &line, Keypad *keypad)
{
    Keypad::Event event;
    while (keypad && keypad->peek(event)) {
        keypad->pop();
        if (const char code = keyCode(line, event))
            return code;
    }
    return '\0';
}

QByteArray MatrixOrbital::keysToSend(Line &line, Keypad *keypad, int max)
{
    QByteArray codes;
    while (line.autoTransmit && codes.size() < max) {
        const char code = nextKeyCode(line, keypad);
        if (!code)
            break;
        codes += code;
    }
    return codes;
}

void MatrixOrbital::execute(quint8 command, QByteArrayView arguments)
{
    const auto argument = [&arguments](int index) { return quint8(arguments.at(index)); };
    switch (command) {
    case Clear:
        instructAll(0x01);
        m_cells.fill(char(kBlank));
        m_address = 0;
        m_controllerAddress[0] = m_controllerAddress[1] = 0;
        break;
    case Home:
        m_address = 0;
        break;
    case SetPosition: {
        const int column = std::clamp(int(argument(0)), 1, m_columns) - 1;
        const int row = std::clamp(int(argument(1)), 1, m_rows) - 1;
        m_address = addressOf(row, column);
        break;
    }
    case CursorLeft: {
        // The counter's own order, backwards: a line's start steps back to the other line's end.
        const quint8 half = m_address & kLowerHalf;
        const quint8 address = m_address & ~kLowerHalf;
        m_address = half | (address == 0x00 ? 0x67 : address == 0x40 ? 0x27 : quint8(address - 1));
        break;
    }
    case CursorRight:
        m_address = advance(m_address);
        break;
    case UnderlineCursorOn:
    case UnderlineCursorOff:
        m_underline = command == UnderlineCursorOn;
        setCursorShape();
        break;
    case BlockCursorOn:
    case BlockCursorOff:
        m_block = command == BlockCursorOn;
        setCursorShape();
        break;
    case WrapOn:
    case WrapOff:
        m_wrap = command == WrapOn;
        break;
    case ScrollOn:
    case ScrollOff:
        m_scroll = command == ScrollOn;
        break;
    case DefineCharacter: {
        quint8 rows[kCellHeight];
        for (int row = 0; row < kCellHeight; ++row)
            rows[row] = argument(1 + row);
        defineCharacter(argument(0), rows);
        break;
    }
    case InitHorizontalBar:
        loadBars(Bars::Horizontal);
        break;
    case InitThinVerticalBar:
        loadBars(Bars::ThinVertical);
        break;
    case InitThickVerticalBar:
        loadBars(Bars::ThickVertical);
        break;
    case DrawHorizontalBar:
        drawHorizontalBar(argument(0), argument(1), argument(2) != 0, argument(3));
        break;
    case DrawVerticalBar:
        drawVerticalBar(argument(0), argument(1));
        break;
    case BacklightOn:
        setBacklight(true);
        // A number of minutes turns it off again after that long; 0 keeps it on.
        if (argument(0) > 0)
            m_backlightTimer->start(argument(0) * m_minuteLength);
        break;
    case BacklightOff:
        setBacklight(false);
        break;
    case SetBrightness:
    case SaveBrightness:
        setLook(m_brightness, argument(0));
        break;
    case SetVfdBrightness:
        setLook(m_brightness, 255 - 64 * std::min<int>(argument(0), 3));
        break;
    case SetContrast:
    case SaveContrast:
        setLook(m_contrast, argument(0));
        break;
    default:
        // Queries (answered apart), outputs, keypad, line and start-up settings, large digits:
        // nothing to show.
        break;
    }
}

// Text follows the module's cursor. With line wrap the cursor goes on at the start of the next
// row, and past the last row either to the top or, scrolling, stays on a fresh last row; without
// it the cursor follows the controller's memory, as the manual says.
void MatrixOrbital::putCharacter(quint8 code)
{
    int row = 0;
    int column = 0;
    const bool visible = cellOf(m_address, row, column);
    moveController(m_address);
    controllerOf(m_address)->WriteData(code);
    controllerAddressOf(m_address) = advance(m_address) & ~kLowerHalf;
    if (visible)
        m_cells[row * m_columns + column] = char(code);

    if (!m_wrap || !visible || column + 1 < m_columns) {
        m_address = advance(m_address);
        return;
    }
    if (row + 1 < m_rows) {
        m_address = addressOf(row + 1, 0);
    } else if (m_scroll) {
        scrollUp();
        m_address = addressOf(m_rows - 1, 0);
    } else {
        m_address = 0;
    }
}

void MatrixOrbital::writeCell(int row, int column, quint8 code)
{
    const quint8 address = addressOf(row, column);
    moveController(address);
    controllerOf(address)->WriteData(code);
    controllerAddressOf(address) = advance(address) & ~kLowerHalf;
    m_cells[row * m_columns + column] = char(code);
}

void MatrixOrbital::moveController(quint8 address)
{
    int &counter = controllerAddressOf(address);
    const quint8 ddram = address & ~kLowerHalf;
    if (counter == ddram)
        return;
    controllerOf(address)->WriteInstruction(quint8(0x80 | ddram));
    counter = ddram;
}

// With two controllers, rows 2 and 3 are the lower one's rows 0 and 1.
quint8 MatrixOrbital::addressOf(int row, int column) const
{
    if (m_controllers.size() > 1 && row >= 2)
        return kLowerHalf | cellAddress(row - 2, column, m_columns);
    return cellAddress(row, column, m_columns);
}

// The next address in the order of the controller the address is in.
quint8 MatrixOrbital::advance(quint8 address)
{
    return (address & kLowerHalf) | nextAddress(address & ~kLowerHalf);
}

uDotrel::THD44780 *MatrixOrbital::controllerOf(quint8 address) const
{
    return m_controllers.value(address & kLowerHalf ? 1 : 0, m_controllers.first());
}

int &MatrixOrbital::controllerAddressOf(quint8 address)
{
    return m_controllerAddress[address & kLowerHalf && m_controllers.size() > 1 ? 1 : 0];
}

void MatrixOrbital::instructAll(quint8 instruction)
{
    for (uDotrel::THD44780 *controller : std::as_const(m_controllers))
        controller->WriteInstruction(instruction);
}

// Only the controller with the text cursor shows a cursor; the other keeps its display on.
void MatrixOrbital::setCursorShape()
{
    const quint8 shape = quint8((m_underline ? 0x02 : 0) | (m_block ? 0x01 : 0));
    m_cursorController = (m_address & kLowerHalf) && m_controllers.size() > 1 ? 1 : 0;
    for (int i = 0; i < m_controllers.size(); ++i)
        m_controllers.at(i)->WriteInstruction(quint8(0x0C | (i == m_cursorController ? shape : 0)));
}

bool MatrixOrbital::cellOf(quint8 address, int &row, int &column) const
{
    const int offset = address & 0x3F;
    if (offset >= 40)
        return false;
    row = (address & 0x40 ? 1 : 0) + 2 * (offset / m_columns) + (address & kLowerHalf ? 2 : 0);
    column = offset % m_columns;
    return row < m_rows;
}

// The firmware loads a custom character into every controller, so it shows on every row.
void MatrixOrbital::defineCharacter(int code, const quint8 *rows)
{
    for (uDotrel::THD44780 *controller : std::as_const(m_controllers)) {
        controller->WriteInstruction(quint8(0x40 | (code & 7) << 3));
        for (int row = 0; row < kCellHeight; ++row)
            controller->WriteData(rows[row] & 0x1F);
    }
    m_controllerAddress[0] = m_controllerAddress[1] = -1;
}

// The module keeps its bar cells in the eight custom characters, which is why the manual warns
// that bars and custom characters cannot be shown together.
void MatrixOrbital::loadBars(Bars bars)
{
    for (int code = 0; code < 8; ++code) {
        quint8 rows[kCellHeight] = {};
        for (int row = 0; row < kCellHeight; ++row) {
            if (bars == Bars::Horizontal)
                rows[row] = kHorizontalBarRows[code];
            else if (row >= kCellHeight - 1 - code)
                rows[row] = bars == Bars::ThickVertical ? kThickVerticalRow : kThinVerticalRow;
        }
        defineCharacter(code, rows);
    }
}

// A bar of \a length dots from \a column (1-based) on \a row, rightwards or leftwards; the cells
// beyond it up to the edge are cleared, so that a shorter bar replaces a longer one.
void MatrixOrbital::drawHorizontalBar(int column, int row, bool leftwards, int length)
{
    const int y = std::clamp(row, 1, m_rows) - 1;
    const int start = std::clamp(column, 1, m_columns) - 1;
    const int cells = leftwards ? start + 1 : m_columns - start;
    for (int i = 0; i < cells; ++i) {
        const int dots = std::clamp(length - i * kCellWidth, 0, kCellWidth);
        quint8 code = kBlank;
        if (dots == kCellWidth)
            code = kFullHorizontal;
        else if (dots > 0 && !leftwards)
            code = quint8(dots - 1);
        else if (dots > 0)
            code = quint8(5 + std::min(dots, 3) - 1); // four dots from the right show as three
        writeCell(y, leftwards ? start - i : start + i, code);
    }
}

// A bar of \a length dots up from the bottom row in \a column (1-based), over the whole column.
void MatrixOrbital::drawVerticalBar(int column, int length)
{
    const int x = std::clamp(column, 1, m_columns) - 1;
    for (int i = 0; i < m_rows; ++i) {
        const int dots = std::clamp(length - i * kCellHeight, 0, kCellHeight);
        writeCell(m_rows - 1 - i, x, dots == 0 ? kBlank : quint8(dots - 1));
    }
}

void MatrixOrbital::scrollUp()
{
    m_cells = m_cells.mid(m_columns) + QByteArray(m_columns, char(kBlank));
    for (int row = 0; row < m_rows; ++row)
        for (int column = 0; column < m_columns; ++column)
            writeCell(row, column, quint8(m_cells.at(row * m_columns + column)));
}

// The controller's cursor is where the next character goes.
void MatrixOrbital::showCursor()
{
    const int holder = (m_address & kLowerHalf) && m_controllers.size() > 1 ? 1 : 0;
    if (holder != m_cursorController && (m_underline || m_block))
        setCursorShape();
    moveController(m_address);
}

void MatrixOrbital::setBacklight(bool on)
{
    m_backlightTimer->stop();
    if (on == m_backlight)
        return;
    m_backlight = on;
    Q_EMIT lookChanged();
}

void MatrixOrbital::setLook(int &field, int value)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT lookChanged();
}
