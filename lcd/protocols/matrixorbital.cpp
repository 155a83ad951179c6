// SPDX-License-Identifier: MIT
#include "protocols/matrixorbital.h"

#include "hd44780module.h"
#include "uHD44780.h"

#include <QtCore/QTimer>

#include <algorithm>

namespace DotrelLcd {

namespace {

constexpr quint8 kBlank = TextFirmware::Blank;
constexpr int kCellWidth = 5;
constexpr int kCellHeight = TextFirmware::CellHeight;

// Horizontal bar cells, one row repeated down the cell: codes 0-3 fill 1-4 columns from the
// left, 4 the whole cell, 5-7 fill 1-3 columns from the right for bars that grow leftwards.
constexpr quint8 kHorizontalBarRows[8] = {0x10, 0x18, 0x1C, 0x1E, 0x1F, 0x01, 0x03, 0x07};
constexpr int kFullHorizontal = 4;
// Vertical bar cells: code k lights the bottom k + 1 rows, in these columns.
constexpr quint8 kThickVerticalRow = 0x1F;
constexpr quint8 kThinVerticalRow = 0x0C;

} // namespace

MatrixOrbital::MatrixOrbital(uDotrel::Hd44780Module *module, uDotrel::Keypad *keypad,
                             QObject *parent)
    : ModuleProtocol(module, keypad, parent)
    , m_screenSize(module->columns() * module->rows())
    , m_firmware(module)
    , m_backlightTimer(new QTimer(this))
{
    m_backlightTimer->setSingleShot(true);
    connect(m_backlightTimer, &QTimer::timeout, this, [this] { setBacklight(false); });
    m_firmware.powerOn();
}

MatrixOrbital::~MatrixOrbital() = default;

ModuleProtocol *MatrixOrbital::create(const ProtocolSetup &setup)
{
    return new MatrixOrbital(setup.module, setup.keypad, setup.parent);
}

// A screen's worth of characters for the start-up screen; everything else as documented.
int MatrixOrbital::argumentCount(quint8 command) const
{
    switch (command) {
    case DefineCharacter:
        return 9;
    case DrawHorizontalBar:
        return 4;
    case SetStartupScreen:
        return m_screenSize;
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

// Text goes on in runs, commands whole with their arguments; a command cut short waits in
// m_partial until the rest arrives.
QByteArray MatrixOrbital::parse(QByteArrayView bytes, Effects &effects)
{
    QByteArray joined;
    QByteArrayView input = bytes;
    if (!m_partial.isEmpty()) {
        joined = m_partial + bytes.toByteArray();
        input = joined;
    }
    QByteArray replies;
    qsizetype i = 0;
    while (i < input.size()) {
        if (quint8(input.at(i)) != Prefix) {
            qsizetype end = i + 1;
            while (end < input.size() && quint8(input.at(end)) != Prefix)
                ++end;
            effects.text(input.sliced(i, end - i));
            i = end;
            continue;
        }
        if (i + 1 >= input.size())
            break;
        const quint8 command = quint8(input.at(i + 1));
        const int count = argumentCount(command);
        if (i + 2 + count > input.size())
            break; // the arguments are still on their way
        const QByteArrayView arguments = input.sliced(i + 2, count);
        keypadCommand(command, arguments);
        replies += answer(command);
        effects.command(command, arguments);
        i += 2 + count;
    }
    m_partial = input.sliced(i).toByteArray();
    return replies;
}

QByteArray MatrixOrbital::answer(quint8 command)
{
    switch (command) {
    case ReadModuleType:
        return QByteArray(1, char(m_screenSize == 40 * 4 ? ModuleType404 : ModuleType));
    case ReadVersion:
        return QByteArray(1, char(FirmwareVersion));
    case ReadSerialNumber:
        return QByteArray(reinterpret_cast<const char *>(SerialNumber), 2);
    case PollKeypad:
        return QByteArray(1, nextKeyCode()); // 0: nothing pressed
    default:
        return {};
    }
}

void MatrixOrbital::keypadCommand(quint8 command, QByteArrayView arguments)
{
    switch (command) {
    case AutoTransmitKeysOn:
    case AutoTransmitKeysOff:
        m_autoTransmit = command == AutoTransmitKeysOn;
        break;
    case AutoRepeatOn:
        m_repeat = arguments.at(0) == 1 ? Repeat::KeyUpDown : Repeat::Resend;
        break;
    case AutoRepeatOff:
        m_repeat = Repeat::Off;
        break;
    case ClearKeyBuffer:
        if (keypad())
            keypad()->clear();
        break;
    default:
        return;
    }
    // Resending a held key means nothing to a client that polls.
    if (keypad())
        keypad()->setRepeating(m_autoTransmit && m_repeat == Repeat::Resend);
}

// The code of a key's press (A-F) or, in key up/down mode, release (a-f); 0 when it sends none.
char MatrixOrbital::keyCode(uDotrel::Keypad::Event event) const
{
    if (event.pressed)
        return char('A' + event.key);
    return m_repeat == Repeat::KeyUpDown ? char('a' + event.key) : '\0';
}

// The oldest event that sends a code; releases that send none are passed over.
char MatrixOrbital::nextKeyCode()
{
    uDotrel::Keypad::Event event;
    while (keypad() && keypad()->peek(event)) {
        keypad()->pop();
        if (const char code = keyCode(event))
            return code;
    }
    return '\0';
}

QByteArray MatrixOrbital::unasked(int max)
{
    QByteArray codes;
    while (m_autoTransmit && codes.size() < max) {
        const char code = nextKeyCode();
        if (!code)
            break;
        codes += code;
    }
    return codes;
}

void MatrixOrbital::carryOut(const Effects::Item &item)
{
    if (item.kind == Effects::Item::Command) {
        execute(item.code, item.bytes);
        return;
    }
    for (char code : item.bytes)
        putCharacter(quint8(code));
}

void MatrixOrbital::execute(quint8 command, QByteArrayView arguments)
{
    const auto argument = [&arguments](int index) { return quint8(arguments.at(index)); };
    const int columns = m_firmware.columns();
    const int rows = m_firmware.rows();
    switch (command) {
    case Clear:
        m_firmware.clear();
        m_cursor = {};
        break;
    case Home:
        m_cursor = {};
        break;
    case SetPosition: {
        const int column = std::clamp(int(argument(0)), 1, columns) - 1;
        const int row = std::clamp(int(argument(1)), 1, rows) - 1;
        m_cursor = m_firmware.addressOf(row, column);
        break;
    }
    case CursorLeft:
    case CursorRight:
        // The cursor steps through the controller's memory in its own order, as its cursor
        // shift does: a line's end goes on at the other line's start.
        m_cursor = m_firmware.step(m_cursor, command == CursorRight);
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
        quint8 pattern[kCellHeight];
        for (int row = 0; row < kCellHeight; ++row)
            pattern[row] = argument(1 + row);
        m_firmware.defineCharacter(argument(0), pattern);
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
        setBrightness(argument(0));
        break;
    case SetVfdBrightness:
        setBrightness(255 - 64 * std::min<int>(argument(0), 3));
        break;
    case SetContrast:
    case SaveContrast:
        setContrast(argument(0));
        break;
    default:
        // Queries (answered on the line), outputs, keypad, line and start-up settings, large
        // digits: nothing to show.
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
    const bool visible = m_firmware.cellOf(m_cursor, row, column);
    if (visible)
        m_firmware.writeCell(row, column, code);
    else
        m_firmware.write(m_cursor, code);
    if (!m_wrap || !visible || column + 1 < m_firmware.columns()) {
        m_cursor.ddram = quint8(m_firmware.counter(m_cursor.controller));
        return;
    }
    if (row + 1 < m_firmware.rows()) {
        m_cursor = m_firmware.addressOf(row + 1, 0);
    } else if (m_scroll) {
        m_firmware.scrollUp();
        m_cursor = m_firmware.addressOf(m_firmware.rows() - 1, 0);
    } else {
        m_cursor = {};
    }
}

// Only the controller with the text cursor shows a cursor; the other keeps its display on.
void MatrixOrbital::setCursorShape()
{
    const quint8 shape = quint8((m_underline ? 0x02 : 0) | (m_block ? 0x01 : 0));
    m_cursorController = m_cursor.controller;
    for (int i = 0; i < m_firmware.controllerCount(); ++i)
        m_firmware.controller(i)->WriteInstruction(
            quint8(0x0C | (i == m_cursorController ? shape : 0)));
}

// The module keeps its bar cells in the eight custom characters, which is why the manual warns
// that bars and custom characters cannot be shown together.
void MatrixOrbital::loadBars(Bars bars)
{
    for (int code = 0; code < 8; ++code) {
        quint8 pattern[kCellHeight] = {};
        for (int row = 0; row < kCellHeight; ++row) {
            if (bars == Bars::Horizontal)
                pattern[row] = kHorizontalBarRows[code];
            else if (row >= kCellHeight - 1 - code)
                pattern[row] = bars == Bars::ThickVertical ? kThickVerticalRow : kThinVerticalRow;
        }
        m_firmware.defineCharacter(code, pattern);
    }
}

// A bar of \a length dots from \a column (1-based) on \a row, rightwards or leftwards; the cells
// beyond it up to the edge are cleared, so that a shorter bar replaces a longer one.
void MatrixOrbital::drawHorizontalBar(int column, int row, bool leftwards, int length)
{
    const int columns = m_firmware.columns();
    const int y = std::clamp(row, 1, m_firmware.rows()) - 1;
    const int start = std::clamp(column, 1, columns) - 1;
    const int cells = leftwards ? start + 1 : columns - start;
    for (int i = 0; i < cells; ++i) {
        const int dots = std::clamp(length - i * kCellWidth, 0, kCellWidth);
        quint8 code = kBlank;
        if (dots == kCellWidth)
            code = kFullHorizontal;
        else if (dots > 0 && !leftwards)
            code = quint8(dots - 1);
        else if (dots > 0)
            code = quint8(5 + std::min(dots, 3) - 1); // four dots from the right show as three
        m_firmware.writeCell(y, leftwards ? start - i : start + i, code);
    }
}

// A bar of \a length dots up from the bottom row in \a column (1-based), over the whole column.
void MatrixOrbital::drawVerticalBar(int column, int length)
{
    const int rows = m_firmware.rows();
    const int x = std::clamp(column, 1, m_firmware.columns()) - 1;
    for (int i = 0; i < rows; ++i) {
        const int dots = std::clamp(length - i * kCellHeight, 0, kCellHeight);
        m_firmware.writeCell(rows - 1 - i, x, dots == 0 ? kBlank : quint8(dots - 1));
    }
}

// The controller's cursor is where the next character goes.
void MatrixOrbital::settle()
{
    if (m_cursor.controller != m_cursorController && (m_underline || m_block))
        setCursorShape();
    m_firmware.moveTo(m_cursor);
}

void MatrixOrbital::setBacklight(bool on)
{
    m_backlightTimer->stop();
    m_backlight = on;
    setLook(TextFirmware::look(m_backlight, m_brightness, m_contrast));
}

void MatrixOrbital::setBrightness(int brightness)
{
    m_brightness = brightness;
    setLook(TextFirmware::look(m_backlight, m_brightness, m_contrast));
}

void MatrixOrbital::setContrast(int contrast)
{
    m_contrast = contrast;
    setLook(TextFirmware::look(m_backlight, m_brightness, m_contrast));
}

} // namespace DotrelLcd
