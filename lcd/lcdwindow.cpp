#include "lcdwindow.h"

#include "keypad.h"
#include "keypadbar.h"
#include "lcdterm.h"
#include "matrixorbital.h"
#include "outputfile.h"
#include "serialport.h"
#include "uDotrel.h"
#include "uHD44780.h"

#include <QtCore/QBuffer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QStatusBar>


using namespace uDotrel;

namespace {

// Without the backlight the glass still reflects some light, so the panel dims but stays visible.
TColor dimmed(TColor colour, int percent)
{
    const QColor c = TColorToQColor(colour);
    return QColorToTColor(QColor(c.red() * percent / 100, c.green() * percent / 100,
                                 c.blue() * percent / 100));
}

// \a from moved \a part (0-1) of the way to \a to, channel by channel.
TColor blended(TColor from, TColor to, double part)
{
    const QColor a = TColorToQColor(from);
    const QColor b = TColorToQColor(to);
    const auto channel = [part](int x, int y) { return qRound(x + (y - x) * part); };
    return QColorToTColor(QColor(channel(a.red(), b.red()), channel(a.green(), b.green()),
                                 channel(a.blue(), b.blue())));
}

} // namespace

LcdWindow::LcdWindow(int columns, int rows, QWidget *parent)
    : QMainWindow(parent)
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    m_display = new TDotrel(central);
    m_display->SetLCDColumns(quint8(columns));
    m_display->SetLCDRows(quint8(rows));
    layout->addWidget(m_display, 0, Qt::AlignCenter);
    m_keypad = new Keypad(this);
    m_keypadBar = new KeypadBar(m_keypad, this, central);
    layout->addWidget(m_keypadBar, 0, Qt::AlignHCenter);
    setCentralWidget(central);
    m_litBack = m_display->LCDBackColor();
    m_litPanel = m_display->LCDPanelColor();
    m_litFore = m_display->LCDForeColor();

    m_controller = new THD44780(m_display, this);
    m_controller->SetFullCells(true);
    m_server = new EthLcdServer(m_controller, this);
    m_server->protocol()->setKeypad(m_keypad);
    connect(m_server, &EthLcdServer::backlightChanged, this, &LcdWindow::setBacklight);
    connect(m_server, &EthLcdServer::beepRequested, this, [] { QApplication::beep(); });
    connect(m_server, &EthLcdServer::clientConnected, this, [this](const QString &peer) {
        statusBar()->showMessage(tr("Driven by %1").arg(peer));
    });
    connect(m_server, &EthLcdServer::clientDisconnected, this, &LcdWindow::showListening);
    setWindowTitle(QStringLiteral("dotrel-lcd %1x%2").arg(columns).arg(rows));
}

LcdWindow::~LcdWindow()
{
    // The line's reader takes keys from the keypad: it stops before the keypad goes.
    if (m_serialPort)
        m_serialPort->close();
}

bool LcdWindow::listen(const QHostAddress &address, quint16 port)
{
    if (!m_server->listen(address, port))
        return false;
    showListening();
    return true;
}

void LcdWindow::showListening()
{
    if (!m_server->hasClient())
        statusBar()->showMessage(tr("Waiting for a client on %1:%2")
                                     .arg(m_server->serverAddress().toString())
                                     .arg(m_server->serverPort()));
}

void LcdWindow::setBacklight(EthLcdServer::Backlight backlight)
{
    if (backlight == m_backlight)
        return;
    m_backlight = backlight;
    const int percent = backlight == EthLcdServer::BacklightOn ? 100
                        : backlight == EthLcdServer::BacklightHalf ? 75
                                                                   : 50;
    applyLook(percent, m_contrast);
}

bool LcdWindow::openSerial(const QString &linkPath, SerialProtocol::Kind kind)
{
    const int columns = m_display->LCDColumns();
    const int rows = m_display->LCDRows();
    m_serialPort = new PseudoTerminal(this);
    // The module powers on when the line comes up.
    auto *protocol = SerialProtocol::create(kind, m_controller, columns, rows, this);
    // The line's reader answers polls and sends keys, both from the keypad.
    const bool keys = SerialProtocol::hasKeys(kind, columns, rows);
    SerialProtocol::LineEnd end = SerialProtocol::lineEnd(kind, columns, rows, m_keypad);
    m_serialPort->setAnswerer(std::move(end.answerer));
    m_serialPort->setTransmitter(std::move(end.transmitter));
    // Matrix Orbital modules resend a held key until told otherwise; Crystalfontz ones do not.
    m_keypad->setRepeating(kind == SerialProtocol::MatrixOrbitalKind);
    if (keys)
        m_keypad->setNotifier([port = m_serialPort] { port->transmit(); });
    m_keypadBar->setVisible(keys);
    if (!m_serialPort->open(linkPath)) {
        delete protocol;
        return false;
    }
    m_serialProtocol = protocol;
    // Recolouring the glass takes long on a busy machine, and clients send their queries
    // right behind a contrast or brightness and wait for the answer a few tens of
    // milliseconds: the glass follows a moment later, once for a run of changes.
    auto *lookTimer = new QTimer(this);
    lookTimer->setSingleShot(true);
    lookTimer->setInterval(100);
    connect(lookTimer, &QTimer::timeout, this, &LcdWindow::showSerialLook);
    connect(m_serialProtocol, &SerialProtocol::lookChanged, lookTimer, [lookTimer] {
        if (!lookTimer->isActive())
            lookTimer->start();
    });
    // The line's own reader has answered already.
    connect(m_serialPort, &PseudoTerminal::received, this,
            [this](const QByteArray &bytes) { m_serialProtocol->feed(bytes); });
    statusBar()->showMessage(tr("%1 on %2").arg(SerialProtocol::titleOf(kind), linkPath));
    return true;
}

// Without the backlight the panel dims as far as ethlcd's "off"; brightness dims it on the way.
void LcdWindow::showSerialLook()
{
    m_backlight = m_serialProtocol->backlight() ? EthLcdServer::BacklightOn
                                                : EthLcdServer::BacklightOff;
    const int percent = m_serialProtocol->backlight()
                            ? 50 + 50 * m_serialProtocol->brightness() / 255
                            : 50;
    applyLook(percent, m_serialProtocol->contrast());
}

// Contrast as the glass shows it: lower, the lit dots fade into the unlit ones; higher, the
// unlit ones darken towards the lit. 128 is the module's default and the display's own colours.
void LcdWindow::applyLook(int percent, int contrast)
{
    m_lightPercent = percent;
    m_contrast = contrast;
    TColor back = dimmed(m_litBack, percent);
    TColor fore = m_litFore;
    if (contrast < 128)
        fore = blended(back, m_litFore, contrast / 128.0);
    else
        back = blended(back, m_litFore, (contrast - 128) / 127.0 * 0.5);
    m_display->Model()->setColors(fore, back, dimmed(m_litPanel, percent));
}

bool LcdWindow::writeDump(const QString &path, QString *error)
{
    QByteArray picture;
    QBuffer buffer(&picture);
    buffer.open(QIODevice::WriteOnly);
    if (!m_display->Bitmap().save(&buffer, "PPM")) {
        if (error)
            *error = QStringLiteral("cannot make the picture for %1.ppm").arg(path);
        return false;
    }
    // The window must not stall for a FIFO that nobody reads.
    if (!OutputFile::write(path + QStringLiteral(".ppm"), picture, error,
                           OutputFile::ReaderWait::DontWait))
        return false;

    QByteArray text = QStringLiteral("size %1x%2\n")
                          .arg(m_display->LCDColumns()).arg(m_display->LCDRows()).toLatin1();
    const char *const backlights[] = {"", "on", "half", "off"};
    text += QByteArray("backlight ") + backlights[m_backlight] + '\n';
    text += "light " + QByteArray::number(m_lightPercent) + '\n';
    text += "contrast " + QByteArray::number(m_contrast) + '\n';
    for (int y = 0; y < m_display->LCDRows(); ++y) {
        QByteArray row;
        for (int x = 0; x < m_display->LCDColumns(); ++x)
            row.append(char(m_display->CharAt(quint8(x), quint8(y))));
        text += "row " + QByteArray::number(y) + ' ' + row.toHex() + '\n';
    }
    text += "dotrows " + QByteArray::number(m_display->DotRows()) + '\n';
    text += "cursor " + QByteArray::number(m_display->ShowCursor() ? 1 : 0) + ' '
            + QByteArray::number(m_display->CursorPos()->X()) + ' '
            + QByteArray::number(m_display->CursorPos()->Y()) + '\n';
    text += "cgram " + m_controller->CGRAM().toHex() + '\n';

    // A regular file is replaced whole, so a reader never sees half a dump.
    return OutputFile::write(path, text, error, OutputFile::ReaderWait::DontWait);
}
