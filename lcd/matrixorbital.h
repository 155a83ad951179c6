#ifndef MATRIXORBITAL_H
#define MATRIXORBITAL_H

#include "lcdkeypad.h"
#include "serialprotocol.h"

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

// A Matrix Orbital LK204-25 on its serial line (or another of its sizes, such as the LK404-55):
// text at the cursor, commands after a 0xFE prefix. The module's own text cursor, line wrap and
// scrolling, custom characters and bar graphs become the HD44780 instructions and data the
// module's firmware would send its controller; a 40 x 4 has two, one for each half of its rows,
// which the firmware drives as one screen.
class MatrixOrbital : public SerialProtocol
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

    MatrixOrbital(uDotrel::THD44780 *controller, int columns, int rows, QObject *parent = nullptr);
    // A module with a controller for each half of its rows: \a controllers holds the upper
    // one, then the lower.
    MatrixOrbital(const QList<uDotrel::THD44780 *> &controllers, int columns, int rows,
                  QObject *parent = nullptr);
    ~MatrixOrbital() override;

    QByteArray feed(QByteArrayView bytes) override;

    // The answers alone, as feed would give them, for a reader that must answer before the
    // window has caught up: \a partial carries a command cut short from one call to the next,
    // \a screenSize is columns times rows.
    static QByteArray answersTo(QByteArrayView bytes, QByteArray &partial, int screenSize);

    // What the reader keeps about the keypad between reads: its modes as the client set them.
    // Power-on: keys sent unasked, a held key resent.
    struct Line
    {
        enum class Repeat { Resend, KeyUpDown, Off };
        QByteArray partial;
        bool autoTransmit = true;
        Repeat repeat = Repeat::Resend;
    };
    // As above, with the keypad: its commands are taken and its polls answered from \a keypad,
    // which may be null (no key pressed ever).
    static QByteArray answersTo(QByteArrayView bytes, Line &line, int screenSize, Keypad *keypad);
    // Up to \a max key codes that the module sends unasked; none while polled.
    static QByteArray keysToSend(Line &line, Keypad *keypad, int max);
    // The code of a key's press (A-F) or, in key up/down mode, release (a-f); 0 when it sends none.
    static char keyCode(const Line &line, Keypad::Event event);

    bool backlight() const override { return m_backlight; }
    int brightness() const override { return m_brightness; }
    int contrast() const override { return m_contrast; }

    // How long the module's minute lasts for the backlight timer; tests shorten it.
    void setMinuteLength(int milliseconds) { m_minuteLength = milliseconds; }

private:
    enum class Bars { None, Horizontal, ThinVertical, ThickVertical };

    static int argumentCount(quint8 command, int screenSize);
    static QByteArray answer(quint8 command, int screenSize);
    static void keypadCommand(Line &line, Keypad *keypad, quint8 command, QByteArrayView arguments);
    static char nextKeyCode(const Line &line, Keypad *keypad);
    template<typename OnText, typename OnCommand>
    static void split(QByteArrayView bytes, QByteArray &partial, int screenSize, OnText text,
                      OnCommand command);
    void execute(quint8 command, QByteArrayView arguments);
    void putCharacter(quint8 code);
    void writeCell(int row, int column, quint8 code);
    void moveController(quint8 address);
    quint8 addressOf(int row, int column) const;
    static quint8 advance(quint8 address);
    uDotrel::THD44780 *controllerOf(quint8 address) const;
    int &controllerAddressOf(quint8 address);
    void instructAll(quint8 instruction);
    void setCursorShape();
    bool cellOf(quint8 address, int &row, int &column) const;
    void defineCharacter(int code, const quint8 *rows);
    void loadBars(Bars bars);
    void drawHorizontalBar(int column, int row, bool leftwards, int length);
    void drawVerticalBar(int column, int length);
    void scrollUp();
    void showCursor();
    void setBacklight(bool on);
    void setLook(int &field, int value);

    QList<uDotrel::THD44780 *> m_controllers; // the upper half's first
    int m_columns;
    int m_rows;
    QByteArray m_partial;
    QByteArray m_cells; // what the visible cells hold, for scrolling
    // The module's text cursor, as a DDRAM address; bit 7 set for the lower half's controller.
    quint8 m_address = 0;
    // Each controller's address counter in DDRAM, -1 when not known.
    int m_controllerAddress[2] = {-1, -1};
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

#endif // MATRIXORBITAL_H
