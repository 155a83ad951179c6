// SPDX-License-Identifier: MIT
#include "app/guest.h"

#include "app/log.h"
#include "app/options.h"
#include "hd44780module.h"
#include "lcdmodule.h"
#include "lines/devicenodes.h"
#include "lines/gpiopins.h"
#include "lines/i2cbus.h"
#include "uPortExpander.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QProcess>
#include <QtCore/QTimer>

#include <fcntl.h>

using namespace uDotrel;

namespace DotrelLcd {

namespace {

// The folder holding our RPi package: installed beside the program, or in the build tree for a
// program that runs where it was built.
QString gpioPackageFolder()
{
    const QString installed = QCoreApplication::applicationDirPath()
                              + QStringLiteral("/../" DOTREL_LCD_GPIO_INSTALLED);
    if (QDir(installed + QStringLiteral("/RPi")).exists())
        return QDir::cleanPath(installed);
    return QStringLiteral(DOTREL_LCD_GPIO_BUILT);
}

} // namespace

GuestCommand::GuestCommand(QObject *parent)
    : QObject(parent)
{
}

GuestCommand::~GuestCommand()
{
    // The program goes before the bus. As it ends it may still drive the module (LCDd clears
    // the screen), and it waits for each answer: the bus serves it until it is gone.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->disconnect(this);
        QEventLoop serving;
        connect(m_process, &QProcess::finished, &serving, &QEventLoop::quit);
        QTimer::singleShot(2000, &serving, &QEventLoop::quit);
        m_process->terminate();
        serving.exec();
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
    }
    delete m_process;
    delete m_nodes;
}

bool GuestCommand::start(LcdModule *module, const LcdOptions &options, QString *error)
{
    m_bus = new I2cBus(this);
    for (qsizetype i = 0; i < options.backpacks.size(); ++i) {
        const Backpack &backpack = options.backpacks.at(i);
        THD44780 *chip = module->controller();
        if (i > 0) {
            auto *other = new Hd44780Module(options.columns, options.rows, nullptr, this);
            other->setVariant(options.controller);
            other->setRom(options.rom);
            chip = other->controller();
        }
        auto *expander = new TPortExpander(chip, backpack.kind, backpack.pins, this);
        m_bus->attach(backpack.address, expander);
        if (i == 0) {
            module->setBacklight(expander->Backlight());
            connect(expander, &TPortExpander::BacklightChanged, module, &LcdModule::setBacklight);
        }
    }
    m_nodes = new DeviceNodes;
    if (options.i2cBus >= 0
        && !m_nodes->addI2cBus(options.i2cBus, m_bus, options.i2cFastPath, options.skipPauses,
                               error))
        return false;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!options.gpio.isEmpty()) {
        auto *pins = new GpioPins(module->controller(), options.gpio, this);
        module->setBacklight(pins->backlight());
        connect(pins, &GpioPins::backlightChanged, module, &LcdModule::setBacklight);
        if (!m_nodes->addGpio(pins, error))
            return false;
        environment.insert(QStringLiteral("DOTREL_GPIO"),
                           QStringLiteral("/dev/") + QLatin1String(DeviceNodes::GpioNode));
        QString path = gpioPackageFolder();
        if (environment.contains(QStringLiteral("PYTHONPATH")))
            path += QLatin1Char(':') + environment.value(QStringLiteral("PYTHONPATH"));
        environment.insert(QStringLiteral("PYTHONPATH"), path);
    }

    m_process = new QProcess;
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    m_process->setInputChannelMode(QProcess::ForwardedInputChannel);
    m_process->setProcessEnvironment(m_nodes->environment(environment));
    // The ring is the program's alone: its descriptor stays open across the exec only there.
    if (const int ring = m_nodes->inheritedDescriptor(); ring >= 0)
        m_process->setChildProcessModifier([ring] { ::fcntl(ring, F_SETFD, 0); });
    m_process->setProgram(options.command.constFirst());
    m_process->setArguments(options.command.mid(1));
    connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        // The command's last writes were answered before they were applied: they are queued,
        // or still in the fast path's ring.
        settle();
        QCoreApplication::exit(status == QProcess::NormalExit ? code : 128 + code);
    });
    m_process->start();
    if (!m_process->waitForStarted(-1)) {
        *error = QStringLiteral("cannot run %1: %2")
                     .arg(options.command.constFirst(), m_process->errorString());
        return false;
    }
    return true;
}

void GuestCommand::settle()
{
    if (m_nodes)
        m_nodes->drain();
    QCoreApplication::sendPostedEvents();
}

} // namespace DotrelLcd
