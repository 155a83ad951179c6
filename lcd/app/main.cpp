// SPDX-License-Identifier: MIT
// dotrel-lcd: an HD44780 character LCD on screen that LCDproc drives over the ethlcd protocol, or
// that LCDd and lcd4linux drive on a serial line through a pseudo-terminal. With --headless the
// module runs with no window and no display server, for CI and machines without a screen.

#include "app/keyscript.h"
#include "app/lcdrecorder.h"
#include "app/lcdwindow.h"
#include "app/options.h"
#include "hd44780module.h"
#include "lcdmodule.h"
#include "lines/ethlcdserver.h"
#include "lines/pseudoterminal.h"
#include "uHD44780.h"
#ifdef DOTREL_LCD_HTTP
#include "web/webview.h"
#endif

#include <QtCore/QSocketNotifier>
#include <QtWidgets/QApplication>

#include <csignal>
#include <cstdio>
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

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "dotrel-lcd: %s\n", qPrintable(message));
    std::exit(2);
}

void setUpControllers(LcdModule *module, const LcdOptions &options)
{
    module->hardware()->setRom(options.rom);
    if (!options.strict)
        return;
    const QList<uDotrel::THD44780 *> chips = module->controllers();
    for (int index = 0; index < chips.size(); ++index) {
        uDotrel::THD44780 *chip = chips.at(index);
        chip->SetStrict(true);
        // With two controllers, each message says whose it is.
        const QByteArray who = chips.size() > 1 ? "controller " + QByteArray::number(index) + ", "
                                                : QByteArray();
        QObject::connect(chip, &uDotrel::THD44780::StrictViolation,
                         [who](qint64 time, const QString &instruction, const QString &message) {
                             std::fprintf(stderr, "dotrel-lcd: strict: at %.3f ms, %s%s: %s\n",
                                          double(time) / 1e6, who.constData(),
                                          qPrintable(instruction), qPrintable(message));
                         });
    }
}

// SIGUSR1 dumps the module to dumpPath, if there is one; the others end the program.
std::unique_ptr<QSocketNotifier> catchSignals(LcdModule *module, const QString &dumpPath)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        fail(QStringLiteral("cannot create the signal pipe"));
    auto notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [module, dumpPath] {
        char signal = 0;
        if (::read(signalPipe[0], &signal, 1) != 1)
            return;
        if (signal != SIGUSR1) {
            QCoreApplication::quit();
            return;
        }
        QString error;
        if (!dumpPath.isEmpty() && !module->writeDump(dumpPath, &error))
            std::fprintf(stderr, "dotrel-lcd: %s\n", qPrintable(error));
    });
    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGUSR1, SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    return notifier;
}

// Opens the client's line and says on standard output where it is, for whoever started us.
void openLine(LcdModule *module, const LcdOptions &options)
{
    if (options.serial) {
        if (!module->openSerial(*options.serial, *options.protocol))
            fail(QStringLiteral("cannot open the serial line: %1").arg(module->lineError()));
        std::printf("dotrel-lcd: serial line %s on %s, speaking %s\n", qPrintable(*options.serial),
                    qPrintable(module->serialPort()->devicePath()),
                    qPrintable(options.protocolName));
        std::fflush(stdout);
        return;
    }
    const Endpoint &listen = options.listen;
    if (!module->listen(listen.address, listen.port))
        fail(QStringLiteral("cannot listen on %1: %2").arg(listen.text, module->lineError()));
    std::printf("dotrel-lcd: listening on %s:%u\n",
                qPrintable(module->server()->serverAddress().toString()),
                unsigned(module->server()->serverPort()));
    std::fflush(stdout);
    if (!listen.address.isLoopback())
        std::fprintf(stderr,
                     "dotrel-lcd: warning: ethlcd has no authentication; anyone who can reach "
                     "%s can write to this display\n",
                     qPrintable(listen.address.toString()));
    QObject::connect(module->server(), &EthLcdServer::clientConnected, [](const QString &peer) {
        std::fprintf(stderr, "dotrel-lcd: client %s connected\n", qPrintable(peer));
    });
    QObject::connect(module->server(), &EthLcdServer::clientDisconnected,
                     [] { std::fprintf(stderr, "dotrel-lcd: client left\n"); });
}

// Told after the client's line, which whoever starts us reads first.
std::unique_ptr<QObject> startWebView(LcdModule *module, const LcdOptions &options)
{
    if (!options.http)
        return nullptr;
#ifdef DOTREL_LCD_HTTP
    const Endpoint &http = *options.http;
    auto webView = std::make_unique<WebView>(module);
    webView->allowHostNames(options.httpHosts);
    if (!webView->listen(http.address, http.port))
        fail(QStringLiteral("--http: cannot listen on %1: %2")
                 .arg(http.text, webView->errorString()));
    std::printf("dotrel-lcd: web view on %s\n", qPrintable(webView->url().toString()));
    std::fflush(stdout);
    if (!http.address.isLoopback())
        std::fprintf(stderr,
                     "dotrel-lcd: warning: the web view has no authentication; anyone who "
                     "can reach %s can read this display and press its keys\n",
                     qPrintable(http.address.toString()));
    return webView;
#else
    Q_UNUSED(module);
    return nullptr;
#endif
}

} // namespace

int main(int argc, char *argv[])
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
            std::fprintf(stderr, "dotrel-lcd: %s\n", qPrintable(exit->text));
        return exit->code;
    }
    const LcdOptions &options = std::get<LcdOptions>(parsed);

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

    // Before the serial line opens: its protocol powers the module on.
    LcdRecorder recorder;
    QString recordError;
    if (options.record && !recorder.start(module, *options.record, &recordError))
        fail(QStringLiteral("--record: %1").arg(recordError));
    KeyScript keyScript(module->keypad());
    if (options.keys && !keyScript.open(*options.keys))
        fail(QStringLiteral("--keys: %1").arg(keyScript.errorString()));

    // Signals are in place before anyone learns where to connect and whom to signal.
    const std::unique_ptr<QSocketNotifier> signalNotifier = catchSignals(module, options.dump);
    openLine(module, options);
    const std::unique_ptr<QObject> webView = startWebView(module, options);
    if (window)
        window->show();
    return QCoreApplication::exec();
}
