// SPDX-License-Identifier: MIT
// dotrel-lcd: an HD44780 character LCD on screen that LCDproc drives over the ethlcd protocol, or
// that LCDd and lcd4linux drive on a serial line through a pseudo-terminal. With --headless the
// module runs with no window and no display server, for CI and machines without a screen.

#ifdef DOTREL_LCD_UMOCKDEV
#include "app/guest.h"
#endif
#include "app/keyscript.h"
#include "app/lcdrecorder.h"
#include "app/lcdwindow.h"
#include "app/log.h"
#include "app/options.h"
#include "app/readiness.h"
#include "hd44780module.h"
#include "lcdmodule.h"
#include "lines/ethlcdserver.h"
#include "lines/i2cbus.h"
#include "lines/pseudoterminal.h"
#include "uHD44780.h"
#ifdef DOTREL_LCD_HTTP
#include "web/webview.h"
#endif

#include <QtCore/QPointer>
#include <QtCore/QSocketNotifier>
#include <QtWidgets/QApplication>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

using namespace DotrelLcd;

namespace {

int signalPipe[2] = {-1, -1};

// Only async-signal-safe work here; the event loop picks the signal up from the pipe.
void forwardSignal(int signal)
{
    const char byte = char(signal);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// A start that fails says why and returns its code from main(), so that what was made so far
// is undone on the way out: the serial link and its lock, a recording's new file.
int failedStart(const QString &message)
{
    Log::say("start", message);
    return 2;
}

void setUpControllers(LcdModule *module, const LcdOptions &options)
{
    module->hardware()->setVariant(options.controller);
    module->hardware()->setRom(options.rom);
    if (!options.strict)
        return;
    const QList<uDotrel::THD44780 *> chips = module->controllers();
    for (int index = 0; index < chips.size(); ++index) {
        uDotrel::THD44780 *chip = chips.at(index);
        chip->SetStrict(true);
        // With two controllers, each message says whose it is.
        const QString who = chips.size() > 1 ? QStringLiteral("controller %1, ").arg(index)
                                              : QString();
        QObject::connect(chip, &uDotrel::THD44780::StrictViolation,
                         [who](qint64 time, const QString &instruction, const QString &message) {
                             const QString at = QString::number(double(time) / 1e6, 'f', 3);
                             Log::say("strict", QStringLiteral("strict: at %1 ms, %2%3: %4")
                                                    .arg(at, who, instruction, message));
                         });
    }
}

// SIGUSR1 dumps the module to dumpPath, if there is one; the others end the program. Null if
// the signals cannot be caught.
std::unique_ptr<QSocketNotifier> catchSignals(LcdModule *module, const QString &dumpPath,
                                              const std::function<void()> &beforeDump)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [module, dumpPath,
                                                                    &beforeDump] {
        char signal = 0;
        if (::read(signalPipe[0], &signal, 1) != 1)
            return;
        if (signal != SIGUSR1) {
            QCoreApplication::quit();
            return;
        }
        if (beforeDump)
            beforeDump();
        QString error;
        if (!dumpPath.isEmpty() && !module->writeDump(dumpPath, &error))
            Log::say("dump", error);
    });
    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGUSR1, SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    return notifier;
}

// Opens the client's line; false with the reason in \a error. \a told gets the line that says
// where it is, for whoever started us, once everything has started.
bool openLine(LcdModule *module, const LcdOptions &options, QString *error, QString *told)
{
    if (options.serial) {
        if (!module->openSerial(*options.serial, *options.protocol)) {
            *error = QStringLiteral("cannot open the serial line: %1").arg(module->lineError());
            return false;
        }
        *told = QStringLiteral("dotrel-lcd: serial line %1 on %2, speaking %3\n")
                    .arg(*options.serial, module->serialPort()->devicePath(), options.protocolName);
        return true;
    }
    const Endpoint &listen = options.listen;
    if (!module->listen(listen.address, listen.port)) {
        *error = QStringLiteral("cannot listen on %1: %2").arg(listen.text, module->lineError());
        return false;
    }
    *told = QStringLiteral("dotrel-lcd: listening on %1:%2\n")
                .arg(module->server()->serverAddress().toString())
                .arg(module->server()->serverPort());
    if (!listen.address.isLoopback())
        Log::say("start", QStringLiteral("warning: ethlcd has no authentication; anyone who can "
                                         "reach %1 can write to this display")
                              .arg(listen.address.toString()));
    QObject::connect(module->server(), &EthLcdServer::clientConnected, [](const QString &peer) {
        Log::say("client", QStringLiteral("client %1 connected").arg(peer));
    });
    QObject::connect(module->server(), &EthLcdServer::clientDisconnected,
                     [] { Log::say("client", QStringLiteral("client left")); });
    return true;
}

// The web view, if asked for; null with the reason in \a error if it cannot listen. \a told
// gets its address, told after the client's line, which whoever starts us reads first.
std::unique_ptr<QObject> startWebView(LcdModule *module, const LcdOptions &options,
                                      QString *error, QString *told)
{
    if (!options.http)
        return nullptr;
#ifdef DOTREL_LCD_HTTP
    const Endpoint &http = *options.http;
    auto webView = std::make_unique<WebView>(module);
    webView->allowHostNames(options.httpHosts);
    if (!webView->listen(http.address, http.port)) {
        *error = QStringLiteral("--http: cannot listen on %1: %2")
                     .arg(http.text, webView->errorString());
        return nullptr;
    }
    *told = QStringLiteral("dotrel-lcd: web view on %1\n").arg(webView->url().toString());
    if (!http.address.isLoopback())
        Log::say("start", QStringLiteral("warning: the web view has no authentication; anyone "
                                         "who can reach %1 can read this display and press "
                                         "its keys")
                              .arg(http.address.toString()));
    return webView;
#else
    Q_UNUSED(module);
    Q_UNUSED(error);
    Q_UNUSED(told);
    return nullptr;
#endif
}

int run(int argc, char *argv[])
{
    // The command line is read before the window system is touched, so that --help, --version
    // and bad options need no display.
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dotrel-lcd"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DOTREL_VERSION));
    const std::variant<LcdOptions, CommandLineExit> parsed = parseLcdOptions(app->arguments());
    if (const auto *exit = std::get_if<CommandLineExit>(&parsed)) {
        if (exit->code == 0)
            std::fputs(qPrintable(exit->text), stdout);
        else
            Log::say("start", exit->text);
        return exit->code;
    }
    const LcdOptions &options = std::get<LcdOptions>(parsed);

    // Forked, if at all, while the program has one thread; the rest runs in the module's process.
    Readiness readiness;
    QString error;
    if (!readiness.start(options.background, options.pidFile, &error))
        return failedStart(error);

    // Headless, the command line's application runs the module: no window system is touched.
    std::unique_ptr<LcdWindow> window;
    std::unique_ptr<LcdModule> headlessModule;
    if (options.headless) {
        headlessModule = std::make_unique<LcdModule>(options.columns, options.rows);
    } else {
        app.reset();
        app = std::make_unique<QApplication>(argc, argv);
        window = std::make_unique<LcdWindow>(options.columns, options.rows);
    }
    LcdModule *module = window ? window->module() : headlessModule.get();
    setUpControllers(module, options);

    // Before the serial line opens: its protocol powers the module on. The recording replaces
    // an old one only once everything below has started.
    LcdRecorder recorder;
#ifdef DOTREL_LCD_UMOCKDEV
    // Writes the program's bus applies late are recorded when the program made them.
    QPointer<I2cBus> guestBus;
    recorder.setClock(LcdRecorder::issueClock([&guestBus] {
        return guestBus ? guestBus->issued() : qint64(-1);
    }));
#endif
    if (options.record && !recorder.start(module, *options.record, &error))
        return failedStart(QStringLiteral("--record: %1").arg(error));
    KeyScript keyScript(module->keypad());
    if (options.keys && !keyScript.open(*options.keys))
        return failedStart(QStringLiteral("--keys: %1").arg(keyScript.errorString()));

    // Signals are in place before anyone learns where to connect and whom to signal.
    std::function<void()> beforeDump;
    const std::unique_ptr<QSocketNotifier> signalNotifier =
        catchSignals(module, options.dump, beforeDump);
    if (!signalNotifier)
        return failedStart(QStringLiteral("cannot create the signal pipe"));
    QString lineTold;
    const bool guestRuns = !options.command.isEmpty();
    if (!guestRuns && !openLine(module, options, &error, &lineTold))
        return failedStart(error);
    QString webViewTold;
    const std::unique_ptr<QObject> webView = startWebView(module, options, &error, &webViewTold);
    if (options.http && !webView && !error.isEmpty())
        return failedStart(error);
    if (!readiness.writePidFile(&error))
        return failedStart(error);
    if (options.record && !recorder.keep(&error))
        return failedStart(QStringLiteral("--record: %1").arg(error));

#ifdef DOTREL_LCD_UMOCKDEV
    // Last, once everything it may look at is in place; its output is its own.
    GuestCommand guest;
    if (guestRuns && !guest.start(module, options, &error))
        return failedStart(error);
    guestBus = guest.bus();
    // The command may ask for the dump right behind writes that were answered before they
    // reached the chip.
    beforeDump = [&guest] { guest.settle(); };
#endif
    std::fputs(qPrintable(lineTold + webViewTold), guestRuns ? stderr : stdout);
    std::fflush(stdout);
    readiness.ready();
    if (window)
        window->show();
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    // A reader that went away is an error each write reports (EPIPE), on sockets and pipes
    // alike, never the end of the module.
    std::signal(SIGPIPE, SIG_IGN);
    Log::installQtHandler();
    const int code = run(argc, argv);
    Log::finish();
    return code;
}
