// SPDX-License-Identifier: MIT
// dotrel-lcd: an HD44780 character LCD on screen that LCDproc drives over the ethlcd protocol, or
// that LCDd and lcd4linux drive on a serial line through a pseudo-terminal. With --headless the
// module runs with no window and no display server, for CI and machines without a screen.

#include "app/keyscript.h"
#include "app/lcdrecorder.h"
#include "app/lcdwindow.h"
#include "hd44780module.h"
#include "lcdmodule.h"
#include "lines/ethlcdserver.h"
#include "lines/pseudoterminal.h"
#include "protocols/registry.h"
#include "uHD44780.h"
#ifdef DOTREL_LCD_HTTP
#include "web/webview.h"
#endif

#include <QtCore/QCommandLineParser>
#include <QtCore/QRegularExpression>
#include <QtCore/QSocketNotifier>
#include <QtCore/QStringList>
#include <QtNetwork/QHostAddress>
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

bool parseSize(const QString &text, int &columns, int &rows)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^(\\d{1,3})x(\\d{1,3})$")).match(text);
    if (!match.hasMatch())
        return false;
    columns = match.captured(1).toInt();
    rows = match.captured(2).toInt();
    return columns >= 1 && columns <= 255 && rows >= 1 && rows <= 255;
}

bool parseListen(const QString &text, QHostAddress &address, quint16 &port)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint number = text.mid(colon + 1).toUInt(&ok);
    if (!ok || number > 65535 || !address.setAddress(host))
        return false;
    port = quint16(number);
    return true;
}

QString protocolNames()
{
    return serialProtocolNames().join(QStringLiteral(", "));
}

void fail(const QString &message)
{
    std::fprintf(stderr, "dotrel-lcd: %s\n", qPrintable(message));
    std::exit(2);
}

// Without one of these the GUI application aborts; a platform named outright is the user's word.
bool displayReachable()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char *argv[])
{
    // The command line is read before the window system is touched, so that --help, --version
    // and bad options need no display.
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dotrel-lcd"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DOTREL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A character LCD with an HD44780 controller on screen, driven over the network by the "
        "ethlcd protocol, as LCDd's hd44780 driver speaks it, or on a serial line (--serial) "
        "as a Matrix Orbital module or an LCDTerm adapter. With --headless it runs without a "
        "window or a display server."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption sizeOption(QStringLiteral("size"),
                                        QStringLiteral("Columns x rows of the module."),
                                        QStringLiteral("COLUMNSxROWS"), QStringLiteral("20x4"));
    const QCommandLineOption listenOption(
        QStringLiteral("listen"),
        QStringLiteral("Address and port to take ethlcd clients on; 0 as port picks a free one."),
        QStringLiteral("ADDRESS:PORT"), QStringLiteral("127.0.0.1:2425"));
    const QCommandLineOption dumpOption(
        QStringLiteral("dump"),
        QStringLiteral("On SIGUSR1, write the cell codes and CGRAM to FILE and the picture to "
                       "FILE.ppm. Regular files are replaced whole; a FIFO or a device is written "
                       "in place; a symbolic link or a file with more than one hard link is "
                       "refused."),
        QStringLiteral("FILE"));
    const QCommandLineOption romOption(
        QStringLiteral("rom"),
        QStringLiteral("Character ROM of the controller: A00 (Japanese standard) or A02 "
                       "(European)."),
        QStringLiteral("A00|A02"), QStringLiteral("A00"));
    const QCommandLineOption serialOption(
        QStringLiteral("serial"),
        QStringLiteral("Take a serial line instead of the network: PATH becomes a symbolic link "
                       "to a pseudo-terminal for the client to open, held by PATH.lock beside "
                       "it (both removed on exit)."),
        QStringLiteral("PATH"));
    const QCommandLineOption protocolOption(
        QStringLiteral("protocol"),
        QStringLiteral("What the serial line speaks: %1.").arg(protocolNames()),
        QStringLiteral("PROTOCOL"), QStringLiteral("matrixorbital"));
    const QCommandLineOption keysOption(
        QStringLiteral("keys"),
        QStringLiteral("Press the module's keys as FILE says, a regular file or a FIFO read line "
                       "by line: a key name (left, right, up, down, enter, escape) presses and "
                       "releases it, +name holds it down, -name lets it go."),
        QStringLiteral("FILE"));
    const QCommandLineOption headlessOption(
        QStringLiteral("headless"),
        QStringLiteral("No window: the module runs without a display server (in CI, on a server), "
                       "serving clients, --dump and --keys as on screen."));
    const QCommandLineOption strictOption(
        QStringLiteral("strict"),
        QStringLiteral("Log what a real HD44780 would not forgive: a missing power-on reset "
                       "sequence, 4-bit halves out of step, data run on past a CGRAM pattern, and "
                       "writes while busy as the bytes arrive."));
    const QCommandLineOption httpOption(
        QStringLiteral("http"),
        QStringLiteral("Show the module to browsers at http://ADDRESS:PORT/ as well (on the "
                       "loopback address when only PORT is given; 0 picks a free port): the "
                       "live dots and the keys, /screen.png, /screen.txt and /state.json. "
                       "Anyone who can reach the address can read the screen and press the "
                       "keys."),
        QStringLiteral("[ADDRESS:]PORT"));
    const QCommandLineOption recordOption(
        QStringLiteral("record"),
        QStringLiteral("Write everything the module receives to FILE, with time stamps, for "
                       "dotrel-render --replay (docs/recording.md). A regular file is made "
                       "afresh; a FIFO or a device is written in place; a symbolic link is "
                       "refused."),
        QStringLiteral("FILE"));
    parser.addOptions({sizeOption, listenOption, dumpOption, romOption, serialOption, protocolOption,
                       keysOption, headlessOption, strictOption, httpOption, recordOption});
    parser.process(*app);

    int columns = 0;
    int rows = 0;
    if (!parseSize(parser.value(sizeOption), columns, rows))
        fail(QStringLiteral("--size wants COLUMNSxROWS, each 1-255, such as 20x4"));
    QHostAddress address;
    quint16 port = 0;
    if (!parseListen(parser.value(listenOption), address, port))
        fail(QStringLiteral("--listen wants ADDRESS:PORT, such as 127.0.0.1:2425"));

    const QString romName = parser.value(romOption).toUpper();
    if (romName != QLatin1String("A00") && romName != QLatin1String("A02"))
        fail(QStringLiteral("--rom wants A00 or A02"));
    // Checked by whether an option was given, not by its value: an empty --serial must not fall
    // back to the network.
    const bool serial = parser.isSet(serialOption);
    const QString serialPath = parser.value(serialOption);
    if (serial && serialPath.isEmpty())
        fail(QStringLiteral("--serial wants the PATH of the link to make"));
    if (serial && parser.isSet(listenOption))
        fail(QStringLiteral("--listen and --serial exclude each other"));
    if (!serial && parser.isSet(protocolOption))
        fail(QStringLiteral("--protocol applies only to a serial line (--serial)"));
    const QString protocol = parser.value(protocolOption);
    const ProtocolInfo *kind = serial ? protocolNamed(protocol) : protocolNamed(u"ethlcd");
    if (!kind || (serial && kind->line != ProtocolInfo::Line::Serial))
        fail(QStringLiteral("--protocol wants one of %1").arg(protocolNames()));
    QHostAddress httpAddress(QHostAddress::LocalHost);
    quint16 httpPort = 0;
    const bool http = parser.isSet(httpOption);
    if (http) {
#ifndef DOTREL_LCD_HTTP
        fail(QStringLiteral("--http: this dotrel-lcd was built without Qt's HTTP server"));
#endif
        const QString value = parser.value(httpOption);
        bool ok = false;
        const uint number = value.toUInt(&ok);
        if (ok ? number > 65535 : !parseListen(value, httpAddress, httpPort))
            fail(QStringLiteral("--http wants [ADDRESS:]PORT, such as 8080 or 0.0.0.0:8080"));
        if (ok)
            httpPort = quint16(number);
    }
    const QString sizeProblem = DotrelLcd::sizeProblem(*kind, columns, rows);
    if (!sizeProblem.isEmpty())
        fail(sizeProblem);

    // Headless, the command line's application runs the module: no window system is touched.
    const bool headless = parser.isSet(headlessOption);
    std::unique_ptr<LcdWindow> window;
    std::unique_ptr<LcdModule> headlessModule;
    LcdModule *module = nullptr;
    if (headless) {
        headlessModule = std::make_unique<LcdModule>(columns, rows);
        module = headlessModule.get();
    } else {
        if (!displayReachable())
            fail(QStringLiteral("no display server (DISPLAY/WAYLAND_DISPLAY unset); run under "
                                "one, or with --headless"));
        app.reset();
        app = std::make_unique<QApplication>(argc, argv);
        window = std::make_unique<LcdWindow>(columns, rows);
        module = window->module();
    }
    module->hardware()->setRom(romName == QLatin1String("A02") ? uDotrel::romA02 : uDotrel::romA00);
    const QList<uDotrel::THD44780 *> chips = module->controllers();
    for (int index = 0; index < chips.size(); ++index) {
        uDotrel::THD44780 *chip = chips.at(index);
        if (!parser.isSet(strictOption))
            continue;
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
#ifdef DOTREL_LCD_HTTP
    // Told after the client's endpoint, which whoever starts us reads first.
    std::unique_ptr<WebView> webView;
    const auto startWebView = [&] {
        if (!http)
            return;
        webView = std::make_unique<WebView>(module);
        if (!webView->listen(httpAddress, httpPort))
            fail(QStringLiteral("--http: cannot listen on %1: %2")
                     .arg(parser.value(httpOption), webView->errorString()));
        std::printf("dotrel-lcd: web view on %s\n", qPrintable(webView->url().toString()));
        std::fflush(stdout);
        if (!httpAddress.isLoopback())
            std::fprintf(stderr,
                         "dotrel-lcd: warning: the web view has no authentication; anyone who "
                         "can reach %s can read this display and press its keys\n",
                         qPrintable(httpAddress.toString()));
    };
#else
    const auto startWebView = [] {};
#endif
    // Before the serial line opens: its protocol powers the module on.
    LcdRecorder recorder;
    QString recordError;
    // Standard output carries the module's own messages, which clients' scripts read.
    if (parser.value(recordOption) == QLatin1String("-"))
        fail(QStringLiteral("--record wants a file or a FIFO, not standard output"));
    if (parser.isSet(recordOption)
        && !recorder.start(module, parser.value(recordOption), &recordError))
        fail(QStringLiteral("--record: %1").arg(recordError));
    KeyScript keyScript(module->keypad());
    if (parser.isSet(keysOption) && !keyScript.open(parser.value(keysOption)))
        fail(QStringLiteral("--keys: %1").arg(keyScript.errorString()));

    // Signals are in place before anyone learns where to connect and whom to signal.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        fail(QStringLiteral("cannot create the signal pipe"));
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    const QString dumpPath = parser.value(dumpOption);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&] {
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

    if (serial) {
        if (!module->openSerial(serialPath, *kind))
            fail(QStringLiteral("cannot open the serial line: %1").arg(module->lineError()));
        std::printf("dotrel-lcd: serial line %s on %s, speaking %s\n", qPrintable(serialPath),
                    qPrintable(module->serialPort()->devicePath()), qPrintable(protocol));
        std::fflush(stdout);
        startWebView();
        if (window)
            window->show();
        return QCoreApplication::exec();
    }

    if (!module->listen(address, port))
        fail(QStringLiteral("cannot listen on %1: %2")
                 .arg(parser.value(listenOption), module->lineError()));
    std::printf("dotrel-lcd: listening on %s:%u\n",
                qPrintable(module->server()->serverAddress().toString()),
                unsigned(module->server()->serverPort()));
    std::fflush(stdout);
    if (!address.isLoopback())
        std::fprintf(stderr,
                     "dotrel-lcd: warning: ethlcd has no authentication; anyone who can reach "
                     "%s can write to this display\n",
                     qPrintable(address.toString()));
    QObject::connect(module->server(), &EthLcdServer::clientConnected, [](const QString &peer) {
        std::fprintf(stderr, "dotrel-lcd: client %s connected\n", qPrintable(peer));
    });
    QObject::connect(module->server(), &EthLcdServer::clientDisconnected,
                     [] { std::fprintf(stderr, "dotrel-lcd: client left\n"); });

    startWebView();
    if (window)
        window->show();
    return QCoreApplication::exec();
}
