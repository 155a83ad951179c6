// SPDX-License-Identifier: MIT
#ifndef UHD44780_H
#define UHD44780_H

#include "dotmatrixmodel.h"
#include "dotrelcore_export.h"
#include "uHD44780Rom.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace uDotrel {

class TDotrel;
class THD44780Private;

/*! An HD44780 dot-matrix LCD controller driving a DotMatrixModel, or the model of any view
    that has one (a TDotrel).

    The controller keeps its own 80-byte display data RAM (DDRAM) and 64-byte character generator
    RAM (CGRAM) and shows them on the display through its public operations: DDRAM through the
    module's row layout and the display shift, CGRAM as glyphs 0-7 and their mirrors 8-15, the
    address counter as the display's cursor, and codes 16-255 from its character ROM. The
    module's size is the model's: the controller sets it with SetSize and adopts the model's own
    when attached, or when someone else resizes the model (redrawn by Refresh()).

    With FullCells on, the display shows the chip's whole character cell: 8 dot rows with the
    cursor line, 11 in the 5 x 10 font, all rows of the CGRAM patterns, and the cursor as the chip
    draws it (C lights the cursor line under the character, B alternates the whole cell lit with
    the character every 409.6 ms). Off, the display keeps its own dot rows and cursor shapes.

    It is driven either register by register (WriteInstruction, WriteData, ReadBusyFlagAndAddress,
    ReadData) or pin by pin through SetPins, on a 4-bit or 8-bit bus as the function set selects.

    As a WS0010 (SetVariant) it is the OLED controller that takes the same instructions and a few
    more: the function set's FT1:FT0 choose the font table characters are drawn from, cursor/display shift with its two low bits
    set switches the internal power (PWR, bit 2) and graphic mode (G/C, bit 3), and in graphic mode
    each data byte lights a column of 8 dots, bit 0 at the top, at the column the DDRAM address
    sets (0-99) on the line the CGRAM address sets (0 or 1). The glass shows 5 such columns in each
    cell and a line in each cell row. */
class DOTREL_CORE_EXPORT THD44780 : public QObject
{
    Q_OBJECT

public:
    /*! Execution time of most instructions, in nanoseconds. */
    static constexpr qint64 InstructionTime = 37000;
    /*! Execution time of clear display and return home, in nanoseconds. */
    static constexpr qint64 ClearHomeTime = 1520000;

    /*! A monotonic clock in nanoseconds. */
    using TClock = std::function<qint64()>;

    /*! Creates a controller in its power-on state, showing on \a model if not null. */
    explicit THD44780(DotMatrixModel *model = nullptr, QObject *parent = nullptr);
    /*! Creates a controller showing on the model of \a display, a view such as TDotrel. */
    template <typename View, typename = std::enable_if_t<std::is_convertible_v<
                                 decltype(std::declval<View *>()->Model()), DotMatrixModel *>>>
    explicit THD44780(View *display, QObject *parent = nullptr)
        : THD44780(static_cast<DotMatrixModel *>(nullptr), parent)
    {
        SetDisplay(display);
    }
    ~THD44780() override;

    /*! The model the controller drives, or null. */
    DotMatrixModel *Model() const;
    /*! Drives \a model from now on, adopting its size, and redraws all of it. */
    void SetModel(DotMatrixModel *model);
    /*! The view handed to SetDisplay or the constructor, as a \a View; null when there is none,
        it is gone, or it is not a View. */
    template <typename View = TDotrel>
    View *Display() const
    {
        return qobject_cast<View *>(view());
    }
    /*! Drives the model of \a display, a view such as TDotrel, from now on. */
    template <typename View, typename = std::enable_if_t<std::is_convertible_v<
                                 decltype(std::declval<View *>()->Model()), DotMatrixModel *>>>
    void SetDisplay(View *display)
    {
        attachView(display, display ? display->Model() : nullptr);
    }
    /*! Drives no display from now on. */
    void SetDisplay(std::nullptr_t) { attachView(nullptr, nullptr); }

    /*! The rows of the model a controller drives. A module of more than 80 cells, such as a
        40 x 4, has two controllers, the upper one driving the upper half of the rows and the
        lower one the rest. Each has its own glyphs for its CGRAM: the upper half's codes 0-15
        show as glyphs 0-7, the lower half's as glyphs 8-15; and its own cursor: the upper
        controller's is the model's cursor, the lower one's the model's second cursor. */
    enum TPart { WholeModule, UpperHalf, LowerHalf };
    Q_ENUM(TPart)
    /*! The part of the model the controller drives (default WholeModule). */
    TPart Part() const;
    /*! Drives \a part of the model from now on and redraws it. */
    void SetPart(TPart part);
    /*! How many controllers a module of \a columns x \a rows has: two for four rows of more
        than 80 cells (40 x 4, 27 x 4), one otherwise. */
    static int ControllersFor(int columns, int rows)
    {
        return rows == 4 && columns * rows > 80 && columns <= 40 ? 2 : 1;
    }

    /*! The chip the controller is: the HD44780 itself or Winstar's WS0010. */
    enum TVariant { Hd44780, Ws0010 };
    Q_ENUM(TVariant)
    /*! The chip the controller is (default Hd44780). */
    TVariant Variant() const;
    /*! Makes the controller the chip \a variant in its power-on state (Reset). */
    void SetVariant(TVariant variant);
    /*! The WS0010's font table, FT1:FT0 of the last function set (0-3); always 0 on the HD44780. */
    int FontTable() const;
    /*! Whether the WS0010's internal power is on (always true on the HD44780). */
    bool PowerOn() const;
    /*! Whether the WS0010 is in graphic mode (always false on the HD44780). */
    bool GraphicMode() const;
    /*! The WS0010's graphic RAM: line 0's 100 columns, then line 1's; a byte is a column of 8
        dots, bit 0 at the top. */
    QByteArray GraphicRAM() const;
    /*! Columns and lines of the WS0010's graphic RAM. */
    static constexpr int GraphicColumns = 100;
    static constexpr int GraphicLines = 2;
    /*! Execution time of the WS0010's clear display, in nanoseconds. */
    static constexpr qint64 Ws0010ClearTime = 6200000;

    /*! Columns of the module (default 16, or the model's when one is attached). */
    int Columns() const;
    /*! Rows of the module (default 2, or the model's when one is attached); of its part when
        the controller drives one half. */
    int Rows() const;
    /*! Sets the module's size, 1-255 each, resizes the model to it and redraws. A controller
        driving one half takes \a rows for its half: the model gets twice as many. */
    void SetSize(int columns, int rows);

    /*! The character ROM codes 16-255 come from on the HD44780 (default romA00). */
    THD44780Rom Rom() const;
    /*! Switches the HD44780's character ROM and redraws the display with it. The WS0010 keeps
        the choice for when it is an HD44780 again: it draws from its font tables. */
    void SetRom(THD44780Rom rom);
    /*! The ROM the display's codes 16-255 are drawn from now: Rom() on the HD44780, on the WS0010
        the font table FT1:FT0 of the last function set chose (romWs0010Ft00 at power-on). */
    THD44780Rom ShownRom() const;
    /*! Whether the display shows the chip's whole character cell (default false). */
    bool FullCells() const;
    /*! Shows the chip's whole cell on the display, or leaves the display's cell as it is. */
    void SetFullCells(bool value);
    /*! Duration of one blink phase of the chip's cursor: 409.6 ms at 250 kHz. */
    static constexpr double BlinkInterval = 409.6;

    /*! Returns to the state of the internal reset at power-on: display cleared and off, 8-bit bus,
        one line, 5 x 8 font, increment without shift, CGRAM zeroed. */
    void Reset();

    /*! Writes \a value to the instruction register. Ignored while busy. */
    void WriteInstruction(quint8 value);
    /*! Writes \a value to the data register: into DDRAM or CGRAM at the address counter, which
        then moves as the entry mode says. Ignored while busy. */
    void WriteData(quint8 value);
    /*! The busy flag in bit 7 and the address counter in bits 6-0. */
    quint8 ReadBusyFlagAndAddress() const;
    /*! Reads the data register, loaded from RAM by the last address set, cursor shift or read,
        then moves the address counter and loads the data register again. Data written since
        the last load is not seen until the address is set again, as on the chip. */
    quint8 ReadData();

    /*! Sets the bus lines and returns what is on D7-D0 afterwards: the controller drives them
        while \a RW and \a E are high, otherwise they keep \a D. A write is latched on the falling
        edge of \a E; on a 4-bit bus the high nibble on D7-D4 comes first, then the low nibble. */
    quint8 SetPins(bool RS, bool RW, bool E, quint8 D);

    /*! Whether execution times are simulated: the busy flag stays set for an instruction's
        execution time and writes meanwhile are lost (default false). */
    bool SimulateTiming() const;
    /*! Switches simulated execution times on or off. */
    void SetSimulateTiming(bool value);
    /*! Replaces the clock that simulated timing runs on; an empty \a clock restores the
        monotonic system clock (CLOCK_MONOTONIC, as Python's time.monotonic_ns()). Power-on
        counts from the change. */
    void SetClock(TClock clock);
    /*! SetPins as it happens at \a time, in nanoseconds of the clock: for a driver that knows
        when its lines change, such as a bus whose bits take their time. */
    quint8 SetPinsAt(qint64 time, bool RS, bool RW, bool E, quint8 D);

    /*! Minimum width of the enable pulse, in nanoseconds. */
    static constexpr qint64 EnablePulseTime = 230;
    /*! Wait from power-on to the first instruction, in nanoseconds (2.7 V supply). */
    static constexpr qint64 PowerOnTime = 40000000;
    /*! Waits after the first and the second function set of the reset sequence. */
    static constexpr qint64 ResetWaitFirst = 4100000;
    static constexpr qint64 ResetWaitSecond = 100000;

    /*! Whether the controller reports what the silicon would not forgive (default false):
        writes while busy, short enable pulses, a missing or hurried power-on reset sequence,
        4-bit halves out of step, and data running on past the CGRAM pattern addressed. Busy
        follows the execution times then, for the busy flag too; writes are still taken unless
        SimulateTiming drops them. */
    bool Strict() const;
    /*! Switches the strict checks on or off. */
    void SetStrict(bool value);

Q_SIGNALS:
    /*! A rule was broken at \a time, nanoseconds after power-on, by \a instruction (as
        "instruction 0x01" or "data 0x41"); \a message says what the chip would have done. */
    void StrictViolation(qint64 time, const QString &instruction, const QString &message);
    /*! The chip took \a value into its instruction register (\a data false) or its data
        register, however it came: for a recording of everything that reached it. */
    void Written(bool data, quint8 value);

public:

    /*! Holds the display's updates back until the matching EndUpdate; calls nest. */
    void BeginUpdate();
    /*! Ends a BeginUpdate and, at the outermost level, brings the display up to date at once. */
    void EndUpdate();
    /*! Redraws the whole display, for instance after its size changed. */
    void Refresh();

    /*! The 64 bytes of CGRAM: eight 8-row patterns, bits 4-0 of a row from left to right. */
    QByteArray CGRAM() const;
    /*! The 80 bytes of DDRAM as the chip holds them: on two lines, addresses 0x00-0x27 and then
        0x40-0x67; on one line, addresses 0x00-0x4F. */
    QByteArray DDRAM() const;
    /*! Whether the display, the underline cursor and the blinking block are on, as the last
        display control instruction set them. */
    bool DisplayOn() const;
    bool CursorOn() const;
    bool BlinkOn() const;
    /*! Whether the function set chose two lines. */
    bool TwoLines() const;
    /*! Whether the address counter points into CGRAM (the last address set was a CGRAM one). */
    bool CGRAMSelected() const;
    /*! The address counter, as ReadBusyFlagAndAddress gives it without the busy flag. */
    quint8 AddressCounter() const;

private:
    // Called by the templates above, so exported; the helpers below are not.
    void attachView(QObject *view, DotMatrixModel *model);
    QObject *view() const;
    Q_DECL_HIDDEN void adoptModelSize();
    Q_DECL_HIDDEN int firstRow() const;
    Q_DECL_HIDDEN quint8 shownCode(quint8 code) const;
    Q_DECL_HIDDEN void flushSecondCursor(bool shown, int x, int y);
    Q_DECL_HIDDEN qint64 now() const;
    Q_DECL_HIDDEN bool busy() const;
    Q_DECL_HIDDEN void startExecution(qint64 duration);
    Q_DECL_HIDDEN void execute(quint8 instruction);
    Q_DECL_HIDDEN void writeRam(quint8 value);
    Q_DECL_HIDDEN quint8 nextAddress(quint8 address, bool forward) const;
    Q_DECL_HIDDEN int ddramIndex(quint8 address) const;
    Q_DECL_HIDDEN int cellIndex(int x, int y) const;
    Q_DECL_HIDDEN bool cellOfIndex(int index, int &x, int &y) const;
    Q_DECL_HIDDEN void loadDataRegister();
    Q_DECL_HIDDEN void shiftDisplay(bool left);
    Q_DECL_HIDDEN void markIndex(int index);
    Q_DECL_HIDDEN void markAll();
    Q_DECL_HIDDEN void markPattern(int cgramAddress);
    Q_DECL_HIDDEN bool tallFont() const;
    Q_DECL_HIDDEN int cellRows() const;
    Q_DECL_HIDDEN TTallGlyphImage patternImage(int code) const;
    Q_DECL_HIDDEN void loadRom();
    Q_DECL_HIDDEN void flush();
    Q_DECL_HIDDEN void flushCursor();
    Q_DECL_HIDDEN bool shown() const;
    Q_DECL_HIDDEN void setMode(bool graphic, bool powerOn);
    Q_DECL_HIDDEN void flushGraphic();
    Q_DECL_HIDDEN bool timed() const;
    Q_DECL_HIDDEN void violation(bool data, quint8 value, const QString &message);
    Q_DECL_HIDDEN void checkWrite(bool data, quint8 value);
    Q_DECL_HIDDEN void checkResetSequence(quint8 instruction);

    std::unique_ptr<THD44780Private> d;
};

} // namespace uDotrel

#endif // UHD44780_H
