// SPDX-License-Identifier: GPL-3.0-or-later
// dotrel-avr: an AVR firmware on simavr drives dotrel-lcd's HD44780 module through the pins it
// is wired to, on the microcontroller's own clock. Headless, a run ends after a simulated time,
// for CI; the module's screen goes to --dump, its writes to --record.

#include "app/lcdrecorder.h"
#include "app/lcdwindow.h"
#include "app/log.h"
#include "avrboard.h"
#include "firmware.h"
#include "hd44780module.h"
#include "lcdmodule.h"
#include "uartline.h"
#include "uDotrelNames.h"
#include "uHD44780.h"
#include "uPortExpander.h"
#include "wiring.h"
#ifdef DOTREL_LCD_HTTP
#include "web/webview.h"
#endif

#include <QtCore/QCommandLineParser>
#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

using namespace DotrelAvr;
using DotrelLcd::Log::say;

namespace {

// Turns the command line into one checked set of options, then builds the simulated board and the
// module it drives, and runs the firmware in timer slices inside Qt's event loop. parseOptions
// gives either Options or an Exit, so no file or device is opened until the whole line is
// accepted. run() then loads the firmware, connects the module by pins or backpack, adds the
// USART, recorder and web view if asked for, and starts the slices. Signals reach the same loop
// through a socket pair, so dumps and the end of a run are handled between slices. main() puts the
// logging around it all.
struct Options
{
    QString firmware;
    QString mcu = QStringLiteral("atmega328p");
    quint32 frequency = 16000000;
    Wiring wiring;
    struct Backpack
    {
        uDotrel::TPortExpander::TKind kind;
        int address;
        uDotrel::TBackpackPins pins;
    };
    // When set, run() attaches the module through the expander and leaves the wiring unused.
    std::optional<Backpack> backpack;
    int columns = 16;
    int rows = 2;
    uDotrel::THD44780Rom rom = uDotrel::romA00;
    bool strict = false;
    std::optional<QString> uart;
    // parseOptions sets this from headless unless --speed is given, so the value here is not the
    // effective default.
    bool realTime = false;
    bool headless = false;
    // Port 0 is accepted as well, so an option that was not given needs a state of its own.
    std::optional<quint16> httpPort;
    QHostAddress httpAddress{QHostAddress::LocalHost};
    std::optional<QString> record;
    // Empty means that no dump is written, neither at the end nor on SIGUSR1.
    QString dump;
    std::optional<double> stopAfter; // seconds
};

// A run that ends before it starts. With code 0 the text goes to standard output as it is; with
// any other code it is logged as an error message.
struct Exit
{
    int code;
    QString text;
};

// A 4-bit bus, D4-D7 alone. It goes through parseWiring like a user's own text and is quoted in
// the help, so both follow a change made here.
constexpr const char *DefaultWiring = "RS=PB0,RW=PB1,E=PB2,D4=PD4,D5=PD5,D6=PD6,D7=PD7";

// Checks the options in turn and returns at the first one that fails. Code 1 stands for a line
// that cannot be parsed or has no single FIRMWARE, code 2 for a value that is refused.
std::variant<Options, Exit> parseOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "An AVR firmware running on simavr drives an HD44780 character LCD module through "
        "its port pins."));
    const QCommandLineOption mcu(QStringLiteral("mcu"), QStringLiteral("The microcontroller, "
        "as simavr names it (default atmega328p)."), QStringLiteral("MCU"));
    const QCommandLineOption frequency(QStringLiteral("frequency"), QStringLiteral("Its clock "
        "in Hz (default 16000000)."), QStringLiteral("HZ"));
    const QCommandLineOption wiring(QStringLiteral("wiring"), QStringLiteral("Which pin each of "
        "the module's lines is on: RS, RW, E, D0-D7 (or D4-D7 alone for a 4-bit bus) and BL, "
        "each SIGNAL=P<port><bit> (default %1). RW left out is tied low.")
        .arg(QLatin1String(DefaultWiring)), QStringLiteral("WIRING"));
    const QCommandLineOption backpack(QStringLiteral("backpack"), QStringLiteral("The module "
        "behind an I2C backpack on the TWI bus instead of port pins: pcf8574, pcf8574a or "
        "mcp23008, at @ADDRESS (default 0x27, 0x3f, 0x20), wired :standard (P0 RS, P1 RW, P2 E, "
        "P3 light, P4-P7 D4-D7), :low-nibble or :adafruit (the default for the mcp23008)."),
        QStringLiteral("KIND@ADDRESS"));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("The module's "
        "COLUMNSxROWS, at most 80 cells (default 16x2)."), QStringLiteral("SIZE"));
    const QCommandLineOption rom(QStringLiteral("rom"), QStringLiteral("The character ROM: %1 "
        "(default A00).").arg(uDotrel::RomNameChoices()), QStringLiteral("ROM"));
    const QCommandLineOption strict(QStringLiteral("strict"), QStringLiteral("Report every "
        "datasheet rule the firmware breaks, with its simulated time."));
    const QCommandLineOption uart(QStringLiteral("uart"), QStringLiteral("The first USART on a "
        "pseudo-terminal that the link PATH names, or on standard input and output (-)."),
        QStringLiteral("PATH"));
    const QCommandLineOption speed(QStringLiteral("speed"), QStringLiteral("max: as fast as "
        "the host runs (the default headless); 1: real time (the default in a window)."),
        QStringLiteral("SPEED"));
    const QCommandLineOption headless(QStringLiteral("headless"), QStringLiteral("No window."));
    const QCommandLineOption http(QStringLiteral("http"), QStringLiteral("Show the module to "
        "browsers at http://127.0.0.1:PORT/ as well."), QStringLiteral("PORT"));
    const QCommandLineOption record(QStringLiteral("record"), QStringLiteral("Record what "
        "reaches the module into FILE, on the simulated clock."), QStringLiteral("FILE"));
    const QCommandLineOption dump(QStringLiteral("dump"), QStringLiteral("Write the module's "
        "screen to FILE (and its picture to FILE.ppm) when the run ends and on SIGUSR1."),
        QStringLiteral("FILE"));
    const QCommandLineOption stopAfter(QStringLiteral("stop-after"), QStringLiteral("End the "
        "run after SECONDS of simulated time, with exit code 0."), QStringLiteral("SECONDS"));
    parser.addOptions({mcu, frequency, wiring, backpack, size, rom, strict, uart, speed, headless, http,
                       record, dump, stopAfter});
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FIRMWARE"),
                                 QStringLiteral("The program: an ELF file or Intel HEX."));
    // parse() hands errors back, where process() would print them and end the program itself, past
    // the log's finish in main().
    if (!parser.parse(arguments))
        return Exit{1, parser.errorText()};
    // Looked at before the positional arguments, since neither --help nor --version needs a
    // FIRMWARE.
    if (parser.isSet(QStringLiteral("help")))
        return Exit{0, parser.helpText()};
    if (parser.isSet(QStringLiteral("version")))
        return Exit{0, QStringLiteral("dotrel-avr %1\n").arg(QCoreApplication::applicationVersion())};

    Options options;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        return Exit{1, QStringLiteral("one FIRMWARE file, please (see --help)")};
    options.firmware = positional.first();
    if (parser.isSet(mcu))
        options.mcu = parser.value(mcu);
    if (parser.isSet(frequency)) {
        bool ok = false;
        const uint hz = parser.value(frequency).toUInt(&ok);
        // The lower bound matters beyond plausibility: the frequency is a divisor in the board's
        // and the recorder's clocks, so zero must not get through.
        if (!ok || hz < 1000 || hz > 100000000)
            return Exit{2, QStringLiteral("--frequency wants Hz, 1000-100000000")};
        options.frequency = hz;
    }
    QString error;
    // Runs for the default too, so options.wiring is always filled, even when a backpack makes it
    // unused.
    const std::optional<Wiring> wired =
        parseWiring(parser.isSet(wiring) ? parser.value(wiring) : QLatin1String(DefaultWiring),
                    &error);
    if (!wired)
        return Exit{2, error};
    options.wiring = *wired;
    if (parser.isSet(backpack)) {
        // Only a --wiring that was actually given conflicts; the default wiring parsed above does
        // not.
        if (parser.isSet(wiring))
            return Exit{2, QStringLiteral("--backpack and --wiring: the module is on the bus or on pins, not both")};
        // Three groups: the kind, then optionally the address and the pin map. A part left out is
        // captured as an empty string and keeps the kind's default. "mcp23008@0x21" changes the
        // address alone and stays with the Adafruit pins.
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^(pcf8574a?|mcp23008)(?:@(0x[0-9a-fA-F]{1,2}|[0-9]{1,3}))?"
                                              "(?::(standard|low-nibble|adafruit))?$"))
                .match(parser.value(backpack));
        if (!match.hasMatch())
            return Exit{2, QStringLiteral("--backpack wants pcf8574, pcf8574a or mcp23008, "
                                          "then @ADDRESS and :standard, :low-nibble or :adafruit if need be")};
        using uDotrel::TPortExpander;
        const QString kind = match.captured(1);
        // Starts as a pcf8574. The kind replaces these defaults first, and an explicit address or
        // pin map replaces them after that, so the order of the three steps matters.
        Options::Backpack chosen{TPortExpander::pxPCF8574, 0x27, uDotrel::TBackpackPins::Standard()};
        if (kind == QLatin1String("pcf8574a")) {
            chosen.kind = TPortExpander::pxPCF8574A;
            chosen.address = 0x3f;
        } else if (kind == QLatin1String("mcp23008")) {
            chosen.kind = TPortExpander::pxMCP23008;
            chosen.address = 0x20;
            chosen.pins = uDotrel::TBackpackPins::Adafruit();
        }
        if (!match.captured(2).isEmpty()) {
            bool ok = false;
            // Base 0 goes by the prefix: 0x27 and 39 are the same address, while 027 is octal and
            // means 0x17. The range leaves out the addresses that I2C reserves at both ends.
            chosen.address = match.captured(2).toInt(&ok, 0);
            if (!ok || chosen.address < 0x08 || chosen.address > 0x77)
                return Exit{2, QStringLiteral("--backpack: an address is 0x08-0x77")};
        }
        const QString map = match.captured(3);
        if (map == QLatin1String("standard"))
            chosen.pins = uDotrel::TBackpackPins::Standard();
        else if (map == QLatin1String("low-nibble"))
            chosen.pins = uDotrel::TBackpackPins::LowDataNibble();
        else if (map == QLatin1String("adafruit"))
            chosen.pins = uDotrel::TBackpackPins::Adafruit();
        options.backpack = chosen;
    }
    if (parser.isSet(size)) {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^(\\d{1,2})x(\\d)$")).match(parser.value(size));
        // A text that does not match becomes 0 by 0 and is refused by the same range check. 20x4
        // and 40x2 make exactly 80 cells and pass; 40x3 makes 120 and does not.
        const int columns = match.hasMatch() ? match.captured(1).toInt() : 0;
        const int rows = match.hasMatch() ? match.captured(2).toInt() : 0;
        // One controller: two enables are more than this program wires.
        if (columns < 1 || rows < 1 || rows > 4 || columns > 40 || columns * rows > 80)
            return Exit{2, QStringLiteral("--size wants COLUMNSxROWS of one controller: at most "
                                          "40 columns, 4 rows and 80 cells, such as 20x4")};
        options.columns = columns;
        options.rows = rows;
    }
    if (parser.isSet(rom)) {
        const std::optional<uDotrel::THD44780Rom> chosen = uDotrel::RomOfName(parser.value(rom));
        if (!chosen)
            return Exit{2, QStringLiteral("--rom wants one of %1").arg(uDotrel::RomNameChoices())};
        options.rom = *chosen;
    }
    options.strict = parser.isSet(strict);
    if (parser.isSet(uart))
        options.uart = parser.value(uart);
    options.headless = parser.isSet(headless);
    // Must follow headless, from which it takes its default, and come before --speed, which
    // overrides it either way.
    options.realTime = !options.headless;
    if (parser.isSet(speed)) {
        const QString value = parser.value(speed);
        if (value != QLatin1String("max") && value != QLatin1String("1"))
            return Exit{2, QStringLiteral("--speed wants max or 1")};
        options.realTime = value == QLatin1String("1");
    }
    if (parser.isSet(http)) {
#ifdef DOTREL_LCD_HTTP
        bool ok = false;
        const uint port = parser.value(http).toUInt(&ok);
        if (!ok || port > 65535)
            return Exit{2, QStringLiteral("--http wants a PORT, 0-65535")};
        options.httpPort = quint16(port);
#else
        // The option is declared in every build, so one without the server gives this reason
        // instead of calling it unknown.
        return Exit{2, QStringLiteral("--http: this dotrel-avr was built without Qt's HTTP server")};
#endif
    }
    if (parser.isSet(record))
        options.record = parser.value(record);
    options.dump = parser.value(dump);
    if (parser.isSet(stopAfter)) {
        bool ok = false;
        const double seconds = parser.value(stopAfter).toDouble(&ok);
        // Written as !(seconds > 0) because every comparison with NaN is false, so NaN is refused
        // too. The upper limit keeps the stop cycle in range: 1e6 seconds at the highest frequency
        // of 1e8 Hz is 1e14 cycles, well within 64 bits.
        if (!ok || !(seconds > 0) || seconds > 1e6)
            return Exit{2, QStringLiteral("--stop-after wants SECONDS, more than 0")};
        options.stopAfter = seconds;
    }
    // Checked here because QApplication aborts the process when it finds no display. A
    // QT_QPA_PLATFORM that is set counts as one, since it may name a platform that needs no
    // screen.
    if (!options.headless && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return Exit{2, QStringLiteral("no display to open a window on: use --headless")};
    return options;
}

// The handler writes to [1] and the event loop reads from [0]. Global because a signal handler is
// given nothing but the signal's number.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where few functions may be called; write() is one of them. Everything
// else is left to the notifier in run(). The result is dropped because a handler could do nothing
// about a failure.
void forwardSignal(int signal)
{
    const char byte = char(signal);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

void setUpStrict(uDotrel::THD44780 *chip)
{
    chip->SetStrict(true);
    QObject::connect(chip, &uDotrel::THD44780::StrictViolation,
                     [](qint64 time, const QString &instruction, const QString &message) {
                         // The time comes in nanoseconds: 66500000 is shown as 66.500 ms.
                         const QString at = QString::number(double(time) / 1e6, 'f', 3);
                         say("strict", QStringLiteral("strict: at %1 ms, %2: %3")
                                           .arg(at, instruction, message));
                     });
}

// Returns 0 for a normal end, 1 or 2 when the set-up fails, and 3 when the firmware crashes or
// goes to sleep for good. The locals are destroyed in reverse, so the order in which they are
// declared is part of the design.
int run(int argc, char *argv[])
{
    // A plain core application is enough to read the arguments, and it lets --help and --headless
    // work without a display.
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dotrel-avr"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DOTREL_VERSION));
    const std::variant<Options, Exit> parsed = parseOptions(app->arguments());
    if (const auto *exit = std::get_if<Exit>(&parsed)) {
        if (exit->code == 0)
            std::fputs(qPrintable(exit->text), stdout);
        else
            say("start", exit->text);
        return exit->code;
    }
    const Options &options = std::get<Options>(parsed);
    const auto failed = [](const QString &message) {
        say("start", message);
        return 2;
    };

    QString error;
    const std::optional<FirmwareImage> image = readFirmware(options.firmware, &error);
    if (!image)
        return failed(error);
    // The module outlives the board: the board's end still resets the chip's clock, and
    // simavr's teardown may still call the board's pin hooks.
    std::unique_ptr<DotrelLcd::LcdWindow> window;
    // Either this or the window is set, never both; each owns the module that the rest of the
    // function uses.
    std::unique_ptr<DotrelLcd::LcdModule> headlessModule;
    AvrBoard board;
    // Comes before any window is made, so an unknown MCU or a firmware that does not fit fails
    // without one appearing.
    if (!board.start(options.mcu, options.frequency, *image, &error))
        return failed(error);

    if (options.headless) {
        headlessModule = std::make_unique<DotrelLcd::LcdModule>(options.columns, options.rows);
    } else {
        // Qt allows one application object at a time. Assigning alone would construct the new one
        // while the old one still exists.
        app.reset();
        app = std::make_unique<QApplication>(argc, argv);
        window = std::make_unique<DotrelLcd::LcdWindow>(options.columns, options.rows);
    }
    DotrelLcd::LcdModule *module = window ? window->module() : headlessModule.get();
    module->hardware()->setRom(options.rom);
    if (options.strict)
        setUpStrict(module->controller());
    std::unique_ptr<uDotrel::TPortExpander> expander;
    if (options.backpack) {
        expander = std::make_unique<uDotrel::TPortExpander>(
            module->controller(), options.backpack->kind, options.backpack->pins);
        uDotrel::Hd44780Module *hardware = module->hardware();
        // The same two light levels that AvrBoard::updatePins sets for a BL pin; the contrast is
        // passed back unchanged.
        QObject::connect(expander.get(), &uDotrel::TPortExpander::BacklightChanged,
                         [hardware](bool lit) { hardware->setLook(lit ? 100 : 50, hardware->contrast()); });
        if (!board.attachBackpack(hardware, expander.get(), options.backpack->address, &error))
            return failed(error);
    } else if (!board.attach(module->hardware(), options.wiring, &error)) {
        return failed(error);
    }

    UartLine uart;
    if (options.uart) {
        if (!uart.open(*options.uart, &error))
            return failed(error);
        if (!board.openUart([&uart](char byte) { uart.send(byte); }, &error))
            return failed(error);
    }

    DotrelLcd::LcdRecorder recorder;
    // The simulated clock, from the first cycle: a replay of a --speed max run keeps the
    // firmware's pace.
    recorder.setClock([&board] {
        // Whole seconds and the rest are converted apart, so that the product does not overflow on
        // long runs. 24000000 cycles at 16 MHz give 1000 + 500 = 1500 ms. Unlike
        // board.nanoseconds(), this leaves out the start-up time before the first cycle.
        const quint64 cycles = board.cycle();
        const quint64 hz = board.frequency();
        return qint64(cycles / hz * 1000 + cycles % hz * 1000 / hz);
    });
    if (options.record && !recorder.start(module, *options.record, &error))
        return failed(QStringLiteral("--record: %1").arg(error));

#ifdef DOTREL_LCD_HTTP
    std::unique_ptr<DotrelLcd::WebView> webView;
    if (options.httpPort) {
        webView = std::make_unique<DotrelLcd::WebView>(module);
        if (!webView->listen(options.httpAddress, *options.httpPort))
            return failed(QStringLiteral("--http: cannot listen on port %1: %2")
                              .arg(*options.httpPort).arg(webView->errorString()));
        std::fprintf(stdout, "dotrel-avr: web view on %s\n",
                     qPrintable(webView->url().toString()));
    }
#endif

    // Must exist before the handlers are installed below, or a signal arriving early would be
    // written to descriptor -1.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return failed(QStringLiteral("cannot create the signal pipe"));
    // Shared by SIGUSR1 and the end of the run. A dump that fails is logged but does not change
    // the exit code.
    const auto writeDump = [&] {
        if (!options.dump.isEmpty() && !module->writeDump(options.dump, &error))
            say("dump", error);
    };
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&] {
        char signal = 0;
        // One byte is one signal. If several are waiting, the notifier fires again for the next.
        if (::read(signalPipe[0], &signal, 1) != 1)
            return;
        // SIGUSR1 dumps and the run goes on. The other three signals leave the loop with code 0,
        // and the dump after exec() then covers them.
        if (signal == SIGUSR1)
            writeDump();
        else
            QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts are resumed instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGUSR1, SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);

    // The last step that can fail; from here on the run only announces itself and starts.
    if (options.record && !recorder.keep(&error))
        return failed(QStringLiteral("--record: %1").arg(error));
    if (options.uart && !uart.linkPath().isEmpty())
        std::fprintf(stdout, "dotrel-avr: USART on %s\n", qPrintable(uart.linkPath()));
    // Standard output is buffered in blocks when it is a pipe or a file, so without this a script
    // would not see the lines above while the run lasts.
    std::fflush(stdout);

    // The firmware runs in slices between turns of the event loop: a slice ends at the stop,
    // at real time when the run keeps pace with it, or after a few milliseconds of the host's.
    const quint64 stopCycle = options.stopAfter
        ? quint64(std::llround(*options.stopAfter * options.frequency))
        : std::numeric_limits<quint64>::max();
    // Started after the set-up, so that a real-time run does not begin with that time to catch up.
    QElapsedTimer host;
    host.start();
    int code = 0;
    QTimer slices;
    QObject::connect(&slices, &QTimer::timeout, [&] {
        // Asks for no more than the board's queue has room for, since typeToUart refuses a batch
        // that does not fit as a whole. With 4000 bytes waiting, at most 96 are taken.
        board.typeToUart(uart.take(AvrBoard::MaxUartInput - board.uartWaiting()));
        quint64 until = stopCycle;
        // The cycle the firmware should have reached by now: 5 ms after the start at 16 MHz it is
        // 80000. It is counted from the start and not per slice, so a late slice is made up for by
        // the next ones.
        if (options.realTime)
            until = std::min(until, quint64(double(host.nsecsElapsed()) * 1e-9 * options.frequency));
        QElapsedTimer slice;
        slice.start();
        AvrBoard::State state = AvrBoard::State::Running;
        // The host's time is looked at only between batches of up to 20000 instructions. The limit
        // of 20 ms gives the window, the signals and the USART their turn even when the firmware
        // lags behind.
        while (board.cycle() < until && slice.elapsed() < 20) {
            state = board.run(until, 20000);
            if (state != AvrBoard::State::Running)
                break;
        }
        // Comes before the state is examined, so that what the firmware sent just before it
        // stopped is handled as well.
        uart.flush();
        if (state != AvrBoard::State::Running) {
            const QString what = state == AvrBoard::State::Crashed
                ? QStringLiteral("the firmware crashed")
                : QStringLiteral("the firmware went to sleep with interrupts off");
            say("crash", QStringLiteral("%1 at PC 0x%2, cycle %3")
                             .arg(what).arg(board.pc(), 4, 16, QLatin1Char('0')).arg(board.cycle()));
            // Kept apart from the loop's result, so that the failure still decides the exit code
            // if the loop returns another one.
            code = 3;
            QCoreApplication::exit(3);
        } else if (board.cycle() >= stopCycle) {
            QCoreApplication::exit(0);
        }
    });
    // An interval of 0 fires whenever the loop has no other events waiting, which is as fast as
    // the host allows.
    slices.start(options.realTime ? 5 : 0);
    if (window)
        window->show();
    const int loop = QCoreApplication::exec();
    // The board and the module are still alive here, so the dump shows the screen as the run left
    // it, after a crash too.
    writeDump();
    return code ? code : loop;
}

} // namespace

int main(int argc, char *argv[])
{
    // Writing to a pipe or socket whose reader has gone then returns an error instead of killing
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
    DotrelLcd::Log::setProgram("dotrel-avr");
    DotrelLcd::Log::installQtHandler();
    // By the time this returns, the board, the module and the rest are destroyed, so anything they
    // log on the way out still comes before finish().
    const int code = run(argc, argv);
    DotrelLcd::Log::finish();
    return code;
}
