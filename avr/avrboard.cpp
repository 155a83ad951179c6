// SPDX-License-Identifier: GPL-3.0-or-later
#include "avrboard.h"

#include "app/log.h"
#include "hd44780module.h"
#include "uHD44780.h"
#include "uPortExpander.h"

#include <simavr/avr_eeprom.h>
#include <simavr/avr_extint.h>
#include <simavr/avr_ioport.h>
#include <simavr/avr_twi.h>
#include <simavr/avr_uart.h>
#include <simavr/sim_avr.h>
#include <simavr/sim_io.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace DotrelAvr {

namespace {

// simavr's own messages: errors and warnings go to our log, rate-limited like the rest; its
// tracing is left out.
void simavrLogger(avr_t *, const int level, const char *format, va_list arguments)
{
    if (level > LOG_WARNING)
        return;
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    // A crash is told once, by us, with its PC and cycle.
    if (std::strstr(text, "sadly_crashed"))
        return;
    const QString line = QString::fromLocal8Bit(text).trimmed();
    if (!line.isEmpty())
        DotrelLcd::Log::say("simavr", QStringLiteral("simavr: %1").arg(line));
}

// While the MCU is looked up: an unknown name is told once, by us.
void silentLogger(avr_t *, const int, const char *, va_list) {}

// Headless, nobody waits for a sleeping firmware: its cycles pass at once.
void noSleep(avr_t *, avr_cycle_count_t) {}

} // namespace

AvrBoard::AvrBoard() = default;

AvrBoard::~AvrBoard()
{
    if (m_chip)
        m_chip->SetClock({});
    if (m_avr) {
        avr_terminate(m_avr);
        std::free(m_avr); // allocated by avr_make_mcu_by_name, and freed by nobody else
    }
}

bool AvrBoard::start(const QString &mcu, quint32 frequency, const FirmwareImage &image,
                     QString *error)
{
    avr_global_logger_set(silentLogger);
    m_avr = avr_make_mcu_by_name(mcu.toLatin1().constData());
    avr_global_logger_set(simavrLogger);
    if (!m_avr) {
        *error = QStringLiteral("--mcu: simavr knows no '%1'").arg(mcu.left(32));
        return false;
    }
    m_mcu = mcu;
    if (avr_init(m_avr) != 0) {
        *error = QStringLiteral("--mcu: simavr cannot set up the %1").arg(mcu);
        return false;
    }
    m_avr->log = LOG_WARNING;
    m_avr->frequency = frequency;
    m_avr->sleep = noSleep;
    if (quint64(image.flash.size()) > quint64(m_avr->flashend) + 1) {
        *error = QStringLiteral("the firmware's %1 bytes of flash do not fit the %2's %3")
                     .arg(image.flash.size()).arg(mcu).arg(quint64(m_avr->flashend) + 1);
        return false;
    }
    if (quint64(image.eeprom.size()) > quint64(m_avr->e2end) + 1) {
        *error = QStringLiteral("the firmware's %1 bytes of EEPROM do not fit the %2's %3")
                     .arg(image.eeprom.size()).arg(mcu).arg(quint64(m_avr->e2end) + 1);
        return false;
    }
    // No console echo of what the USARTs send and no host sleeps while the firmware polls one.
    for (char uart : {'0', '1', '2', '3'}) {
        uint32_t flags = 0;
        if (avr_ioctl(m_avr, AVR_IOCTL_UART_GET_FLAGS(uart), &flags) != 0)
            continue;
        flags &= ~uint32_t(AVR_UART_FLAG_STDIO | AVR_UART_FLAG_POLL_SLEEP);
        avr_ioctl(m_avr, AVR_IOCTL_UART_SET_FLAGS(uart), &flags);
    }
    QByteArray flash = image.flash;
    avr_loadcode(m_avr, reinterpret_cast<uint8_t *>(flash.data()), uint32_t(flash.size()), 0);
    if (!image.eeprom.isEmpty()) {
        QByteArray eeprom = image.eeprom;
        avr_eeprom_desc_t desc{reinterpret_cast<uint8_t *>(eeprom.data()), 0,
                               uint32_t(eeprom.size())};
        avr_ioctl(m_avr, AVR_IOCTL_EEPROM_SET, &desc);
    }
    return true;
}

bool AvrBoard::attach(uDotrel::Hd44780Module *module, const Wiring &wiring, QString *error)
{
    m_wiring = wiring;
    for (const auto &pin : wiring.pins) {
        if (!pin || m_ports.contains(pin->port))
            continue;
        avr_irq_t *all = avr_io_getirq(m_avr, AVR_IOCTL_IOPORT_GETIRQ(pin->port),
                                       IOPORT_IRQ_PIN_ALL);
        if (!all) {
            *error = QStringLiteral("--wiring: the %1 has no port %2")
                         .arg(m_mcu, QString(QLatin1Char(pin->port)));
            return false;
        }
        avr_irq_register_notify(all, portChanged, this);
        m_ports.append(pin->port);
        for (avr_io_t *io = m_avr->io_port; io; io = io->next)
            if (io->irq_ioctl_get == uint32_t(AVR_IOCTL_IOPORT_GETIRQ(pin->port)))
                m_ioports[size_t(pin->port - 'A') & 15] = reinterpret_cast<avr_ioport_t *>(io);
    }
    for (int bit = 0; bit < 8; ++bit)
        if (const auto &pin = wiring.pins[Wiring::D0 + bit])
            m_dataPins[size_t(bit)] = avr_io_getirq(m_avr, AVR_IOCTL_IOPORT_GETIRQ(pin->port), pin->bit);
    // A line of the module's bus is no interrupt source.
    for (const auto &pin : wiring.pins)
        if (pin)
            edgeTriggerOnly(pin->port, quint8(1u << pin->bit));
    setClockOf(module);
    return true;
}

// simavr looks at a low pin of INTn every cycle, in case the firmware wants a level-triggered
// interrupt, even when it has not enabled one; that also keeps the cycles of a sleep from
// passing at once.
void AvrBoard::edgeTriggerOnly(char port, quint8 mask)
{
    for (avr_io_t *io = m_avr->io_port; io; io = io->next) {
        if (std::strcmp(io->kind, "extint") != 0)
            continue;
        const auto *extint = reinterpret_cast<const avr_extint_t *>(io);
        for (int n = 0; n < EXTINT_COUNT; ++n)
            if (extint->eint[n].port_ioctl != 0 && char(extint->eint[n].port_ioctl & 0xFF) == port
                && (mask >> extint->eint[n].port_pin & 1))
                avr_extint_set_strict_lvl_trig(m_avr, uint8_t(n), 0);
    }
}

void AvrBoard::setClockOf(uDotrel::Hd44780Module *module)
{
    m_module = module;
    m_chip = module->controller();
    // Power-on counts from the clock's zero, StartUpNs before the first cycle.
    m_clockOffset = 0;
    m_chip->SetClock([this] { return nanoseconds(); });
    m_clockOffset = StartUpNs;
    m_chip->SetSimulateTiming(true);
}

bool AvrBoard::attachBackpack(uDotrel::Hd44780Module *module, uDotrel::TPortExpander *expander,
                              int address, QString *error)
{
    avr_irq_t *output = avr_io_getirq(m_avr, AVR_IOCTL_TWI_GETIRQ(0), TWI_IRQ_OUTPUT);
    m_twiInput = avr_io_getirq(m_avr, AVR_IOCTL_TWI_GETIRQ(0), TWI_IRQ_INPUT);
    if (!output || !m_twiInput) {
        *error = QStringLiteral("--backpack: the %1 has no TWI").arg(m_mcu);
        return false;
    }
    setClockOf(module);
    m_expander = expander;
    m_address = address;
    expander->SetClock([this] { return nanoseconds(); });
    avr_irq_register_notify(output, twiMessage, this);
    return true;
}

// The master's side of the bus, as simavr tells it: a start with the address byte, each byte
// written, each byte asked for, the stop. The backpack acknowledges its address and its bytes.
void AvrBoard::twiMessage(avr_irq_t *, uint32_t value, void *self)
{
    auto *board = static_cast<AvrBoard *>(self);
    avr_twi_msg_irq_t message;
    message.u.v = value;
    const avr_twi_msg_t &twi = message.u.twi;
    const bool mcp = board->m_expander->Kind() == uDotrel::TPortExpander::pxMCP23008;
    if (twi.msg & (TWI_COND_STOP | TWI_COND_START)) {
        if (mcp && board->m_selected && !board->m_transfer.isEmpty())
            board->m_expander->Write(board->m_transfer);
        board->m_transfer.clear();
        board->m_selected = false;
    }
    if (twi.msg & TWI_COND_START) {
        board->m_selected = (twi.addr >> 1) == board->m_address;
        if (board->m_selected)
            avr_raise_irq(board->m_twiInput, avr_twi_irq_msg(TWI_COND_ACK, twi.addr, 1));
    }
    if (!board->m_selected)
        return;
    if (twi.msg & TWI_COND_WRITE) {
        avr_raise_irq(board->m_twiInput, avr_twi_irq_msg(TWI_COND_ACK, twi.addr, 1));
        if (mcp)
            board->m_transfer.append(char(twi.data));
        else
            board->m_expander->Write(QByteArray(1, char(twi.data)));
    }
    if (twi.msg & TWI_COND_READ) {
        const QByteArray read = board->m_expander->Read(1);
        avr_raise_irq(board->m_twiInput,
                      avr_twi_irq_msg(TWI_COND_READ, twi.addr, read.isEmpty() ? 0xFF : uchar(read.at(0))));
    }
}

quint64 AvrBoard::cycle() const
{
    return m_avr->cycle;
}

quint32 AvrBoard::frequency() const
{
    return m_avr->frequency;
}

qint64 AvrBoard::nanoseconds() const
{
    const quint64 cycles = m_avr->cycle;
    const quint64 hz = m_avr->frequency;
    return m_clockOffset + qint64(cycles / hz * 1000000000ULL + cycles % hz * 1000000000ULL / hz);
}

quint32 AvrBoard::pc() const
{
    return m_pc;
}

quint8 AvrBoard::portValue(char port) const
{
    if (const avr_ioport_t *ioport = m_ioports[size_t(port - 'A') & 15])
        return m_avr->data[ioport->r_port];
    avr_ioport_state_t state{};
    if (avr_ioctl(m_avr, AVR_IOCTL_IOPORT_GETSTATE(port), &state) != 0)
        return 0;
    // What the firmware puts on the line: driven as an output, pulled up as an input.
    return quint8(state.port);
}

void AvrBoard::portChanged(avr_irq_t *, uint32_t, void *self)
{
    auto *board = static_cast<AvrBoard *>(self);
    if (!board->m_inCallback)
        board->updatePins();
}

void AvrBoard::updatePins()
{
    m_inCallback = true;
    std::array<quint8, 16> values{};
    for (char port : m_ports)
        values[size_t(port - 'A') & 15] = portValue(port);
    std::array<bool, Wiring::SignalCount> level{};
    for (int signal = 0; signal < Wiring::SignalCount; ++signal) {
        const auto &pin = m_wiring.pins[signal];
        level[signal] = pin && (values[size_t(pin->port - 'A') & 15] >> pin->bit & 1);
    }
    if (m_wiring.pins[Wiring::BL] && int(level[Wiring::BL]) != m_lastBacklight) {
        m_lastBacklight = level[Wiring::BL];
        m_module->setLook(level[Wiring::BL] ? 100 : 50, m_module->contrast());
    }
    level[Wiring::BL] = false;
    if (level != m_last) {
        m_last = level;
        quint8 data = 0;
        for (int bit = 0; bit < 8; ++bit)
            data |= quint8(level[Wiring::D0 + bit]) << bit;
        const bool rw = level[Wiring::RW];
        const bool e = level[Wiring::E];
        const quint8 bus = m_chip->SetPinsAt(nanoseconds(), level[Wiring::RS], rw, e, data);
        driveData(rw && e, bus);
    }
    m_inCallback = false;
}

// While RW and E are high the module drives the data lines: what it puts there is what the
// firmware reads from its PIN register. Once it lets go they float and read as they were.
void AvrBoard::driveData(bool drive, quint8 value)
{
    if (drive == m_driving && (!drive || value == m_driven))
        return;
    m_driving = drive;
    m_driven = value;
    for (char port : m_ports) {
        quint8 mask = 0;
        quint8 levels = 0;
        for (int bit = 0; bit < 8; ++bit) {
            const auto &pin = m_wiring.pins[Wiring::D0 + bit];
            if (!pin || pin->port != port)
                continue;
            const bool high = value >> bit & 1;
            if (drive) {
                mask |= quint8(1u << pin->bit);
                levels |= quint8(high << pin->bit);
                avr_raise_irq(m_dataPins[size_t(bit)], high);
            }
        }
        // What simavr's ioctl for the external levels sets, without looking the port up again
        // on every strobe.
        avr_ioport_t *ioport = m_ioports[size_t(port - 'A') & 15];
        ioport->external.pull_mask = mask;
        ioport->external.pull_value = levels;
    }
}

void AvrBoard::pullDown(char port, quint8 mask)
{
    avr_ioport_external_t external{};
    external.name = uint8_t(port);
    external.mask = mask;
    avr_ioctl(m_avr, AVR_IOCTL_IOPORT_SET_EXTERNAL(port), &external);
    for (int bit = 0; bit < 8; ++bit)
        if (mask >> bit & 1)
            avr_raise_irq(avr_io_getirq(m_avr, AVR_IOCTL_IOPORT_GETIRQ(port), bit), 0);
}

bool AvrBoard::openUart(std::function<void(char)> output, QString *error)
{
    avr_irq_t *out = avr_io_getirq(m_avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT);
    if (!out) {
        *error = QStringLiteral("--uart: the %1 has no USART").arg(m_mcu);
        return false;
    }
    m_uartOutput = std::move(output);
    avr_irq_register_notify(out, uartByte, this);
    m_uartInput = avr_io_getirq(m_avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
    for (avr_io_t *io = m_avr->io_port; io; io = io->next)
        if (io->irq_ioctl_get == uint32_t(AVR_IOCTL_UART_GETIRQ('0')))
            m_uart = reinterpret_cast<avr_uart_t *>(io);
    return true;
}

void AvrBoard::uartByte(avr_irq_t *, uint32_t value, void *self)
{
    auto *board = static_cast<AvrBoard *>(self);
    if (board->m_uartOutput)
        board->m_uartOutput(char(value & 0xFF));
}

bool AvrBoard::typeToUart(const QByteArray &bytes)
{
    if (!m_uartInput || m_uartPending.size() + bytes.size() > MaxUartInput)
        return false;
    m_uartPending += bytes;
    return true;
}

// Typed bytes wait here until the firmware has switched its receiver on, and each waits for
// the one before to be taken: a byte on the line then is never lost.
void AvrBoard::feedUart()
{
    if (!m_uart || m_uartPending.isEmpty() || !avr_regbit_get(m_avr, m_uart->rxen))
        return;
    qsizetype fed = 0;
    while (fed < m_uartPending.size() && m_uart->input.read == m_uart->input.write)
        avr_raise_irq(m_uartInput, uint8_t(m_uartPending.at(fed++)));
    m_uartPending.remove(0, fed);
}

AvrBoard::State AvrBoard::run(quint64 until, quint64 instructions)
{
    for (quint64 i = 0; i < instructions && m_avr->cycle < until; ++i) {
        if ((i & 1023) == 0)
            feedUart();
        // simavr moves the PC on past an instruction that crashes: ours is where it was.
        m_pc = m_avr->pc;
        const int state = avr_run(m_avr);
        if (state == cpu_Crashed)
            return State::Crashed;
        if (state == cpu_Done)
            return State::Slept;
    }
    return State::Running;
}

} // namespace DotrelAvr
