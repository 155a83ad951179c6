// SPDX-License-Identifier: MIT
#ifndef CRYSTALFONTZPACKET_H
#define CRYSTALFONTZPACKET_H

#include "keypad.h"
#include "protocols/moduleprotocol.h"
#include "protocols/protocolinfo.h"
#include "protocols/textfirmware.h"

namespace DotrelLcd {

using uDotrel::Keypad;

// A Crystalfontz CFA-633 (16 x 2), CFA-631 (20 x 2) or CFA-635 (20 x 4) on its serial line:
// packets of a type byte (two bits of kind, six of command), a length, that many bytes of data
// and a CRC, each answered with a packet of its own. Text, cursor and custom characters become
// the HD44780 instructions and data the module's firmware would send its controller.
class CrystalfontzPacket : public ModuleProtocol
{
    Q_OBJECT

public:
    enum Command : quint8 {
        Ping = 0,
        Version = 1,
        WriteUserFlash = 2,
        ReadUserFlash = 3,
        StoreBootState = 4,
        Reboot = 5,
        Clear = 6,
        LineOne = 7,
        LineTwo = 8,
        SpecialCharacter = 9,
        ReadLcdMemory = 10,
        CursorPosition = 11,
        CursorStyle = 12,
        Contrast = 13,
        Backlight = 14,
        ReadDowDevice = 18,
        ControllerDirect = 22,
        KeyReporting = 23,
        ReadKeypad = 24,
        SendData = 31,
        ReadGpio = 35,
    };
    // The CFA-633's and CFA-635's keys as the reports number them; a release is the press plus
    // KeyReleased.
    enum Key : quint8 { Up = 1, Down = 2, Left = 3, Right = 4, Enter = 5, Exit = 6 };
    static constexpr quint8 KeyReleased = 6;
    // The same keys as bits of the report masks and of a poll's answer.
    enum KeyBit : quint8 {
        UpBit = 0x01,
        EnterBit = 0x02,
        ExitBit = 0x04,
        LeftBit = 0x08,
        RightBit = 0x10,
        DownBit = 0x20,
    };
    static Key keyOf(Keypad::Key key);
    static KeyBit bitOf(Keypad::Key key);
    // Bits of every key in \a keypadKeys, which has bit k set for Keypad::Key k.
    static quint8 bitsOf(quint8 keypadKeys);

    static constexpr quint8 ReplyKind = 0x40;
    static constexpr quint8 ReportKind = 0x80;
    static constexpr quint8 ErrorKind = 0xC0;
    static constexpr quint8 KeyActivity = ReportKind | 0x00;
    static constexpr int KeyReportSize = 5;

    // CRC-16 as Crystalfontz computes it (reflected CCITT polynomial, seed and final XOR
    // 0xFFFF); it goes on the line low byte first.
    static quint16 crc(QByteArrayView bytes);
    // A whole packet of \a type with \a data and its CRC.
    static QByteArray packet(quint8 type, QByteArrayView data);

    // Gathers bytes into packets. Anything that cannot start a packet here (a reply's type, a
    // length beyond the module's most) or whose CRC does not match costs its first byte and the
    // search goes on from the next. A false start that waits for more bytes gives way to a whole
    // packet with a good CRC behind it, so garbage never holds up the packets that follow.
    class Framer
    {
    public:
        explicit Framer(int maxData) : m_maxData(maxData) {}
        template<typename OnPacket>
        void take(QByteArrayView bytes, OnPacket onPacket);

    private:
        // Whether a whole packet with a good CRC starts at \a start.
        bool wholeAt(qsizetype start) const;

        int m_maxData;
        QByteArray m_pending; // never more than one packet's worth
    };

    CrystalfontzPacket(uDotrel::Hd44780Module *module, Keypad *keypad = nullptr,
                       QObject *parent = nullptr);
    ~CrystalfontzPacket() override;
    static ModuleProtocol *create(const ProtocolSetup &setup);

    // Whole key reports for the keypad's events, at most \a max bytes of them, as the host
    // asked for them.
    QByteArray unasked(int max) override;

    // The most data a packet may carry: 18 on the 16-column CFA-633, 22 on the others.
    static int maxData(int columns) { return columns <= 16 ? 18 : 22; }

protected:
    QByteArray parse(QByteArrayView bytes, Effects &effects) override;
    void carryOut(const Effects::Item &item) override;
    void settle() override;

private:
    static bool accepts(quint8 command, QByteArrayView data, int columns, int rows);
    // The line's half.
    QByteArray reply(quint8 command, QByteArrayView data);
    // The module's half.
    void execute(quint8 command, QByteArrayView data);
    void writeText(int row, int column, QByteArrayView text);
    void setLight(int brightness, int contrast);

    int m_columns;
    int m_rows;
    // The line's.
    Framer m_framer;
    QByteArray m_userFlash;
    quint8 m_pressReports = 0x3F; // keys whose press and release the host wants reported
    quint8 m_releaseReports = 0x3F;
    quint8 m_pressed = 0; // since the last poll
    quint8 m_released = 0;
    // The module's.
    TextFirmware m_firmware;
    TextFirmware::Address m_cursor; // where the cursor shows
    int m_brightness = 255;
    int m_contrast = 128;
};

template<typename OnPacket>
void CrystalfontzPacket::Framer::take(QByteArrayView bytes, OnPacket onPacket)
{
    m_pending += bytes.toByteArray();
    qsizetype start = 0;
    while (m_pending.size() - start >= 4) {
        const quint8 type = quint8(m_pending.at(start));
        const int length = quint8(m_pending.at(start + 1));
        if ((type & 0xC0) != 0 || length > m_maxData) {
            ++start;
            continue;
        }
        if (m_pending.size() - start < length + 4) {
            // The rest is on its way, unless this is a false start before a good packet.
            qsizetype next = start + 1;
            while (next + 4 <= m_pending.size() && !wholeAt(next))
                ++next;
            if (next + 4 > m_pending.size())
                break;
            start = next;
            continue;
        }
        if (!wholeAt(start)) {
            ++start;
            continue;
        }
        const QByteArrayView whole = QByteArrayView(m_pending).sliced(start, length + 4);
        onPacket(type, whole.sliced(2, length));
        start += length + 4;
    }
    m_pending.remove(0, start);
}

} // namespace DotrelLcd

#endif // CRYSTALFONTZPACKET_H
