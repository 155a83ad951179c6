// SPDX-License-Identifier: MIT
#include "app/options.h"

#include "protocols/registry.h"
#include "web/webrequest.h"

#include "uDotrelNames.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>

namespace DotrelLcd {

using uDotrel::NameChoices;
using uDotrel::NameOf;
using uDotrel::RomName;
using uDotrel::RomNameChoices;
using uDotrel::RomOfName;
using uDotrel::TNameKind;
using uDotrel::ValueOfName;

namespace {

// Fills columns and rows from text such as 20x4 and returns whether both are in range. The pattern
// admits one to three digits on each side, so toInt() can neither fail nor overflow. An empty
// text, a sign or a missing side fails to match and leaves both outputs untouched.
bool parseSize(const QString &text, int &columns, int &rows)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^(\\d{1,3})x(\\d{1,3})$")).match(text);
    if (!match.hasMatch())
        return false;
    columns = match.captured(1).toInt();
    rows = match.captured(2).toInt();
    // 0x4 and 300x4 both match the pattern and are turned down here. By then columns and rows hold
    // the bad numbers, so a caller may use them only after true.
    return columns >= 1 && columns <= 255 && rows >= 1 && rows <= 255;
}

// Splits ADDRESS:PORT into its two halves; --listen uses it, and so does --http when its text is
// more than a number. With [::1]:2425 the host becomes ::1 and the port 2425. The port is written
// only on success, while the address is touched as soon as the port number is good.
bool parseListen(const QString &text, QHostAddress &address, quint16 &port)
{
    // The last colon, because an IPv6 address has colons of its own: the first one in [::1]:2425
    // lies inside the address.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    QString host = text.left(colon);
    // QHostAddress reads an IPv6 address without the brackets that set it off from the port.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    // Read as a uint, wider than a port, so that 70000 is seen to be too large instead of wrapping
    // round to 4464. Nothing after the colon makes ok false.
    const uint number = text.mid(colon + 1).toUInt(&ok);
    // setAddress() reads literal addresses and looks up no names, so localhost:2425 fails here. It
    // comes last in the test, so a bad port leaves the address alone.
    if (!ok || number > 65535 || !address.setAddress(host))
        return false;
    port = quint16(number);
    return true;
}

QString protocolNames()
{
    return serialProtocolNames().join(QStringLiteral(", "));
}

// Without one of these the GUI application aborts; a platform named outright is the user's word.
bool displayReachable()
{
    // A variable that is set but empty counts as unset, so an empty DISPLAY does not pass for a
    // display server.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// The program after -- and the bus it gets; a mistake, or empty.
QString parseCommand(const QCommandLineParser &parser, const QCommandLineOption &i2cBusOption,
                     const QCommandLineOption &backpackOption,
                     const QCommandLineOption &gpioOption, LcdOptions &options)
{
    // Everything after -- arrives here unread, so the command's own options are not taken for the
    // module's. Words that belong to no option count as well, even without a --, and the check of
    // bus against command below then judges them.
    options.command = parser.positionalArguments();
    if (parser.isSet(gpioOption)) {
        QString error;
        // A wiring that cannot be read is told in the words parseGpioWiring() puts in error; they
        // become the one-line mistake unchanged.
        const std::optional<GpioWiring> wiring = parseGpioWiring(parser.value(gpioOption), &error);
        if (!wiring)
            return error;
        options.gpio = *wiring;
        // Both options would give the same command a way to drive the module. From here on at most
        // one of gpio and i2cBus is set, which lets one name stand for the run in the messages
        // below.
        if (parser.isSet(i2cBusOption))
            return QStringLiteral("--gpio and --i2c-bus exclude each other");
    }
    if (parser.isSet(i2cBusOption)) {
        bool ok = false;
        // i2cBus stays at -1 when the option is absent, and the checks below read a negative
        // number as no bus. A text that is no number leaves 0 here, which is why ok is tested
        // before the range.
        options.i2cBus = parser.value(i2cBusOption).toInt(&ok);
        if (!ok || options.i2cBus < 0 || options.i2cBus > 1023)
            return QStringLiteral("--i2c-bus wants a bus number, 0-1023");
    }
    // The option may be repeated, and values() returns its values in the order given. Appending
    // keeps that order, which matters because the first backpack is the one that drives this
    // module.
    for (const QString &text : parser.values(backpackOption)) {
        QString error;
        const std::optional<Backpack> backpack = parseBackpack(text, &error);
        if (!backpack)
            return error;
        // Two devices cannot share an address on one bus, whatever their kinds, so the address
        // alone is compared. A second backpack at address 39 is reported as 0x27, in hexadecimal
        // padded to two digits.
        for (const Backpack &other : std::as_const(options.backpacks)) {
            if (other.address == backpack->address)
                return QStringLiteral("--backpack: two backpacks at 0x%1")
                    .arg(other.address, 2, 16, QLatin1Char('0'));
        }
        options.backpacks.append(*backpack);
    }
    // Bus and backpacks need each other, so each is refused without the other. As the bus number
    // was range-checked above, a negative one here can only mean that --i2c-bus was not given.
    if (!options.backpacks.isEmpty() && options.i2cBus < 0)
        return QStringLiteral("--backpack applies only to an --i2c-bus");
    if (options.i2cBus >= 0 && options.backpacks.isEmpty())
        return QStringLiteral("--i2c-bus wants a --backpack to drive the module");
    // True for either way of running a command. The name beside it picks the option the messages
    // speak of; without a bus it reads --i2c-bus, but no message then uses it.
    const bool bus = options.i2cBus >= 0 || !options.gpio.isEmpty();
    const QString name = options.gpio.isEmpty() ? QStringLiteral("--i2c-bus")
                                                : QStringLiteral("--gpio");
    // The two sides differ exactly when one of the pair is missing: a bus with no command to run,
    // or a command with no bus to drive the module through. Both present or both absent goes on.
    if (bus != !options.command.isEmpty())
        return bus ? QStringLiteral("%1 wants the COMMAND to run, after --").arg(name)
                   : QStringLiteral("a COMMAND (after --) runs only with --i2c-bus or --gpio");
    // An ordinary run is done here; the rules below bind only a module that runs a command.
    if (!bus)
        return {};
#ifndef DOTREL_LCD_UMOCKDEV
    // Reached for --gpio as well as --i2c-bus, and after the checks above, so a contradictory
    // command line is told as such in this build too.
    return QStringLiteral("%1: this dotrel-lcd was built without umockdev").arg(name);
#endif
    // Asked with isSet() because --listen has a default value: value() would give an address even
    // when the user gave none. The options are looked up by name since their objects are local to
    // parseLcdOptions().
    if (parser.isSet(QStringLiteral("serial")) || parser.isSet(QStringLiteral("listen")))
        return QStringLiteral("%1 excludes --listen and --serial").arg(name);
    if (parser.isSet(QStringLiteral("background")))
        return QStringLiteral("--background does not go with a COMMAND, which the module "
                              "lives as long as");
    // A backpack has one enable line.
    if (options.columns * options.rows > 80)
        return QStringLiteral("%1 reaches one controller: 80 cells at most").arg(name);
    // An empty string tells the caller that there is no mistake.
    return {};
}

} // namespace

// Works in three stages: it declares the options, answers version and help, then checks value
// after value into an LcdOptions, leaving at the first mistake. The order of the checks therefore
// decides which of several mistakes the user hears about. parseCommand() comes last because it
// needs the size already filled in.
std::variant<LcdOptions, CommandLineExit> parseLcdOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A character LCD with an HD44780 controller on screen, driven over the network by the "
        "ethlcd protocol, as LCDd's hd44780 driver speaks it, or on a serial line (--serial) "
        "as a Matrix Orbital module or an LCDTerm adapter. With --headless it runs without a "
        "window or a display server."));
    parser.addHelpOption();
    parser.addVersionOption();
    // The last argument is the default, which value() returns when the option is absent. It passes
    // through the same check as a typed value, so a changed default must satisfy parseSize() too.
    const QCommandLineOption sizeOption(QStringLiteral("size"),
                                        QStringLiteral("Columns x rows of the module."),
                                        QStringLiteral("COLUMNSxROWS"), QStringLiteral("20x4"));
    // As this option has a default, only isSet() can tell whether the user gave it; the clashes
    // with --serial and with a COMMAND depend on that.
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
        QStringLiteral("Character ROM of the HD44780: %1. A WS0010 draws from the font table its "
                       "function set chooses instead.").arg(RomNameChoices()),
        QStringLiteral("ROM"), RomName(uDotrel::romA00));
    const QCommandLineOption controllerOption(
        QStringLiteral("controller"),
        QStringLiteral("The module's controller chip: %1.").arg(NameChoices(TNameKind::Controller)),
        QStringLiteral("CHIP"), NameOf(TNameKind::Controller, uDotrel::THD44780::Hd44780));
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
    const QCommandLineOption httpHostOption(
        QStringLiteral("http-host"),
        QStringLiteral("A name the web view is reached by besides its address and localhost, "
                       "such as the machine's DNS name when --http binds another address than "
                       "loopback; may be given again for more. Requests naming any other host "
                       "are refused, so that no other site's page reaches the view through a "
                       "name its DNS points here."),
        QStringLiteral("NAME"));
    const QCommandLineOption recordOption(
        QStringLiteral("record"),
        QStringLiteral("Write everything the module receives to FILE, with time stamps, for "
                       "dotrel-render --replay (docs/recording.md). A regular file is made "
                       "afresh; a FIFO or a device is written in place; a symbolic link is "
                       "refused."),
        QStringLiteral("FILE"));
    const QCommandLineOption backgroundOption(
        QStringLiteral("background"),
        QStringLiteral("Go on running in the background, and return (status 0) only once the "
                       "module takes clients: its line, --http, --keys and --record all in "
                       "place. A start that fails returns its status instead. Under systemd "
                       "(NOTIFY_SOCKET) the module also says READY=1 then."));
    const QCommandLineOption pidFileOption(
        QStringLiteral("pid-file"),
        QStringLiteral("Write the module's process id to FILE once it is up; removed on exit. A "
                       "FILE that exists already is refused."),
        QStringLiteral("FILE"));
    const QCommandLineOption i2cBusOption(
        QStringLiteral("i2c-bus"),
        QStringLiteral("Run COMMAND (after --) with /dev/i2c-N, seen by it alone (umockdev), "
                       "and the --backpack expanders on that bus; the module lives as long as "
                       "COMMAND and exits with its status."),
        QStringLiteral("N"));
    const QCommandLineOption backpackOption(
        QStringLiteral("backpack"),
        QStringLiteral("A backpack on the --i2c-bus: pcf8574, pcf8574a or mcp23008 at its "
                       "address, wired as pins= says: %1 (default standard; adafruit for "
                       "mcp23008). The first drives this module; each further one a module of "
                       "its own.")
            .arg(backpackPinsNames().join(QStringLiteral(", "))),
        QStringLiteral("KIND@ADDRESS[,pins=NAME]"));
    const QCommandLineOption i2cFastPathOption(
        QStringLiteral("i2c-fast-path"),
        QStringLiteral("on (the default): the --i2c-bus COMMAND's transfers that only write "
                       "reach the module through shared memory, each answered at once; off: "
                       "every call goes through umockdev."),
        QStringLiteral("on|off"), QStringLiteral("on"));
    // Declared without a default, because the default depends on --i2c-fast-path; it is worked out
    // below once that value is known.
    const QCommandLineOption programPausesOption(
        QStringLiteral("program-pauses"),
        QStringLiteral("skip (the default with the fast path): the --i2c-bus COMMAND's pauses of "
                       "up to 2 ms after a call on the bus return at once, and the module counts "
                       "them in the COMMAND's time; real: it sleeps them."),
        QStringLiteral("skip|real"));
    const QCommandLineOption gpioOption(
        QStringLiteral("gpio"),
        QStringLiteral("Run COMMAND (after --) with an RPi.GPIO of dotrel-lcd's own first on its "
                       "PYTHONPATH, whose pins (BCM numbers) drive the module's lines as WIRING "
                       "says, such as RS=7,E=8,D4=25,D5=24,D6=23,D7=18; RW and BL (backlight, "
                       "lit while low) may be wired too."),
        QStringLiteral("WIRING"));
    // An option missing from this list is unknown to the parser: giving it on the command line
    // would be an error, and isSet() would be false for it.
    parser.addOptions({sizeOption, listenOption, dumpOption, romOption, controllerOption, serialOption, protocolOption,
                       keysOption, headlessOption, strictOption, httpOption, httpHostOption,
                       recordOption, backgroundOption, pidFileOption, i2cBusOption,
                       backpackOption, i2cFastPathOption, programPausesOption, gpioOption});
    // This only shapes the help text. The parser does not enforce it; parseCommand() decides
    // whether a COMMAND has to be there.
    parser.addPositionalArgument(QStringLiteral("COMMAND"),
                                 QStringLiteral("After --: the program to run under the module."),
                                 QStringLiteral("[-- COMMAND [ARGUMENTS...]]"));

    // The version before the help, as QCommandLineParser::process() answers them.
    if (!parser.parse(arguments))
        return CommandLineExit{1, parser.errorText()};
    // parse(), unlike process(), prints nothing and does not exit, so version and help are
    // answered here, as text for the caller to print.
    if (parser.isSet(QStringLiteral("version")))
        return CommandLineExit{0, QCoreApplication::applicationName() + QLatin1Char(' ')
                                      + QCoreApplication::applicationVersion() + QLatin1Char('\n')};
    if (parser.isSet(QStringLiteral("help")))
        return CommandLineExit{0, parser.helpText()};
    // addHelpOption() registers this option along with --help. process() parses the arguments
    // again, prints the longer help and ends the program, so control does not come back.
    if (parser.isSet(QStringLiteral("help-all")))
        parser.process(arguments);

    const auto refused = [](const QString &mistake) { return CommandLineExit{2, mistake}; };
    // Filled in step by step as the checks pass. A refusal returns in its place, so no caller gets
    // a half-filled one.
    LcdOptions options;
    if (!parseSize(parser.value(sizeOption), options.columns, options.rows))
        return refused(QStringLiteral("--size wants COLUMNSxROWS, each 1-255, such as 20x4"));
    // Stored before parsing so that messages can quote the address as typed. parseListen() reads
    // this same text while it fills the other two fields of the endpoint.
    options.listen.text = parser.value(listenOption);
    if (!parseListen(options.listen.text, options.listen.address, options.listen.port))
        return refused(QStringLiteral("--listen wants ADDRESS:PORT, such as 127.0.0.1:2425"));

    const std::optional<uDotrel::THD44780Rom> rom = RomOfName(parser.value(romOption));
    if (!rom)
        return refused(QStringLiteral("--rom wants one of %1").arg(RomNameChoices()));
    options.rom = *rom;
    // The names map to plain integers, and an unknown one gives no value. The cast to TVariant
    // below rests on this check.
    const std::optional<int> chip = ValueOfName(TNameKind::Controller, parser.value(controllerOption));
    if (!chip)
        return refused(QStringLiteral("--controller wants one of %1").arg(NameChoices(TNameKind::Controller)));
    options.controller = uDotrel::THD44780::TVariant(*chip);
    // The WS0010's function set picks its font table; a ROM given as well would be ignored.
    if (options.controller == uDotrel::THD44780::Ws0010 && parser.isSet(romOption))
        return refused(QStringLiteral("--rom does not apply to the WS0010: its function set "
                                      "chooses one of its font tables (FT1:FT0)"));
    // Checked by whether an option was given, not by its value: an empty --serial must not fall
    // back to the network.
    if (parser.isSet(serialOption))
        options.serial = parser.value(serialOption);
    if (options.serial && options.serial->isEmpty())
        return refused(QStringLiteral("--serial wants the PATH of the link to make"));
    // Without --listen the endpoint still holds its default next to a serial path, so it is
    // serial, not listen, that tells which line is in use.
    if (options.serial && parser.isSet(listenOption))
        return refused(QStringLiteral("--listen and --serial exclude each other"));
    if (!options.serial && parser.isSet(protocolOption))
        return refused(QStringLiteral("--protocol applies only to a serial line (--serial)"));
    // On the network this holds the option's default, matrixorbital, while protocol points to
    // ethlcd. The name speaks for the line only when serial is set.
    options.protocolName = parser.value(protocolOption);
    options.protocol =
        options.serial ? protocolNamed(options.protocolName) : protocolNamed(u"ethlcd");
    // The null test has to come first, as the second part reads through the pointer. That part
    // turns down a protocol that is known but does not run on a serial line. Past this point
    // protocol is not null, which the size check below relies on.
    if (!options.protocol
        || (options.serial && options.protocol->line != ProtocolInfo::Line::Serial))
        return refused(QStringLiteral("--protocol wants one of %1").arg(protocolNames()));
    if (parser.isSet(httpOption)) {
#ifndef DOTREL_LCD_HTTP
        return refused(
            QStringLiteral("--http: this dotrel-lcd was built without Qt's HTTP server"));
#endif
        // Starts out as loopback with port 0 and the text as typed. A port alone replaces just the
        // port; a full ADDRESS:PORT has parseListen() replace both.
        Endpoint &http = options.http.emplace(Endpoint{QHostAddress(QHostAddress::LocalHost), 0,
                                                       parser.value(httpOption)});
        // A port alone is on the loopback address.
        bool ok = false;
        const uint number = http.text.toUInt(&ok);
        if (ok ? number > 65535 : !parseListen(http.text, http.address, http.port))
            return refused(
                QStringLiteral("--http wants [ADDRESS:]PORT, such as 8080 or 0.0.0.0:8080"));
        // In the other case parseListen() has set the port already, and number is 0 from the
        // failed conversion; assigning it would wipe that port out.
        if (ok)
            http.port = quint16(number);
        for (const QString &name : parser.values(httpHostOption)) {
            // Only asks whether the name has a normal form at all. What is stored is the name as
            // typed, so whoever compares it with a request has to normalise it first.
            if (WebRequest::normalName(name.toUtf8()).isEmpty())
                return refused(QStringLiteral("--http-host wants a host name or an address, "
                                              "such as lcd.example.org"));
            options.httpHosts.append(name);
        }
    } else if (parser.isSet(httpHostOption)) {
        return refused(QStringLiteral("--http-host applies only to the web view (--http)"));
    }
    // The qualification is needed: the variable being declared hides the function of the same
    // name, even within its own initialiser.
    const QString sizeProblem =
        DotrelLcd::sizeProblem(*options.protocol, options.columns, options.rows);
    // A command's bus has its own limit, checked with it.
    const bool command = parser.isSet(i2cBusOption) || parser.isSet(gpioOption);
    // With a command the protocol's limit gives way to the 80 cells parseCommand() allows: 20x4 is
    // exactly 80 and passes, 40x4 is 160 and does not.
    if (!sizeProblem.isEmpty() && !command)
        return refused(sizeProblem);

    options.headless = parser.isSet(headlessOption);
    // The environment is looked at only when a window is wanted, so a headless run starts without
    // any of the display variables.
    if (!options.headless && !displayReachable())
        return refused(QStringLiteral("no display server (DISPLAY/WAYLAND_DISPLAY unset); run "
                                      "under one, or with --headless"));
    // Standard output carries the module's own messages, which clients' scripts read.
    if (parser.value(recordOption) == QLatin1String("-"))
        return refused(QStringLiteral("--record wants a file or a FIFO, not standard output"));
    // value() returns an empty string for an absent option as well, so isSet() decides whether the
    // optional is filled. Only then can a given but empty name be told from none; keys follows the
    // same rule.
    if (parser.isSet(recordOption))
        options.record = parser.value(recordOption);
    if (parser.isSet(keysOption))
        options.keys = parser.value(keysOption);
    // Here absent and empty mean the same, so no isSet() is needed.
    options.dump = parser.value(dumpOption);
    options.strict = parser.isSet(strictOption);
    options.background = parser.isSet(backgroundOption);
    if (parser.isSet(pidFileOption)) {
        options.pidFile = parser.value(pidFileOption);
        // Readiness takes an empty name to mean that no pid file is wanted, so an empty one let
        // through here would be ignored without a word.
        if (options.pidFile.isEmpty())
            return refused(QStringLiteral("--pid-file wants a file name"));
    }
    const QString fastPath = parser.value(i2cFastPathOption);
    if (fastPath != QLatin1String("on") && fastPath != QLatin1String("off"))
        return refused(QStringLiteral("--i2c-fast-path wants on or off"));
    // The default is on, so the value alone cannot show that the option was given; isSet() can.
    if (parser.isSet(i2cFastPathOption) && !parser.isSet(i2cBusOption))
        return refused(QStringLiteral("--i2c-fast-path applies only to an --i2c-bus"));
    // Also true when there is no --i2c-bus, as the default is on, and skipPauses then follows it.
    // Both say something about the run only if i2cBus is not negative.
    options.i2cFastPath = fastPath == QLatin1String("on");
    // The ring carries the skipped time: without it, pauses are real.
    const QString pauses = parser.isSet(programPausesOption)
                               ? parser.value(programPausesOption)
                               : QLatin1String(options.i2cFastPath ? "skip" : "real");
    if (pauses != QLatin1String("skip") && pauses != QLatin1String("real"))
        return refused(QStringLiteral("--program-pauses wants skip or real"));
    if (parser.isSet(programPausesOption) && !parser.isSet(i2cBusOption))
        return refused(QStringLiteral("--program-pauses applies only to an --i2c-bus"));
    // Only a skip the user typed can fail here, because with the fast path off the default worked
    // out above is real.
    if (pauses == QLatin1String("skip") && !options.i2cFastPath)
        return refused(QStringLiteral("--program-pauses skip needs --i2c-fast-path on"));
    options.skipPauses = pauses == QLatin1String("skip");
    // Called without a bus or a command too, since it is what refuses a stray COMMAND or a
    // --backpack with no bus. It reads columns and rows from options and fills in command, i2cBus,
    // backpacks and gpio.
    if (const QString problem =
            parseCommand(parser, i2cBusOption, backpackOption, gpioOption, options);
        !problem.isEmpty())
        return refused(problem);
    return options;
}

} // namespace DotrelLcd
