// SPDX-License-Identifier: MIT
#include "protocols/crystalfontz.h"

#include "uHD44780.h"

#include <algorithm>

namespace DotrelLcd {

namespace {

constexpr quint8 kBlank = TextFirmware::Blank;
constexpr int kCellHeight = TextFirmware::CellHeight;

} // namespace

Crystalfontz::Crystalfontz(uDotrel::Hd44780Module *module, QObject *parent)
    : ModuleProtocol(module, nullptr, parent)
    , m_firmware(module)
{
    m_firmware.powerOn();
}

Crystalfontz::~Crystalfontz() = default;

ModuleProtocol *Crystalfontz::create(const ProtocolSetup &setup)
{
    return new Crystalfontz(setup.module, setup.parent);
}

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

QByteArray Crystalfontz::parse(QByteArrayView bytes, Effects &effects)
{
    QByteArray joined;
    QByteArrayView input = bytes;
    if (!m_partial.isEmpty()) {
        joined = m_partial + bytes.toByteArray();
        input = joined;
    }
    qsizetype i = 0;
    while (i < input.size()) {
        const quint8 code = quint8(input.at(i));
        if (code >= 0x20) {
            qsizetype end = i + 1;
            while (end < input.size() && quint8(input.at(end)) >= 0x20)
                ++end;
            effects.text(input.sliced(i, end - i));
            i = end;
            continue;
        }
        const int count = argumentCount(code);
        if (i + 1 + count > input.size())
            break; // the arguments are on their way; never more than nine bytes wait
        effects.command(code, input.sliced(i + 1, count));
        i += 1 + count;
    }
    m_partial = input.sliced(i).toByteArray();
    return {};
}

void Crystalfontz::carryOut(const Effects::Item &item)
{
    if (item.kind == Effects::Item::Command) {
        execute(item.code, item.bytes);
        return;
    }
    for (char code : item.bytes)
        putCharacter(quint8(code));
}

void Crystalfontz::execute(quint8 code, QByteArrayView arguments)
{
    const auto argument = [&arguments](int index) { return int(quint8(arguments.at(index))); };
    uDotrel::THD44780 *chip = m_firmware.controller(0);
    const int columns = m_firmware.columns();
    const int rows = m_firmware.rows();
    switch (code) {
    case Home:
        m_row = 0;
        m_column = 0;
        break;
    case HideDisplay:
        chip->WriteInstruction(0x08);
        break;
    case RestoreDisplay:
        chip->WriteInstruction(m_cursorControl);
        break;
    case HideCursor:
    case UnderlineCursor:
    case BlockCursor:
    case InvertingCursor:
        // The HD44780 blinks what the module inverts.
        m_cursorControl = code == HideCursor ? 0x0C : code == UnderlineCursor ? 0x0E : 0x0D;
        chip->WriteInstruction(m_cursorControl);
        break;
    case Backspace:
        if (m_column > 0)
            --m_column;
        m_firmware.writeCell(m_row, m_column, kBlank);
        break;
    case DeleteInPlace:
        m_firmware.writeCell(m_row, std::min(m_column, columns - 1), kBlank);
        break;
    case LineFeed:
        lineFeed();
        break;
    case FormFeed:
        m_firmware.clear();
        m_row = 0;
        m_column = 0;
        break;
    case CarriageReturn:
        m_column = 0;
        break;
    case Backlight:
        setLight(std::min(argument(0), 100) * 255 / 100, m_contrast);
        break;
    case Contrast:
        // 0-100, of which the module's own look is about half.
        setLight(m_brightness, std::min(argument(0), 100) * 255 / 100);
        break;
    case SetCursor:
        m_column = std::min(argument(0), columns - 1);
        m_row = std::min(argument(1), rows - 1);
        break;
    case ScrollOn:
    case ScrollOff:
        m_scroll = code == ScrollOn;
        break;
    case WrapOn:
    case WrapOff:
        m_wrap = code == WrapOn;
        break;
    case CustomCharacter: {
        quint8 pattern[kCellHeight];
        for (int row = 0; row < kCellHeight; ++row)
            pattern[row] = quint8(argument(1 + row));
        m_firmware.defineCharacter(argument(0), pattern);
        break;
    }
    case ControllerDirect: {
        // 1 writes the data register, anything else the instruction register; the module's
        // cursor is wherever that leaves the controller's. The write starts from the module's
        // cursor, as the controller shows it, however the bytes before it were split.
        settle();
        if (argument(0) == 1)
            chip->WriteData(quint8(argument(1)));
        else
            chip->WriteInstruction(quint8(argument(1)));
        int row = 0;
        int column = 0;
        const int counter = m_firmware.counter(0);
        if (counter >= 0 && m_firmware.cellOf({0, quint8(counter)}, row, column)) {
            m_row = row;
            m_column = column;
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
    if (m_column >= m_firmware.columns()) {
        if (!m_wrap) {
            m_column = m_firmware.columns() - 1;
        } else {
            m_column = 0;
            lineFeed();
        }
    }
    // The custom characters are at 0x80-0x87 here and at 0-7 in the controller.
    const quint8 stored = code >= FirstCustom && code < FirstCustom + 8 ? quint8(code - FirstCustom)
                                                                        : code;
    m_firmware.writeCell(m_row, m_column, stored);
    ++m_column;
}

void Crystalfontz::lineFeed()
{
    if (m_row + 1 < m_firmware.rows())
        ++m_row;
    else if (m_scroll)
        m_firmware.scrollUp();
    else
        m_row = 0;
}

// The controller's cursor shows where the next character goes.
void Crystalfontz::settle()
{
    m_firmware.moveTo(m_firmware.addressOf(m_row, std::min(m_column, m_firmware.columns() - 1)));
}

void Crystalfontz::setLight(int brightness, int contrast)
{
    m_brightness = brightness;
    m_contrast = contrast;
    setLook(TextFirmware::look(m_brightness > 0, m_brightness, m_contrast));
}

} // namespace DotrelLcd
