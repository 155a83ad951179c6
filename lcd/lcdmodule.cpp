#include "lcdmodule.h"

#include "dotmatrixmodel.h"
#include "dotmatrixrenderer.h"
#include "lcdkeypad.h"
#include "outputfile.h"
#include "recording.h"
#include "serialport.h"
#include "uHD44780.h"

#include <QtCore/QBuffer>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtNetwork/QHostAddress>

using namespace uDotrel;

LcdModule::LcdModule(int columns, int rows, DotMatrixModel *model, QObject *parent)
    : QObject(parent)
    , m_model(model ? model : new DotMatrixModel(this))
    , m_renderer(std::make_unique<DotMatrixRenderer>())
{
    m_litBack = m_model->backColor();
    m_litPanel = m_model->panelColor();
    m_litFore = m_model->foreColor();

    m_controller = new THD44780(m_model, this);
    if (SerialProtocol::hasTwoControllers(columns, rows)) {
        m_lowerController = new THD44780(m_model, this);
        m_controller->SetPart(THD44780::UpperHalf);
        m_lowerController->SetPart(THD44780::LowerHalf);
        m_controller->SetSize(columns, rows / 2);
        m_lowerController->SetFullCells(true);
        m_lowerController->Refresh();
    } else {
        m_controller->SetSize(columns, rows);
    }
    m_controller->SetFullCells(true);
    m_server = new EthLcdServer(m_controller, this);
    m_keypad = new Keypad(this);
    m_server->protocol()->setKeypad(m_keypad);
    connect(m_server, &EthLcdServer::backlightChanged, this, &LcdModule::setBacklight);
    connect(m_server, &EthLcdServer::beepRequested, this, &LcdModule::beepRequested);
    connect(m_server, &EthLcdServer::clientConnected, this,
            [this](const QString &peer) { setStatus(tr("Driven by %1").arg(peer)); });
    connect(m_server, &EthLcdServer::clientDisconnected, this, &LcdModule::showListening);
}

QList<THD44780 *> LcdModule::controllers() const
{
    if (m_lowerController)
        return {m_controller, m_lowerController};
    return {m_controller};
}

LcdModule::~LcdModule()
{
    // The line's reader takes keys from the keypad: it stops before the keypad goes.
    if (m_serialPort)
        m_serialPort->close();
}

void LcdModule::setStatus(const QString &status)
{
    m_status = status;
    Q_EMIT statusChanged(status);
}

bool LcdModule::listen(const QHostAddress &address, quint16 port)
{
    if (!m_server->listen(address, port))
        return false;
    showListening();
    return true;
}

void LcdModule::showListening()
{
    if (!m_server->hasClient())
        setStatus(tr("Waiting for a client on %1:%2")
                      .arg(m_server->serverAddress().toString())
                      .arg(m_server->serverPort()));
}

void LcdModule::setBacklight(EthLcdServer::Backlight backlight)
{
    if (backlight == m_backlight)
        return;
    m_backlight = backlight;
    const int percent = backlight == EthLcdServer::BacklightOn ? 100
                        : backlight == EthLcdServer::BacklightHalf ? 75
                                                                   : 50;
    applyLook(percent, m_contrast);
}

bool LcdModule::openSerial(const QString &linkPath, SerialProtocol::Kind kind)
{
    const int columns = m_model->columns();
    const int rows = m_model->rows();
    m_serialPort = new PseudoTerminal(this);
    // The module powers on when the line comes up.
    auto *protocol = SerialProtocol::create(kind, controllers(), columns, rows, this);
    // The line's reader answers polls and sends keys, both from the keypad.
    const bool keys = SerialProtocol::hasKeys(kind, columns, rows);
    SerialProtocol::LineEnd end = SerialProtocol::lineEnd(kind, columns, rows, m_keypad);
    m_serialPort->setAnswerer(std::move(end.answerer));
    m_serialPort->setTransmitter(std::move(end.transmitter));
    // Matrix Orbital modules resend a held key until told otherwise; Crystalfontz ones do not.
    m_keypad->setRepeating(kind == SerialProtocol::MatrixOrbitalKind);
    if (keys)
        m_keypad->setNotifier([port = m_serialPort] { port->transmit(); });
    if (keys != m_hasKeys) {
        m_hasKeys = keys;
        Q_EMIT hasKeysChanged(keys);
    }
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
    connect(lookTimer, &QTimer::timeout, this, &LcdModule::showSerialLook);
    connect(m_serialProtocol, &SerialProtocol::lookChanged, lookTimer, [lookTimer] {
        if (!lookTimer->isActive())
            lookTimer->start();
    });
    // The line's own reader has answered already.
    connect(m_serialPort, &PseudoTerminal::received, this,
            [this](const QByteArray &bytes) { m_serialProtocol->feed(bytes); });
    setStatus(tr("%1 on %2").arg(SerialProtocol::titleOf(kind), linkPath));
    return true;
}

// Without the backlight the panel dims as far as ethlcd's "off"; brightness dims it on the way.
void LcdModule::showSerialLook()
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
void LcdModule::applyLook(int percent, int contrast)
{
    m_lightPercent = percent;
    m_contrast = contrast;
    TColor fore = 0;
    TColor back = 0;
    TColor panel = 0;
    Recording::glassColours(litGlass(), percent, contrast, &fore, &back, &panel);
    m_model->setColors(fore, back, panel);
    Q_EMIT lookChanged(percent, contrast);
}

Recording::Header LcdModule::litGlass() const
{
    Recording::Header header;
    // The whole module's size: with two controllers each has half of its rows.
    header.columns = m_model->columns();
    header.rows = m_model->rows();
    header.rom = m_controller->Rom();
    header.fore = m_litFore;
    header.back = m_litBack;
    header.panel = m_litPanel;
    return header;
}

QImage LcdModule::picture() const
{
    // Refuse what cannot be allocated instead of letting QImage warn and fail.
    const QSize size = m_model->naturalSize();
    if (qint64(size.width()) * size.height() * 4 >= qint64(1) << 31)
        return QImage();
    QImage image(size, QImage::Format_RGB32);
    if (!image.isNull())
        m_renderer->render(image, m_model->state());
    return image;
}

void LcdModule::catchUp()
{
    m_server->catchUp();
}

bool LcdModule::writeDump(const QString &path, QString *error)
{
    catchUp();
    QByteArray picture;
    QBuffer buffer(&picture);
    buffer.open(QIODevice::WriteOnly);
    if (!this->picture().save(&buffer, "PPM")) {
        if (error)
            *error = QStringLiteral("cannot make the picture for %1.ppm").arg(path);
        return false;
    }
    // The module must not stall for a FIFO that nobody reads.
    if (!OutputFile::write(path + QStringLiteral(".ppm"), picture, error,
                           OutputFile::ReaderWait::DontWait))
        return false;

    const int columns = m_model->columns();
    const int rows = m_model->rows();
    QByteArray text = QStringLiteral("size %1x%2\n").arg(columns).arg(rows).toLatin1();
    const char *const backlights[] = {"", "on", "half", "off"};
    text += QByteArray("backlight ") + backlights[m_backlight] + '\n';
    text += "light " + QByteArray::number(m_lightPercent) + '\n';
    text += "contrast " + QByteArray::number(m_contrast) + '\n';
    // The codes the controllers hold: the lower half's CGRAM codes show as glyphs 8-15.
    const int lowerFirstRow = m_lowerController ? rows - m_lowerController->Rows() : rows;
    for (int y = 0; y < rows; ++y) {
        QByteArray row;
        for (int x = 0; x < columns; ++x) {
            const quint8 code = m_model->codeAt(x, y);
            row.append(char(y >= lowerFirstRow && code < 16 ? code & 7 : code));
        }
        text += "row " + QByteArray::number(y) + ' ' + row.toHex() + '\n';
    }
    text += "dotrows " + QByteArray::number(m_model->dotRows()) + '\n';
    text += "cursor " + QByteArray::number(m_model->cursorVisible() ? 1 : 0) + ' '
            + QByteArray::number(m_model->cursorX()) + ' '
            + QByteArray::number(m_model->cursorY()) + '\n';
    text += "cgram " + m_controller->CGRAM().toHex() + '\n';
    if (m_lowerController) {
        const QPoint second = m_model->secondCursorPosition();
        text += "cursor2 " + QByteArray::number(m_model->secondCursorVisible() ? 1 : 0) + ' '
                + QByteArray::number(second.x()) + ' ' + QByteArray::number(second.y()) + '\n';
        text += "cgram2 " + m_lowerController->CGRAM().toHex() + '\n';
    }

    // A regular file is replaced whole, so a reader never sees half a dump.
    return OutputFile::write(path, text, error, OutputFile::ReaderWait::DontWait);
}
