// SPDX-License-Identifier: MIT
#include "lcdmodule.h"

#include "dotmatrixmodel.h"
#include "hd44780module.h"
#include "keypad.h"
#include "lines/ethlcdserver.h"
#include "lines/handoff.h"
#include "lines/pseudoterminal.h"
#include "outputfile.h"
#include "protocols/registry.h"
#include "uHD44780.h"

#include <QtCore/QBuffer>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtNetwork/QHostAddress>

using namespace uDotrel;

namespace DotrelLcd {

namespace {

// Recolouring the glass takes long on a busy machine, and clients sweep their contrast and
// brightness: a run of changes reaches the glass at most this often, the last one always.
constexpr int kLookInterval = 100;

} // namespace

LcdModule::LcdModule(int columns, int rows, DotMatrixModel *model, QObject *parent)
    : QObject(parent)
    , m_hardware(new Hd44780Module(columns, rows, model, this))
    , m_keypad(new Keypad(this))
    , m_lookTimer(new QTimer(this))
{
    m_lookTimer->setSingleShot(true);
    m_lookTimer->setInterval(kLookInterval);
    // If nothing is pending when the timer runs out, it stays stopped, and the next change is
    // shown at once.
    connect(m_lookTimer, &QTimer::timeout, this, [this] {
        if (m_lookPending)
            showLook();
    });
    connect(m_hardware, &Hd44780Module::lookChanged, this, &LcdModule::lookChanged);
}

LcdModule::~LcdModule()
{
    // The line's reader takes keys from the keypad and effects to the hand-off: it stops first.
    if (m_handOff)
        m_handOff->close();
    if (m_serialPort)
        m_serialPort->close();
    // Left to the QObject destructor, which runs after this one, the server could outlive the
    // hand-off it was given.
    delete m_server;
}

DotMatrixModel *LcdModule::model() const
{
    return m_hardware->model();
}

THD44780 *LcdModule::controller() const
{
    return m_hardware->controller();
}

QList<THD44780 *> LcdModule::controllers() const
{
    return m_hardware->controllers();
}

int LcdModule::lightPercent() const
{
    return m_hardware->lightPercent();
}

int LcdModule::contrast() const
{
    return m_hardware->contrast();
}

Recording::Header LcdModule::litGlass() const
{
    return m_hardware->litGlass();
}

void LcdModule::setStatus(const QString &status)
{
    m_status = status;
    Q_EMIT statusChanged(status);
}

// The one way a line's protocol comes to the module: it powers the module on as it is made.
bool LcdModule::attach(const ProtocolInfo &info, int applyInterval)
{
    // m_protocol stays set even when opening the line fails later, so a module gets one attempt at
    // a line.
    if (m_protocol) {
        m_lineError = QStringLiteral("the module has a line already");
        return false;
    }
    const int columns = m_hardware->columns();
    const int rows = m_hardware->rows();
    // Whether there are keys depends on the size of the display as well as on the protocol;
    // without them the protocol gets a null keypad.
    const bool keys = DotrelLcd::hasKeys(info, columns, rows);
    m_protocol = info.create({m_hardware, keys ? m_keypad : nullptr, &info, this});
    m_handOff = new HandOff(m_protocol, applyInterval, this);
    // Modules that resend a held key until told otherwise; the others report it once.
    m_keypad->setRepeating(info.repeatsKeys);
    connect(m_protocol, &ModuleProtocol::lookChanged, this, &LcdModule::lookRequested);
    connect(m_protocol, &ModuleProtocol::beepRequested, this, &LcdModule::beepRequested);
    // m_hasKeys is updated before the signal, so a slot that asks the module sees the new value.
    // openSerial() also relies on it being settled once attach() returns.
    if (keys != m_hasKeys) {
        m_hasKeys = keys;
        Q_EMIT hasKeysChanged(keys);
    }
    return true;
}

bool LcdModule::listen(const QHostAddress &address, quint16 port)
{
    // The registry must have an entry named ethlcd, as the result is dereferenced directly.
    // attach() has to come first because it makes the hand-off that the server is built on.
    if (!attach(*protocolNamed(u"ethlcd"), HandOff::LockStepInterval))
        return false;
    m_server = new EthLcdServer(m_handOff, this);
    connect(m_server, &EthLcdServer::clientConnected, this,
            [this](const QString &peer) { setStatus(tr("Driven by %1").arg(peer)); });
    connect(m_server, &EthLcdServer::clientDisconnected, this, &LcdModule::showListening);
    if (!m_server->listen(address, port)) {
        m_lineError = m_server->errorString();
        return false;
    }
    showListening();
    return true;
}

void LcdModule::showListening()
{
    // While a client is connected its own status text stays. The port is asked of the server, so
    // after listening on port 0 the status names the port the system picked.
    if (!m_server->hasClient())
        setStatus(tr("Waiting for a client on %1:%2")
                      .arg(m_server->serverAddress().toString())
                      .arg(m_server->serverPort()));
}

bool LcdModule::openSerial(const QString &linkPath, const ProtocolInfo &protocol)
{
    if (!attach(protocol, 0))
        return false;
    m_serialPort = new PseudoTerminal(this);
    HandOff *handOff = m_handOff;
    // No value from take() becomes an empty answer. The callbacks hold the bare hand-off pointer,
    // which is why the destructor closes the port before the children are destroyed.
    m_serialPort->setAnswerer(
        [handOff](QByteArrayView bytes) { return handOff->take(bytes).value_or(QByteArray()); });
    m_serialPort->setStopper([handOff] { handOff->close(); });
    // Keys go out without being asked for: the keypad's notifier calls transmit(), and the
    // transmitter supplies bytes from the hand-off, bounded by max.
    if (m_hasKeys) {
        m_serialPort->setTransmitter([handOff](int max) { return handOff->unasked(max); });
        m_keypad->setNotifier([port = m_serialPort] { port->transmit(); });
    }
    // The hand-off opens before the port, so that it is ready for the first bytes the port's
    // reader passes to it.
    m_handOff->open();
    if (!m_serialPort->open(linkPath)) {
        m_lineError = m_serialPort->errorString();
        return false;
    }
    setStatus(tr("%1 on %2").arg(QLatin1String(protocol.title), linkPath));
    return true;
}

// Limits how often the glass is recoloured. With changes at 0, 30 and 60 ms, the first is shown at
// once, the other two only set m_lookPending, and at 100 ms the timer shows the latest state and
// starts again.
void LcdModule::lookRequested()
{
    if (m_lookTimer->isActive()) {
        m_lookPending = true;
        return;
    }
    showLook();
}

void LcdModule::showLook()
{
    m_lookPending = false;
    m_lookTimer->start();
    // The look is read when it is shown, not when it was requested, so the changes skipped in
    // between cost nothing and the last one wins.
    const Look look = m_protocol->look();
    m_backlight = look.backlight;
    m_hardware->setLook(look.lightPercent, look.contrast);
}

// Sets the glass directly, past the protocol and the look timer. The next showLook() replaces both
// values with the protocol's own.
void LcdModule::setBacklight(bool lit)
{
    m_backlight = lit ? Look::On : Look::Off;
    // As ethlcd's switch: the glass unlit shows half as bright.
    m_hardware->setLook(lit ? 100 : 50, contrast());
}

QImage LcdModule::picture() const
{
    return m_hardware->picture();
}

void LcdModule::catchUp()
{
    // The effects go first: applying them can change the look, and while the timer runs that only
    // marks it pending, to be shown by the step below.
    if (m_handOff)
        m_handOff->applyHandedOver();
    if (m_lookPending)
        showLook();
}

// Writes the picture to path.ppm and then the text to path, both after catchUp() so that they
// include what was handed over. If the picture fails, no text is written. error may be null for a
// failed picture conversion.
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

    const DotMatrixModel *model = this->model();
    const QList<THD44780 *> chips = controllers();
    const int columns = model->columns();
    const int rows = model->rows();
    QByteArray text = QStringLiteral("size %1x%2\n").arg(columns).arg(rows).toLatin1();
    // Indexed by m_backlight, so the order must match the values of Look's backlight enum.
    const char *const backlights[] = {"", "on", "half", "off"};
    text += QByteArray("backlight ") + backlights[m_backlight] + '\n';
    text += "light " + QByteArray::number(lightPercent()) + '\n';
    text += "contrast " + QByteArray::number(contrast()) + '\n';
    // The codes the controllers hold: the lower half's CGRAM codes show as glyphs 8-15.
    const int lowerFirstRow = chips.size() > 1 ? rows - chips.at(1)->Rows() : rows;
    for (int y = 0; y < rows; ++y) {
        QByteArray row;
        for (int x = 0; x < columns; ++x) {
            // With 4 rows and a second controller of 2, lowerFirstRow is 2: code 10 in row 3 is
            // written as 10 & 7 = 2, the code that controller holds, while 65 stays 65. With one
            // controller lowerFirstRow equals rows and nothing is changed.
            const quint8 code = model->codeAt(x, y);
            row.append(char(y >= lowerFirstRow && code < 16 ? code & 7 : code));
        }
        // Hex keeps each row on one line whatever its codes are; a cell holding 0x0A is written as
        // 0a, not as a line break.
        text += "row " + QByteArray::number(y) + ' ' + row.toHex() + '\n';
    }
    text += "dotrows " + QByteArray::number(model->dotRows()) + '\n';
    text += "cursor " + QByteArray::number(model->cursorVisible() ? 1 : 0) + ' '
            + QByteArray::number(model->cursorX()) + ' '
            + QByteArray::number(model->cursorY()) + '\n';
    text += "cgram " + chips.first()->CGRAM().toHex() + '\n';
    // The cursor2 and cgram2 lines appear only with a second controller, so a reader of the dump
    // must treat them as optional.
    if (chips.size() > 1) {
        const QPoint second = model->secondCursorPosition();
        text += "cursor2 " + QByteArray::number(model->secondCursorVisible() ? 1 : 0) + ' '
                + QByteArray::number(second.x()) + ' ' + QByteArray::number(second.y()) + '\n';
        text += "cgram2 " + chips.at(1)->CGRAM().toHex() + '\n';
    }

    // A regular file is replaced whole, so a reader never sees half a dump.
    return OutputFile::write(path, text, error, OutputFile::ReaderWait::DontWait);
}

} // namespace DotrelLcd
