// SPDX-License-Identifier: MIT
#ifndef MATRIXORBITAL_H
#define MATRIXORBITAL_H

#include "keypad.h"
#include "protocols/moduleprotocol.h"
#include "protocols/protocolinfo.h"
#include "protocols/textfirmware.h"

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

namespace DotrelLcd {

// A Matrix Orbital LK204-25 on its serial line (or another of its sizes, such as the LK404-55):
// text at the cursor, commands after a 0xFE prefix. The module's own text cursor, line wrap and
// scrolling, custom characters and bar graphs become the HD44780 instructions and data the
// module's firmware would send its controller; a 40 x 4 has two, one for each half of its rows,
// which the firmware drives as one screen.
class MatrixOrbital : public ModuleProtocol
{
    Q_OBJECT

public:
    enum Command : quint8 {
        PlaceLargeDigit = '#',
        PollKeypad = '&',
        SetI2cAddress = '3',
        SetSerialNumber = '4',
        ReadSerialNumber = '5',
        ReadVersion = '6',
        ReadModuleType = '7',
        SetSpeed = '9',
        FlowControlOn = ':',
        FlowControlOff = ';',
        DrawVerticalBar = '=',
        SetStartupScreen = '@',
        AutoTransmitKeysOn = 'A',
        BacklightOn = 'B',
        WrapOn = 'C',
        WrapOff = 'D',
        ClearKeyBuffer = 'E',
        BacklightOff = 'F',
        SetPosition = 'G',
        Home = 'H',
        UnderlineCursorOn = 'J',
        UnderlineCursorOff = 'K',
        CursorLeft = 'L',
        CursorRight = 'M',
        DefineCharacter = 'N',
        AutoTransmitKeysOff = 'O',
        SetContrast = 'P',
        ScrollOn = 'Q',
        ScrollOff = 'R',
        BlockCursorOn = 'S',
        BlockCursorOff = 'T',
        SetDebounce = 'U',
        OutputOff = 'V',
        OutputOn = 'W',
        Clear = 'X',
        SetVfdBrightness = 'Y',
        AutoRepeatOff = '`',
        InitHorizontalBar = 'h',
        InitLargeDigits = 'n',
        InitThinVerticalBar = 's',
        InitThickVerticalBar = 'v',
        DrawHorizontalBar = '|',
        AutoRepeatOn = '~',
        SaveContrast = 0x91,
        Remember = 0x93,
        SaveBrightness = 0x98,
        SetBrightness = 0x99,
        OutputPwm = 0xC0,
        ReadFanSpeed = 0xC1,
        RememberOutput = 0xC3,
    };

    static constexpr quint8 Prefix = 0xFE;
    static constexpr quint8 ModuleType = 0x09; // LK204-25
    static constexpr quint8 ModuleType404 = 0x0A; // LK404-55
    static constexpr quint8 FirmwareVersion = 0x20;
    static constexpr quint8 SerialNumber[2] = {0x44, 0x52};

    // Drives every controller of \a module, as one screen.
    MatrixOrbital(uDotrel::Hd44780Module *module, uDotrel::Keypad *keypad = nullptr,
                  QObject *parent = nullptr);
    ~MatrixOrbital() override;
    static ModuleProtocol *create(const ProtocolSetup &setup);

    QByteArray unasked(int max) override;

    // How long the module's minute lasts for the backlight timer; tests shorten it.
    void setMinuteLength(int milliseconds) { m_minuteLength = milliseconds; }

protected:
    QByteArray parse(QByteArrayView bytes, Effects &effects) override;
    void carryOut(const Effects::Item &item) override;
    void settle() override;

private:
    enum class Bars { None, Horizontal, ThinVertical, ThickVertical };
    enum class Repeat { Resend, KeyUpDown, Off };
    using Address = TextFirmware::Address;

    // The line's half.
    int argumentCount(quint8 command) const;
    QByteArray answer(quint8 command);
    void keypadCommand(quint8 command, QByteArrayView arguments);
    char keyCode(uDotrel::Keypad::Event event) const;
    char nextKeyCode();

    // The module's half.
    void execute(quint8 command, QByteArrayView arguments);
    void putCharacter(quint8 code);
    void setCursorShape();
    void loadBars(Bars bars);
    void drawHorizontalBar(int column, int row, bool leftwards, int length);
    void drawVerticalBar(int column, int length);
    void setBacklight(bool on);
    void setBrightness(int brightness);
    void setContrast(int contrast);

    int m_screenSize;
    // The line's: a command cut short, and the keypad's modes as the client set them.
    // Power-on: keys sent unasked, a held key resent.
    QByteArray m_partial;
    bool m_autoTransmit = true;
    Repeat m_repeat = Repeat::Resend;

    // The module's.
    TextFirmware m_firmware;
    Address m_cursor; // the module's text cursor
    int m_cursorController = 0; // the controller that shows the cursor
    bool m_wrap = true;
    bool m_scroll = false;
    bool m_underline = false;
    bool m_block = false;
    bool m_backlight = true;
    int m_brightness = 255;
    int m_contrast = 128;
    int m_minuteLength = 60 * 1000;
    QTimer *m_backlightTimer;
};

} // namespace DotrelLcd

#endif // MATRIXORBITAL_H
