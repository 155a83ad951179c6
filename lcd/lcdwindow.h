#ifndef LCDWINDOW_H
#define LCDWINDOW_H

#include "ethlcdserver.h"
#include "serialprotocol.h"

#include <QtWidgets/QMainWindow>

namespace uDotrel {
class TDotrel;
class THD44780;
}

class Keypad;
class KeypadBar;
class PseudoTerminal;

// The module on screen: a display driven by an HD44780 model, which the ethlcd server or a
// protocol on a serial line feeds.
class LcdWindow : public QMainWindow
{
    Q_OBJECT

public:
    LcdWindow(int columns, int rows, QWidget *parent = nullptr);
    ~LcdWindow() override;

    uDotrel::TDotrel *display() const { return m_display; }
    uDotrel::THD44780 *controller() const { return m_controller; }
    EthLcdServer *server() const { return m_server; }
    Keypad *keypad() const { return m_keypad; }
    KeypadBar *keypadBar() const { return m_keypadBar; }

    // Starts taking clients; false if the address cannot be had.
    bool listen(const QHostAddress &address, quint16 port);

    // Speaks \a kind on a pseudo-terminal that \a linkPath names; false if that cannot be had.
    bool openSerial(const QString &linkPath, SerialProtocol::Kind kind);
    PseudoTerminal *serialPort() const { return m_serialPort; }
    SerialProtocol *serialProtocol() const { return m_serialProtocol; }

    // Writes the cells, CGRAM, backlight and contrast to \a path and the picture to
    // path + ".ppm", as OutputFile writes: a link there is refused, a FIFO written in place
    // if something reads it. False with the reason in \a error otherwise.
    bool writeDump(const QString &path, QString *error = nullptr);

private:
    void setBacklight(EthLcdServer::Backlight backlight);
    void showListening();
    void showSerialLook();
    void applyLook(int percent, int contrast);

    uDotrel::TDotrel *m_display;
    uDotrel::THD44780 *m_controller;
    EthLcdServer *m_server;
    Keypad *m_keypad;
    KeypadBar *m_keypadBar;
    EthLcdServer::Backlight m_backlight = EthLcdServer::BacklightOn;
    quint32 m_litBack = 0;
    quint32 m_litPanel = 0;
    quint32 m_litFore = 0;
    int m_lightPercent = 100;
    int m_contrast = 128;
    PseudoTerminal *m_serialPort = nullptr;
    SerialProtocol *m_serialProtocol = nullptr;
};

#endif // LCDWINDOW_H
