// SPDX-License-Identifier: MIT
#ifndef LCDOPTIONS_H
#define LCDOPTIONS_H

#include "lines/gpiopins.h"
#include "lines/i2cbus.h"
#include "uHD44780.h"
#include "uHD44780Rom.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtNetwork/QHostAddress>

#include <optional>
#include <variant>

namespace DotrelLcd {

struct ProtocolInfo;

// Where to take connections, and the text it was given as, for messages.
struct Endpoint
{
    QHostAddress address;
    quint16 port = 0;
    QString text;
};

// What a dotrel-lcd command line asks for, every value checked on its own and against the
// others (the size against the protocol). What only opening a file or a line can tell, the
// program finds out as it builds the module.
struct LcdOptions
{
    int columns = 0;
    int rows = 0;
    uDotrel::THD44780Rom rom = uDotrel::romA00;
    uDotrel::THD44780::TVariant controller = uDotrel::THD44780::Hd44780;
    bool strict = false;
    bool headless = false;

    // The client's line: the network at listen, unless serial names the link to make.
    Endpoint listen;
    std::optional<QString> serial;
    const ProtocolInfo *protocol = nullptr; // ethlcd on the network
    QString protocolName; // as given, for the line's greeting

    std::optional<Endpoint> http;
    QStringList httpHosts; // names the web view is reached by, --http-host
    QString dump; // empty: SIGUSR1 dumps nothing
    // Given but empty, these are refused when opened, not taken for absent.
    std::optional<QString> keys;
    std::optional<QString> record;

    // A program run under the module (after --), driving it through the I2C bus i2cBus (-1:
    // none) and the backpacks on it, or through the GPIO pins of gpio.
    QStringList command;
    int i2cBus = -1;
    bool i2cFastPath = true; // writes through libdotrel-i2c-fastpath's ring
    bool skipPauses = true; // the program's short pauses skipped and counted in its time
    QList<Backpack> backpacks;
    GpioWiring gpio;

    // Return to the caller only once the module is up, and leave it running.
    bool background = false;
    QString pidFile; // empty: none
};

// A command line that ends the program before the module is built: --help or --version, whose
// text goes to standard output with code 0, or a mistake, told in one line (without the
// program's name) on standard error: code 1 for one the parser finds, such as an unknown
// option, 2 for a value it cannot take.
struct CommandLineExit
{
    int code = 0;
    QString text;
};

// The options of \a arguments (the program's name first); the first mistake is the one told.
// A window wants a display server, so without --headless its absence is a mistake too.
// QCoreApplication has to exist, for the help's and version's text; --help-all, whose Qt
// options only QCommandLineParser::process() tells, exits there.
std::variant<LcdOptions, CommandLineExit> parseLcdOptions(const QStringList &arguments);

} // namespace DotrelLcd

#endif // LCDOPTIONS_H
