#ifndef CRYSTALFONTZ_H
#define CRYSTALFONTZ_H

#include "serialprotocol.h"

// A Crystalfontz CFA-632 (16 x 2) or CFA-634 (20 x 4) on its serial line: text at the cursor,
// control codes below 0x20, some with arguments after them. The custom characters show as codes
// 0x80-0x87. Nothing is ever answered.
class Crystalfontz : public SerialProtocol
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

    Crystalfontz(uDotrel::THD44780 *controller, int columns, int rows, QObject *parent = nullptr);
    ~Crystalfontz() override;

    QByteArray feed(QByteArrayView bytes) override;

    bool backlight() const override { return m_brightness > 0; }
    int brightness() const override { return m_brightness; }
    int contrast() const override { return m_contrast; }

    // How many bytes follow a code as its arguments.
    static int argumentCount(quint8 code);

private:
    void execute(quint8 code, QByteArrayView arguments);
    void putCharacter(quint8 code);
    void writeCell(int row, int column, quint8 code);
    void lineFeed();
    void scrollUp();
    void clear();
    void showCursor();
    void setLook(int &field, int value);

    uDotrel::THD44780 *m_controller;
    int m_columns;
    int m_rows;
    QByteArray m_partial;
    QByteArray m_cells; // what the visible cells hold, for scrolling
    int m_row = 0;
    int m_column = 0;
    int m_controllerAddress = -1; // the controller's DDRAM address counter, -1 when not known
    quint8 m_cursorControl = 0x0C;
    bool m_wrap = true;
    bool m_scroll = true;
    int m_brightness = 255;
    int m_contrast = 128;
};

#endif // CRYSTALFONTZ_H
