// SPDX-License-Identifier: MIT
#ifndef DOTREL_RECORDING_H
#define DOTREL_RECORDING_H

#include "dotrelcore_export.h"
#include "uDotrelTypes.h"
#include "uHD44780.h"
#include "uHD44780Rom.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>

QT_BEGIN_NAMESPACE
class QIODevice;
QT_END_NAMESPACE

namespace uDotrel {

/*! A recording of what an HD44780 module received, as dotrel-lcd --record writes it and
    dotrel-render --replay reads it; docs/recording.md describes the text format. */
namespace Recording {

class ReaderPrivate;

/*! The longest line, its line end included: a reader never holds more of one line. */
constexpr int MaxLineLength = 80;
/*! The latest time stamp, in milliseconds (over 31 years). */
constexpr qint64 MaxTime = 999999999999;
/*! Controller numbers run from 0 to this (a module with two controllers uses 0 and 1). */
constexpr int MaxController = 1;

/*! What the module was before the first event. */
struct DOTREL_CORE_EXPORT Header
{
    int columns = 20;
    int rows = 4;
    THD44780Rom rom = romA00;
    /*! The glass's colours with the backlight fully on and the contrast at 128. */
    TColor fore = 0;
    TColor back = 0;
    TColor panel = 0;

    /*! The module's controllers: two for a 4-row module of more than 80 cells up to 40 columns
        wide (a 40 x 4), each driving two of its rows, else one. */
    int controllers() const { return THD44780::ControllersFor(columns, rows); }
};

struct DOTREL_CORE_EXPORT Event
{
    enum Type {
        Instruction, /*!< value into the instruction register of controller */
        Data,        /*!< value into the data register of controller */
        Light,       /*!< value: the backlight, in percent of full */
        Contrast,    /*!< value: the contrast, 0-255, 128 the glass's own colours */
        End,         /*!< the recording stopped here */
        Chip,        /*!< controller becomes the chip value (THD44780::TVariant), just powered on */
    };
    qint64 time = 0; // milliseconds since the recording started
    Type type = Instruction;
    int controller = 0;
    int value = 0;
};

/*! The header's lines, up to the first event. */
DOTREL_CORE_EXPORT QByteArray headerText(const Header &header);
/*! One event's line, its line end included. */
DOTREL_CORE_EXPORT QByteArray eventLine(const Event &event);

/*! The glass's colours under \a lightPercent of the backlight and \a contrast, from its lit ones:
    without light the panel dims but stays visible; lower contrast fades the lit dots into the
    unlit ones, higher darkens the unlit ones towards the lit. */
DOTREL_CORE_EXPORT void glassColours(const Header &lit, int lightPercent, int contrast,
                                     TColor *fore, TColor *back, TColor *panel);

/*! Reads a recording line by line from a device; a bad line stops it with a message naming
    the file and the line. A last event line that is cut short (no line end, or it does not
    read) is where a recording that was cut off ends: reading stops before it, without an
    error, and warningString() says so. */
class DOTREL_CORE_EXPORT Reader
{
public:
    /*! Reads from \a device, naming it \a name in messages. */
    Reader(QIODevice *device, const QString &name);
    ~Reader();
    Reader(Reader &&other) noexcept;
    Reader &operator=(Reader &&other) noexcept;

    /*! Reads the header; false with errorString() set if it is not one. */
    bool readHeader(Header *header);
    /*! The next event; false at the end of the recording, with errorString() set if a line was
        bad. Nothing follows an End event. */
    bool next(Event *event);
    /*! Why reading stopped early, as "FILE:LINE: what is wrong"; empty if it did not. */
    QString errorString() const;
    /*! A cut last line at which reading stopped, as "FILE:LINE: what"; empty if there was none. */
    QString warningString() const;

private:
    std::unique_ptr<ReaderPrivate> d;
};

} // namespace Recording
} // namespace uDotrel

#endif // DOTREL_RECORDING_H
