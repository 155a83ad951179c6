// SPDX-License-Identifier: MIT
#ifndef CRYSTALFONTZ_H
#define CRYSTALFONTZ_H

#include "protocols/moduleprotocol.h"
#include "protocols/protocolinfo.h"
#include "protocols/textfirmware.h"

namespace DotrelLcd {

// A Crystalfontz CFA-632 (16 x 2) or CFA-634 (20 x 4) on its serial line: text at the cursor,
// control codes below 0x20, some with arguments after them. The custom characters show as codes
// 0x80-0x87. Nothing is ever answered.
class Crystalfontz : public ModuleProtocol
{
    Q_OBJECT

public:
    enum Code : quint8 {
        Home = 0x01,
        HideDisplay = 0x02,
        RestoreDisplay = 0x03,
        HideCursor = 0x04,
        UnderlineCursor = 0x05,
        BlockCursor = 0x06,
        InvertingCursor = 0x07,
        Backspace = 0x08,
        BootScreen = 0x09,
        LineFeed = 0x0A,
        DeleteInPlace = 0x0B,
        FormFeed = 0x0C,
        CarriageReturn = 0x0D,
        Backlight = 0x0E,
        Contrast = 0x0F,
        SetCursor = 0x11,
        HorizontalBar = 0x12,
        ScrollOn = 0x13,
        ScrollOff = 0x14,
        MarqueeCharacter = 0x15,
        Marquee = 0x16,
        WrapOn = 0x17,
        WrapOff = 0x18,
        CustomCharacter = 0x19,
        Reboot = 0x1A,
        EscapePrefix = 0x1B,
        LargeNumber = 0x1C,
        ControllerDirect = 0x1E,
        InformationScreen = 0x1F,
    };
    static constexpr quint8 FirstCustom = 0x80;

    explicit Crystalfontz(uDotrel::Hd44780Module *module, QObject *parent = nullptr);
    ~Crystalfontz() override;
    static ModuleProtocol *create(const ProtocolSetup &setup);

    // How many bytes follow a code as its arguments.
    static int argumentCount(quint8 code);

protected:
    QByteArray parse(QByteArrayView bytes, Effects &effects) override;
    void carryOut(const Effects::Item &item) override;
    void settle() override;

private:
    void execute(quint8 code, QByteArrayView arguments);
    void putCharacter(quint8 code);
    void lineFeed();
    void setLight(int brightness, int contrast);

    QByteArray m_partial; // the line's: a code whose arguments are on their way
    TextFirmware m_firmware;
    int m_row = 0;
    int m_column = 0;
    quint8 m_cursorControl = 0x0C;
    bool m_wrap = true;
    bool m_scroll = true;
    int m_brightness = 255;
    int m_contrast = 128;
};

} // namespace DotrelLcd

#endif // CRYSTALFONTZ_H
