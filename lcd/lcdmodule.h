#ifndef LCDMODULE_H
#define LCDMODULE_H

#include "ethlcdserver.h"
#include "recording.h"
#include "serialprotocol.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

QT_BEGIN_NAMESPACE
class QHostAddress;
class QImage;
QT_END_NAMESPACE

namespace uDotrel {
class DotMatrixModel;
class DotMatrixRenderer;
class THD44780;
}

namespace uDotrel { class Keypad; }
using uDotrel::Keypad;
class PseudoTerminal;

// The module itself, with no window: an HD44780 driving a display model, fed by the ethlcd
// server or a protocol on a serial line, its keypad, the glass's look under backlight and
// contrast, and dumps of what it shows. A window is one view of it; a headless run needs none.
class LcdModule : public QObject
{
    Q_OBJECT

public:
    // Drives \a model, a view's, resized to \a columns x \a rows; a model of its own when null.
    LcdModule(int columns, int rows, uDotrel::DotMatrixModel *model = nullptr,
              QObject *parent = nullptr);
    ~LcdModule() override;

    uDotrel::DotMatrixModel *model() const { return m_model; }
    // The controller, or with two the upper half's.
    uDotrel::THD44780 *controller() const { return m_controller; }
    // Every controller: one, or for a module of more than 80 cells the upper half's and then
    // the lower half's.
    QList<uDotrel::THD44780 *> controllers() const;
    EthLcdServer *server() const { return m_server; }
    // The six keys, which scripts and a window's buttons press; the protocol reports them.
    Keypad *keypad() const { return m_keypad; }
    // Whether whoever drives the module can hear its keys.
    bool hasKeys() const { return m_hasKeys; }

    // Starts taking clients; false if the address cannot be had.
    bool listen(const QHostAddress &address, quint16 port);

    // Speaks \a kind on a pseudo-terminal that \a linkPath names; false if that cannot be had.
    bool openSerial(const QString &linkPath, SerialProtocol::Kind kind);
    PseudoTerminal *serialPort() const { return m_serialPort; }
    SerialProtocol *serialProtocol() const { return m_serialProtocol; }

    // What the module shows, drawn by the renderer every view uses, at its natural size.
    QImage picture() const;
    // Brings the screen up to everything its client has been answered for, before it is read
    // from outside (dumps, the web view's routes).
    void catchUp();

    // Writes the cells, CGRAM, backlight and contrast to \a path and the picture to
    // path + ".ppm", as OutputFile writes: a link there is refused, a FIFO written in place
    // if something reads it. False with the reason in \a error otherwise.
    bool writeDump(const QString &path, QString *error = nullptr);

    // The glass's look: the backlight as ethlcd last set it, the light in percent and the
    // contrast (0-255, 128 the module's default).
    EthLcdServer::Backlight backlight() const { return m_backlight; }
    // The module as a recording's header gives it: size, ROM and the glass's lit colours.
    uDotrel::Recording::Header litGlass() const;
    int lightPercent() const { return m_lightPercent; }
    int contrast() const { return m_contrast; }

    // One line about who drives the module, for a status bar.
    QString status() const { return m_status; }

Q_SIGNALS:
    void statusChanged(const QString &status);
    // The client asked for a beep; a module without a speaker may ignore it.
    void beepRequested();
    void hasKeysChanged(bool hasKeys);
    // The backlight (percent of full) or the contrast changed how the glass looks.
    void lookChanged(int lightPercent, int contrast);

private:
    void setStatus(const QString &status);
    void setBacklight(EthLcdServer::Backlight backlight);
    void showListening();
    void showSerialLook();
    void applyLook(int percent, int contrast);

    uDotrel::DotMatrixModel *m_model;
    uDotrel::THD44780 *m_controller;
    uDotrel::THD44780 *m_lowerController = nullptr;
    EthLcdServer *m_server;
    Keypad *m_keypad;
    bool m_hasKeys = true;
    std::unique_ptr<uDotrel::DotMatrixRenderer> m_renderer;
    EthLcdServer::Backlight m_backlight = EthLcdServer::BacklightOn;
    quint32 m_litBack = 0;
    quint32 m_litPanel = 0;
    quint32 m_litFore = 0;
    int m_lightPercent = 100;
    int m_contrast = 128;
    PseudoTerminal *m_serialPort = nullptr;
    SerialProtocol *m_serialProtocol = nullptr;
    QString m_status;
};

#endif // LCDMODULE_H
