// SPDX-License-Identifier: MIT
#ifndef LCDMODULE_H
#define LCDMODULE_H

#include "protocols/moduleprotocol.h"
#include "recording.h"

#include <QtCore/QObject>
#include <QtCore/QString>

QT_BEGIN_NAMESPACE
class QHostAddress;
class QImage;
class QTimer;
QT_END_NAMESPACE

namespace uDotrel {
class DotMatrixModel;
class Hd44780Module;
class Keypad;
class THD44780;
}

namespace DotrelLcd {

class EthLcdServer;
class HandOff;
class PseudoTerminal;
struct ProtocolInfo;

// The module itself, with no window: the HD44780s of a glass (Hd44780Module), its keypad, and
// one line that drives it, the ethlcd endpoint or a serial line, whose bytes one protocol takes;
// dumps of what it shows. A window is one view of it; a headless run needs none.
class LcdModule : public QObject
{
    Q_OBJECT

public:
    // Drives \a model, a view's, resized to \a columns x \a rows; a model of its own when null.
    LcdModule(int columns, int rows, uDotrel::DotMatrixModel *model = nullptr,
              QObject *parent = nullptr);
    ~LcdModule() override;

    uDotrel::Hd44780Module *hardware() const { return m_hardware; }
    uDotrel::DotMatrixModel *model() const;
    // The controller, or with two the upper half's.
    uDotrel::THD44780 *controller() const;
    // Every controller: one, or for a module of more than 80 cells the upper half's and then
    // the lower half's.
    QList<uDotrel::THD44780 *> controllers() const;
    // The six keys, which scripts and a window's buttons press; the protocol reports them.
    uDotrel::Keypad *keypad() const { return m_keypad; }
    // Whether whoever drives the module can hear its keys.
    bool hasKeys() const { return m_hasKeys; }

    // Takes ethlcd clients on \a address and \a port; false if the address cannot be had.
    bool listen(const QHostAddress &address, quint16 port);
    // Speaks \a protocol on a pseudo-terminal that \a linkPath names; false if that cannot be
    // had.
    bool openSerial(const QString &linkPath, const ProtocolInfo &protocol);

    // What drives the module, once listen() or openSerial() made it; null before.
    ModuleProtocol *protocol() const { return m_protocol; }
    HandOff *handOff() const { return m_handOff; }
    EthLcdServer *server() const { return m_server; }
    PseudoTerminal *serialPort() const { return m_serialPort; }
    // The line's text for people, such as an error when listen() or openSerial() failed.
    QString lineError() const { return m_lineError; }

    // What the module shows, drawn by the renderer every view uses, at its natural size.
    QImage picture() const;
    // Brings the screen and the glass up to everything the client has been answered for, before
    // they are read from outside (dumps, the web view's routes).
    void catchUp();

    // Writes the cells, CGRAM, backlight and contrast to \a path and the picture to
    // path + ".ppm", as OutputFile writes: a link there is refused, a FIFO written in place
    // if something reads it. False with the reason in \a error otherwise.
    bool writeDump(const QString &path, QString *error = nullptr);

    // The glass's look: the backlight as the client last set it, the light in percent and the
    // contrast (0-255, 128 the module's default).
    Look::Backlight backlight() const { return m_backlight; }
    int lightPercent() const;
    int contrast() const;
    // The module as a recording's header gives it: size, ROM and the glass's lit colours.
    uDotrel::Recording::Header litGlass() const;
    // The backlight as a pin lights it, where no protocol tells the module how it looks.
    void setBacklight(bool lit);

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
    bool attach(const ProtocolInfo &protocol, int applyInterval);
    void setStatus(const QString &status);
    void showListening();
    void lookRequested();
    void showLook();

    uDotrel::Hd44780Module *m_hardware;
    uDotrel::Keypad *m_keypad;
    bool m_hasKeys = true;
    ModuleProtocol *m_protocol = nullptr;
    HandOff *m_handOff = nullptr;
    EthLcdServer *m_server = nullptr;
    PseudoTerminal *m_serialPort = nullptr;
    QTimer *m_lookTimer;
    bool m_lookPending = false;
    Look::Backlight m_backlight = Look::On;
    QString m_lineError;
    QString m_status;
};

} // namespace DotrelLcd

#endif // LCDMODULE_H
