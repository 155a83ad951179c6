#ifndef LCDWINDOW_H
#define LCDWINDOW_H

#include "ethlcdserver.h"

#include <QtWidgets/QMainWindow>

namespace uDotrel {
class TDotrel;
class THD44780;
}

// The module on screen: a display driven by an HD44780 model, which the ethlcd server feeds.
class LcdWindow : public QMainWindow
{
    Q_OBJECT

public:
    LcdWindow(int columns, int rows, QWidget *parent = nullptr);
    ~LcdWindow() override;

    uDotrel::TDotrel *display() const { return m_display; }
    uDotrel::THD44780 *controller() const { return m_controller; }
    EthLcdServer *server() const { return m_server; }

    // Starts taking clients; false if the address cannot be had.
    bool listen(const QHostAddress &address, quint16 port);

    // Writes the cells, CGRAM and backlight to \a path and the picture to path + ".ppm".
    bool writeDump(const QString &path);

private:
    void setBacklight(EthLcdServer::Backlight backlight);
    void showListening();

    uDotrel::TDotrel *m_display;
    uDotrel::THD44780 *m_controller;
    EthLcdServer *m_server;
    EthLcdServer::Backlight m_backlight = EthLcdServer::BacklightOn;
    quint32 m_litBack = 0;
    quint32 m_litPanel = 0;
};

#endif // LCDWINDOW_H
