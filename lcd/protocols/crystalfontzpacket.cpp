// SPDX-License-Identifier: MIT
#include "protocols/crystalfontzpacket.h"

#include "hd44780module.h"
#include "uHD44780.h"

#include <algorithm>

namespace DotrelLcd {

namespace {

constexpr int kUserFlashSize = 16;
constexpr int kCellHeight = TextFirmware::CellHeight;

QByteArray versionOf(int columns, int rows)
{
    if (columns <= 16)
        return QByteArrayLiteral("CFA633:h1.5,k1.9");
    return rows >= 4 ? QByteArrayLiteral("CFA635:h1.0,k1.0") : QByteArrayLiteral("CFA631:h1.0,k1.0");
}

// Cursor styles 0-4: none, blinking block, underline, blinking block with underline, and the
// CFA-635's inverting block, which the HD44780 can only blink.
constexpr quint8 kCursorControl[5] = {0x0C, 0x0D, 0x0E, 0x0F, 0x0D};

} // namespace

quint16 CrystalfontzPacket::crc(QByteArrayView bytes)
{
    quint16 sum = 0xFFFF;
    for (char byte : bytes) {
        sum ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            sum = (sum & 1) ? quint16((sum >> 1) ^ 0x8408) : quint16(sum >> 1);
    }
    return quint16(~sum);
}

bool CrystalfontzPacket::Framer::wholeAt(qsizetype start) const
{
    const quint8 type = quint8(m_pending.at(start));
    const int length = quint8(m_pending.at(start + 1));
    if ((type & 0xC0) != 0 || length > m_maxData || m_pending.size() - start < length + 4)
        return false;
    const QByteArrayView whole = QByteArrayView(m_pending).sliced(start, length + 4);
    const quint16 sum = crc(whole.first(length + 2));
    return quint8(whole.at(length + 2)) == (sum & 0xFF) && quint8(whole.at(length + 3)) == sum >> 8;
}

QByteArray CrystalfontzPacket::packet(quint8 type, QByteArrayView data)
{
    QByteArray bytes;
    bytes.reserve(data.size() + 4);
    bytes += char(type);
    bytes += char(data.size());
    bytes += data.toByteArray();
    const quint16 sum = crc(bytes);
    bytes += char(sum & 0xFF);
    bytes += char(sum >> 8);
    return bytes;
}

CrystalfontzPacket::Key CrystalfontzPacket::keyOf(Keypad::Key key)
{
    switch (key) {
    case Keypad::Left:
        return Left;
    case Keypad::Right:
        return Right;
    case Keypad::Up:
        return Up;
    case Keypad::Down:
        return Down;
    case Keypad::Enter:
        return Enter;
    case Keypad::Escape:
        break;
    }
    return Exit;
}

CrystalfontzPacket::KeyBit CrystalfontzPacket::bitOf(Keypad::Key key)
{
    static constexpr KeyBit bits[] = {UpBit, DownBit, LeftBit, RightBit, EnterBit, ExitBit};
    return bits[keyOf(key) - 1];
}

quint8 CrystalfontzPacket::bitsOf(quint8 keypadKeys)
{
    quint8 bits = 0;
    for (int key = 0; key < Keypad::KeyCount; ++key)
        if (keypadKeys & (1u << key))
            bits |= bitOf(Keypad::Key(key));
    return bits;
}

CrystalfontzPacket::CrystalfontzPacket(uDotrel::Hd44780Module *module, Keypad *keypad,
                                       QObject *parent)
    : ModuleProtocol(module, keypad, parent)
    , m_columns(module->columns())
    , m_rows(module->rows())
    , m_framer(maxData(m_columns))
    , m_userFlash(kUserFlashSize, '\0')
    , m_firmware(module)
{
    m_firmware.powerOn();
}

CrystalfontzPacket::~CrystalfontzPacket() = default;

ModuleProtocol *CrystalfontzPacket::create(const ProtocolSetup &setup)
{
    return new CrystalfontzPacket(setup.module, setup.keypad, setup.parent);
}

// Each packet is answered at once; those the module carries out go on as commands.
QByteArray CrystalfontzPacket::parse(QByteArrayView bytes, Effects &effects)
{
    QByteArray replies;
    m_framer.take(bytes, [&](quint8 command, QByteArrayView data) {
        replies += reply(command, data);
        if (accepts(command, data, m_columns, m_rows))
            effects.command(command, data);
    });
    return replies;
}

// Every event counts for the next poll; only those the host asked for are reported.
QByteArray CrystalfontzPacket::unasked(int max)
{
    QByteArray reports;
    Keypad::Event event;
    while (keypad() && reports.size() + KeyReportSize <= max && keypad()->peek(event)) {
        keypad()->pop();
        const quint8 bit = bitOf(event.key);
        (event.pressed ? m_pressed : m_released) |= bit;
        if (!((event.pressed ? m_pressReports : m_releaseReports) & bit))
            continue;
        const char code = char(keyOf(event.key) + (event.pressed ? 0 : KeyReleased));
        reports += packet(KeyActivity, QByteArrayView(&code, 1));
    }
    return reports;
}

// Whether the module carries the command out; what it does not, it answers with an error.
bool CrystalfontzPacket::accepts(quint8 command, QByteArrayView data, int columns, int rows)
{
    const auto at = [&data](int index) { return int(quint8(data.at(index))); };
    switch (command) {
    case Ping:
        return data.size() <= 16;
    case Version:
    case ReadUserFlash:
    case StoreBootState:
    case Clear:
    case ReadKeypad:
        return data.isEmpty();
    case WriteUserFlash:
        return data.size() == kUserFlashSize;
    case Reboot:
        // Only the three magic bytes reboot it, so that line noise does not.
        return data == QByteArrayView("\x08\x12\x63");
    case LineOne:
    case LineTwo:
        return columns == 16 && data.size() == 16; // the CFA-633's own
    case SpecialCharacter:
        return data.size() == 1 + kCellHeight && at(0) < 8;
    case CursorPosition:
        return data.size() == 2 && at(0) < columns && at(1) < rows;
    case CursorStyle:
        return data.size() == 1 && at(0) < 5;
    case Contrast:
        return data.size() == 1 || data.size() == 2;
    case Backlight:
        return (data.size() == 1 || data.size() == 2) && at(0) <= 100;
    case ControllerDirect:
        return data.size() == 2 && at(0) <= 1;
    case KeyReporting:
        return data.size() == 2;
    case SendData:
        return data.size() >= 3 && at(0) < columns && at(1) < rows;
    case ReadLcdMemory:
        return false; // the line's thread cannot see the controller's memory
    default:
        // Fans, temperature sensors, the watchdog, the ATX switch, the line's speed and the
        // GPIOs are taken and have nothing to show; what lies beyond is no command.
        return command <= ReadGpio;
    }
}

QByteArray CrystalfontzPacket::reply(quint8 command, QByteArrayView data)
{
    const int columns = m_columns;
    const int rows = m_rows;
    QByteArray &userFlash = m_userFlash;
    if (!accepts(command, data, columns, rows))
        return packet(ErrorKind | command, {});
    QByteArray answer;
    switch (command) {
    case Ping:
        answer = data.toByteArray();
        break;
    case Version:
        answer = versionOf(columns, rows);
        break;
    case WriteUserFlash:
        userFlash = data.toByteArray();
        break;
    case ReadUserFlash:
        answer = userFlash;
        break;
    case ReadDowDevice:
        // No 1-Wire device on any index: its ROM reads as zeros.
        answer = QByteArray(1, data.isEmpty() ? '\0' : data.at(0)) + QByteArray(8, '\0');
        break;
    case ReadKeypad: {
        // Held now, pressed and released since the last poll, as bit masks. A key held now was
        // pressed, even if its event is still on its way.
        const quint8 held = keypad() ? bitsOf(keypad()->downKeys()) : 0;
        answer = QByteArray(1, char(held)) + char(m_pressed | held) + char(m_released);
        m_pressed = 0;
        m_released = 0;
        break;
    }
    case Reboot:
        // The module starts afresh, as at power-on: every key reported, nothing kept for a poll.
        m_pressReports = 0x3F;
        m_releaseReports = 0x3F;
        m_pressed = 0;
        m_released = 0;
        break;
    case KeyReporting:
        m_pressReports = quint8(data.at(0));
        m_releaseReports = quint8(data.at(1));
        break;
    case ReadGpio:
        answer = QByteArray(1, data.isEmpty() ? '\0' : data.at(0)) + QByteArray(3, '\0');
        break;
    default:
        break;
    }
    return packet(ReplyKind | command, answer);
}

void CrystalfontzPacket::carryOut(const Effects::Item &item)
{
    execute(item.code, item.bytes);
}

void CrystalfontzPacket::execute(quint8 command, QByteArrayView data)
{
    const auto at = [&data](int index) { return quint8(data.at(index)); };
    uDotrel::THD44780 *chip = m_firmware.controller(0);
    switch (command) {
    case Reboot:
        m_firmware.powerOn();
        m_cursor = {};
        setLight(255, 128);
        break;
    case Clear:
        m_firmware.clear();
        m_cursor = {};
        break;
    case LineOne:
    case LineTwo:
        writeText(command == LineOne ? 0 : 1, 0, data);
        break;
    case SpecialCharacter: {
        quint8 pattern[kCellHeight];
        for (int row = 0; row < kCellHeight; ++row)
            pattern[row] = at(1 + row);
        m_firmware.defineCharacter(at(0), pattern);
        break;
    }
    case CursorPosition:
        m_cursor = m_firmware.addressOf(at(1), at(0));
        break;
    case CursorStyle:
        chip->WriteInstruction(kCursorControl[at(0)]);
        break;
    case Contrast:
        // The CFA-633 takes 0-50, the others 0-254; 128 is the panel's own look either way.
        setLight(m_brightness, m_columns <= 16 ? std::min(255, at(0) * 128 / 25) : at(0));
        break;
    case Backlight:
        setLight(at(0) * 255 / 100, m_contrast);
        break;
    case ControllerDirect: {
        // The write starts from the module's cursor, as the controller shows it after every
        // batch, however the packets before it were split.
        settle();
        if (at(0) == 0)
            chip->WriteInstruction(at(1));
        else
            chip->WriteData(at(1));
        // The module's cursor is wherever the host left the controller's.
        const int counter = m_firmware.counter(0);
        if (counter >= 0)
            m_cursor = {0, quint8(counter)};
        break;
    }
    case SendData:
        writeText(at(1), at(0), data.sliced(2));
        break;
    default:
        break;
    }
}

// Text stops at the end of its row, as the module's own does.
void CrystalfontzPacket::writeText(int row, int column, QByteArrayView text)
{
    const qsizetype count = std::min<qsizetype>(text.size(), m_columns - column);
    if (count <= 0)
        return;
    m_firmware.moveTo(m_firmware.addressOf(row, column));
    uDotrel::THD44780 *chip = m_firmware.controller(0);
    for (qsizetype i = 0; i < count; ++i)
        chip->WriteData(quint8(text.at(i)));
}

// The controller's cursor stays where the host put the module's.
void CrystalfontzPacket::settle()
{
    m_firmware.moveTo(m_cursor);
}

void CrystalfontzPacket::setLight(int brightness, int contrast)
{
    m_brightness = brightness;
    m_contrast = contrast;
    setLook(TextFirmware::look(m_brightness > 0, m_brightness, m_contrast));
}

} // namespace DotrelLcd
