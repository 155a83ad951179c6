// SPDX-License-Identifier: MIT
#include "uHD44780.h"

#include <algorithm>
#include <chrono>

namespace uDotrel {

namespace {

constexpr quint8 kBlank = 0x20;
constexpr int kLineLength = 40; // DDRAM positions per line in two-line mode
constexpr int kRowsTracked = 64;
constexpr int kGraphicCellColumns = THD44780::GraphicColumns / 5; // cells across the graphic RAM
constexpr int kGraphicCode = 0x80; // graphic mode lends the display codes 0x80-0xA7, one per cell

} // namespace

// The chip's registers and RAM and what the display still has to be told.
class THD44780Private
{
public:
    std::array<quint8, 80> FDDRAM{};
    std::array<quint8, 64> FCGRAM{};
    quint8 FAddress = 0;
    bool FCGRAMSelected = false;
    quint8 FDataRegister = 0;
    bool FIncrement = true;
    bool FShiftOnWrite = false;
    bool FDisplayOn = false;
    bool FCursorOn = false;
    bool FBlinkOn = false;
    bool FEightBit = true;
    bool FTwoLines = false;
    bool FTallFont = false;
    int FShift = 0;

    THD44780::TVariant FVariant = THD44780::Hd44780;
    int FFontTable = 0;
    bool FPowerOn = true;
    bool FGraphic = false;
    int FGraphicLine = 0;
    std::array<quint8, THD44780::GraphicColumns * THD44780::GraphicLines> FGRAM{};
    quint64 FDirtyGraphicCells = 0;

    bool FEnable = false;
    bool FLowNibbleNext = false;
    quint8 FHighNibble = 0;
    quint8 FReadLatch = 0;

    bool FSimulateTiming = false;
    THD44780::TClock FClock;
    qint64 FBusyUntil = 0;
    bool FHasEventTime = false;
    qint64 FEventTime = 0;

    bool FStrict = false;
    qint64 FPowerOnTime = 0;
    int FResetStep = 0; // function sets with 8-bit interface seen since power-on, up to 3
    qint64 FResetStepTime = 0;
    qint64 FEnableRiseTime = 0;
    bool FHighNibbleRS = false;
    bool FHalfIsRead = false;
    int FPatternAddressed = -1; // the CGRAM pattern the last address pointed into

    THD44780Rom FRom = romA00;
    bool FFullCells = false;
    bool FRomDirty = true;
    THD44780::TPart FPart = THD44780::WholeModule;
    QPointer<DotMatrixModel> FModel;
    QPointer<QObject> FView;
    int FColumns = 16;
    int FRows = 2;
    int FUpdateDepth = 0;
    bool FAllDirty = true;
    quint64 FDirtyRows = 0;
    quint8 FDirtyPatterns = 0;
    bool FCursorDirty = true;
};

THD44780::THD44780(DotMatrixModel *model, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<THD44780Private>())
{
    Reset();
    SetModel(model);
}

THD44780::~THD44780() = default;

DotMatrixModel *THD44780::Model() const
{
    return d->FModel;
}

THD44780::TPart THD44780::Part() const
{
    return d->FPart;
}

int THD44780::Columns() const
{
    return d->FColumns;
}

int THD44780::Rows() const
{
    return d->FRows;
}

THD44780Rom THD44780::Rom() const
{
    return d->FRom;
}

bool THD44780::FullCells() const
{
    return d->FFullCells;
}

bool THD44780::SimulateTiming() const
{
    return d->FSimulateTiming;
}

bool THD44780::Strict() const
{
    return d->FStrict;
}

bool THD44780::DisplayOn() const
{
    return d->FDisplayOn;
}

bool THD44780::CursorOn() const
{
    return d->FCursorOn;
}

bool THD44780::BlinkOn() const
{
    return d->FBlinkOn;
}

bool THD44780::TwoLines() const
{
    return d->FTwoLines;
}

bool THD44780::CGRAMSelected() const
{
    return d->FCGRAMSelected;
}

quint8 THD44780::AddressCounter() const
{
    return d->FAddress & 0x7F;
}

THD44780::TVariant THD44780::Variant() const
{
    return d->FVariant;
}

void THD44780::SetVariant(TVariant variant)
{
    if (variant == d->FVariant || variant < Hd44780 || variant > Ws0010)
        return;
    d->FVariant = variant;
    d->FRomDirty = true;
    Reset();
}

int THD44780::FontTable() const
{
    return d->FFontTable;
}

bool THD44780::PowerOn() const
{
    return d->FPowerOn;
}

bool THD44780::GraphicMode() const
{
    return d->FGraphic;
}

QByteArray THD44780::GraphicRAM() const
{
    return QByteArray(reinterpret_cast<const char *>(d->FGRAM.data()), int(d->FGRAM.size()));
}

// The glass is lit when the display is on and, on the WS0010, its DC/DC converter too.
bool THD44780::shown() const
{
    return d->FDisplayOn && d->FPowerOn;
}

bool THD44780::tallFont() const
{
    return d->FTallFont && !d->FTwoLines && !d->FGraphic;
}

bool THD44780::timed() const
{
    return d->FSimulateTiming || d->FStrict;
}

QObject *THD44780::view() const
{
    return d->FView.data();
}

void THD44780::SetModel(DotMatrixModel *model)
{
    attachView(nullptr, model);
}

void THD44780::attachView(QObject *view, DotMatrixModel *model)
{
    d->FView = view;
    if (model == d->FModel)
        return;
    if (d->FModel)
        disconnect(d->FModel, nullptr, this, nullptr);
    d->FModel = model;
    if (d->FModel) {
        adoptModelSize();
        connect(d->FModel, &DotMatrixModel::geometryChanged, this, &THD44780::adoptModelSize);
    }
    d->FRomDirty = true;
    Refresh();
}

// Someone resized the model behind the controller's back: the module takes that size for what
// it draws from now on, and redraws all of it at the next Refresh().
void THD44780::adoptModelSize()
{
    d->FColumns = d->FModel->columns();
    const int rows = d->FModel->rows();
    d->FRows = d->FPart == WholeModule ? rows : d->FPart == UpperHalf ? (rows + 1) / 2 : std::max(rows / 2, 1);
}

// The lower half starts below the upper one, which takes the odd row of an odd count.
int THD44780::firstRow() const
{
    return d->FPart == LowerHalf && d->FModel ? (d->FModel->rows() + 1) / 2 : 0;
}

void THD44780::SetPart(TPart part)
{
    if (part == d->FPart || part < WholeModule || part > LowerHalf)
        return;
    if (d->FModel && d->FPart == LowerHalf)
        d->FModel->setSecondCursor(false, 0, 0, {}, false);
    d->FPart = part;
    if (d->FModel)
        adoptModelSize();
    Refresh();
}

void THD44780::SetSize(int columns, int rows)
{
    columns = std::clamp(columns, 1, 255);
    rows = std::clamp(rows, 1, d->FPart == WholeModule ? 255 : 127);
    if (columns == d->FColumns && rows == d->FRows)
        return;
    d->FColumns = columns;
    d->FRows = rows;
    if (d->FModel)
        d->FModel->setSize(columns, d->FPart == WholeModule ? rows : 2 * rows);
    Refresh();
}

// CGRAM codes show as the glyphs of the controller's part; a controller alone has both mirrors.
quint8 THD44780::shownCode(quint8 code) const
{
    if (code >= 16 || d->FPart == WholeModule)
        return code;
    return quint8((code & 7) | (d->FPart == LowerHalf ? 8 : 0));
}

void THD44780::SetRom(THD44780Rom rom)
{
    if (rom == d->FRom || rom < romA00 || rom > romWs0010Ft11)
        return;
    d->FRom = rom;
    if (d->FVariant == Ws0010)
        return;
    d->FRomDirty = true;
    Refresh();
}

THD44780Rom THD44780::ShownRom() const
{
    return d->FVariant == Ws0010 ? THD44780Rom(romWs0010Ft00 + d->FFontTable) : d->FRom;
}

void THD44780::SetFullCells(bool value)
{
    if (value == d->FFullCells)
        return;
    d->FFullCells = value;
    if (d->FModel && !value)
        d->FModel->setCursorOverlay(false);
    Refresh();
}

int THD44780::cellRows() const
{
    if (!d->FFullCells)
        return d->FModel ? d->FModel->dotRows() : 7;
    return tallFont() ? 11 : 8; // graphic mode's lines are 8 dots high, as the 5 x 8 cell
}

void THD44780::Reset()
{
    d->FDDRAM.fill(kBlank);
    d->FCGRAM.fill(0);
    d->FAddress = 0;
    d->FCGRAMSelected = false;
    d->FDataRegister = kBlank;
    d->FIncrement = true;
    d->FShiftOnWrite = false;
    d->FDisplayOn = false;
    d->FCursorOn = false;
    d->FBlinkOn = false;
    d->FEightBit = true;
    d->FTwoLines = false;
    d->FTallFont = false;
    d->FShift = 0;
    if (d->FFontTable != 0)
        d->FRomDirty = true;
    d->FFontTable = 0;
    d->FGRAM.fill(0);
    d->FGraphicLine = 0;
    if (d->FGraphic)
        d->FRomDirty = true;
    d->FGraphic = false;
    d->FPowerOn = true;
    d->FLowNibbleNext = false;
    d->FBusyUntil = 0;
    d->FPowerOnTime = now();
    // The WS0010 resets itself without the HD44780's three function sets.
    d->FResetStep = d->FVariant == Ws0010 ? 3 : 0;
    d->FPatternAddressed = -1;
    Refresh();
}

// ---------------------------------------------------------------------------------------------
// Timing

qint64 THD44780::now() const
{
    if (d->FHasEventTime)
        return d->FEventTime;
    if (d->FClock)
        return d->FClock();
    // The steady clock is CLOCK_MONOTONIC, the clock that callers in other languages read too.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool THD44780::busy() const
{
    return timed() && now() < d->FBusyUntil;
}

void THD44780::startExecution(qint64 duration)
{
    if (timed())
        d->FBusyUntil = now() + duration;
}

void THD44780::SetSimulateTiming(bool value)
{
    if (value == d->FSimulateTiming)
        return;
    d->FSimulateTiming = value;
    d->FBusyUntil = 0;
}

void THD44780::SetClock(TClock clock)
{
    d->FClock = std::move(clock);
    d->FBusyUntil = 0;
    d->FPowerOnTime = now();
}

void THD44780::SetStrict(bool value)
{
    if (value == d->FStrict)
        return;
    d->FStrict = value;
    d->FBusyUntil = 0;
}

// ---------------------------------------------------------------------------------------------
// Strict checks

void THD44780::violation(bool data, quint8 value, const QString &message)
{
    const QString instruction = QStringLiteral("%1 0x%2")
                                    .arg(data ? QStringLiteral("data") : QStringLiteral("instruction"))
                                    .arg(value, 2, 16, QLatin1Char('0'));
    Q_EMIT StrictViolation(now() - d->FPowerOnTime, instruction, message);
}

void THD44780::checkWrite(bool data, quint8 value)
{
    if (busy())
        violation(data, value,
                  QStringLiteral("written while busy, %1 ns before the last instruction finished;"
                                 " the chip ignores it")
                      .arg(d->FBusyUntil - now()));
    if (!data) {
        checkResetSequence(value);
        return;
    }
    if (d->FResetStep < 3) {
        violation(data, value, QStringLiteral("data before the power-on reset sequence"));
        d->FResetStep = 3;
    }
    if (d->FCGRAMSelected && d->FPatternAddressed >= 0) {
        const int pattern = (d->FAddress & 0x3F) / (tallFont() ? 16 : 8);
        if (pattern != d->FPatternAddressed) {
            violation(data, value,
                      QStringLiteral("goes on into CGRAM pattern %1 without a new address; text "
                                     "needs a DDRAM address after the patterns")
                          .arg(pattern));
            d->FPatternAddressed = -1; // once per address
        }
    }
}

// After power-on the chip wants three function sets for an 8-bit interface, the first 40 ms
// after power-on, the second 4.1 ms after it and the third 100 us after that; only then is the
// interface width certain, whatever state a half-finished earlier transfer left behind.
void THD44780::checkResetSequence(quint8 instruction)
{
    if (d->FResetStep >= 3)
        return;
    const qint64 time = now();
    if ((instruction & 0xF0) != 0x30) {
        if (d->FStrict)
            violation(false, instruction,
                      QStringLiteral("before the power-on reset sequence (function set 0x30 three"
                                     " times)"));
        d->FResetStep = 3;
        return;
    }
    static constexpr qint64 waits[] = {PowerOnTime, ResetWaitFirst, ResetWaitSecond};
    const qint64 since = time - (d->FResetStep == 0 ? d->FPowerOnTime : d->FResetStepTime);
    if (d->FStrict && since < waits[d->FResetStep])
        violation(false, instruction,
                  QStringLiteral("reset step %1 came %2 us after the %3, under %4 us")
                      .arg(d->FResetStep + 1)
                      .arg(since / 1000)
                      .arg(d->FResetStep == 0 ? QStringLiteral("power-on")
                                           : QStringLiteral("step before"))
                      .arg(waits[d->FResetStep] / 1000));
    ++d->FResetStep;
    d->FResetStepTime = time;
}

// ---------------------------------------------------------------------------------------------
// Registers

void THD44780::WriteInstruction(quint8 value)
{
    if (d->FStrict)
        checkWrite(false, value);
    else
        checkResetSequence(value);
    if (d->FSimulateTiming && busy())
        return;
    if (value == 0x01 && d->FVariant == Ws0010)
        startExecution(Ws0010ClearTime);
    else
        startExecution(value == 0x01 || (value & 0xFE) == 0x02 ? ClearHomeTime : InstructionTime);
    execute(value);
    flush();
    Q_EMIT Written(false, value);
}

void THD44780::WriteData(quint8 value)
{
    if (d->FStrict)
        checkWrite(true, value);
    else
        d->FResetStep = 3;
    if (d->FSimulateTiming && busy())
        return;
    startExecution(InstructionTime);
    writeRam(value);
    flush();
    Q_EMIT Written(true, value);
}

quint8 THD44780::ReadBusyFlagAndAddress() const
{
    return quint8((busy() ? 0x80 : 0x00) | (d->FAddress & 0x7F));
}

quint8 THD44780::ReadData()
{
    if (d->FSimulateTiming && busy())
        return d->FDataRegister;
    startExecution(InstructionTime);
    const quint8 value = d->FDataRegister;
    d->FAddress = nextAddress(d->FAddress, d->FIncrement);
    loadDataRegister();
    d->FCursorDirty = true;
    flush();
    return value;
}

void THD44780::execute(quint8 instruction)
{
    if (d->FGraphic && (instruction & 0xC0)) { // graphic column or line address
        if (instruction & 0x80)
            d->FAddress = quint8((instruction & 0x7F) % GraphicColumns);
        else
            d->FGraphicLine = instruction & 0x01;
        loadDataRegister();
    } else if (instruction & 0x80) { // set DDRAM address
        d->FAddress = instruction & 0x7F;
        d->FCGRAMSelected = false;
        d->FPatternAddressed = -1;
        loadDataRegister();
        d->FCursorDirty = true;
    } else if (instruction & 0x40) { // set CGRAM address
        d->FAddress = instruction & 0x3F;
        d->FCGRAMSelected = true;
        d->FPatternAddressed = d->FAddress / (tallFont() ? 16 : 8);
        loadDataRegister();
        d->FCursorDirty = true;
    } else if (instruction & 0x20) { // function set
        const bool twoLines = instruction & 0x08;
        const bool tallFont = instruction & 0x04;
        d->FEightBit = instruction & 0x10;
        if (d->FVariant == Ws0010 && (instruction & 0x03) != d->FFontTable) {
            d->FFontTable = instruction & 0x03;
            d->FRomDirty = true;
        }
        if (twoLines != d->FTwoLines || tallFont != d->FTallFont) {
            d->FTwoLines = twoLines;
            d->FTallFont = tallFont;
            d->FDirtyPatterns = 0xFF;
            if (d->FFullCells)
                d->FRomDirty = true; // the cell's height changes with the font
            markAll();
        }
    } else if (instruction & 0x10) { // cursor or display shift
        const bool right = instruction & 0x04;
        if (d->FVariant == Ws0010 && (instruction & 0x03) == 0x03) {
            setMode(instruction & 0x08, instruction & 0x04);
        } else if (instruction & 0x08) {
            if (!d->FGraphic)
                shiftDisplay(!right);
        } else {
            d->FAddress = nextAddress(d->FAddress, right);
            loadDataRegister();
            d->FCursorDirty = true;
        }
    } else if (instruction & 0x08) { // display on/off control
        const bool displayOn = instruction & 0x04;
        if (displayOn != d->FDisplayOn) {
            d->FDisplayOn = displayOn;
            markAll();
        }
        d->FCursorOn = instruction & 0x02;
        d->FBlinkOn = instruction & 0x01;
        d->FCursorDirty = true;
    } else if (instruction & 0x04) { // entry mode set
        d->FIncrement = instruction & 0x02;
        d->FShiftOnWrite = instruction & 0x01;
    } else if (instruction & 0x02) { // return home
        d->FAddress = 0;
        d->FGraphicLine = 0;
        d->FCGRAMSelected = false;
        if (d->FShift != 0) {
            d->FShift = 0;
            markAll();
        }
        d->FCursorDirty = true;
    } else if (instruction & 0x01) { // clear display
        d->FDDRAM.fill(kBlank);
        if (d->FVariant == Ws0010) {
            d->FGRAM.fill(0);
            d->FGraphicLine = 0;
            d->FDirtyGraphicCells = ~quint64(0);
        }
        d->FAddress = 0;
        d->FCGRAMSelected = false;
        d->FIncrement = true;
        d->FShift = 0;
        markAll();
    }
}

void THD44780::writeRam(quint8 value)
{
    if (d->FGraphic) {
        const int column = d->FAddress % GraphicColumns;
        d->FGRAM[d->FGraphicLine * GraphicColumns + column] = value;
        d->FDirtyGraphicCells |= quint64(1) << (d->FGraphicLine * kGraphicCellColumns + column / 5);
    } else if (d->FCGRAMSelected) {
        d->FCGRAM[d->FAddress & 0x3F] = value;
        markPattern(d->FAddress & 0x3F);
    } else {
        const int index = ddramIndex(d->FAddress);
        d->FDDRAM[index] = value;
        markIndex(index);
        if (d->FShiftOnWrite)
            shiftDisplay(d->FIncrement);
    }
    d->FAddress = nextAddress(d->FAddress, d->FIncrement);
    d->FCursorDirty = true;
}

// CGRAM wraps within its 64 bytes; DDRAM runs through 0x00-0x4F on one line, and on two lines
// through 0x00-0x27 then 0x40-0x67, skipping the gap between them.
quint8 THD44780::nextAddress(quint8 address, bool forward) const
{
    // A graphic line's columns run round within the line.
    if (d->FGraphic)
        return quint8((address % GraphicColumns + (forward ? 1 : GraphicColumns - 1)) % GraphicColumns);
    if (d->FCGRAMSelected)
        return quint8((address + (forward ? 1 : -1)) & 0x3F);
    if (!d->FTwoLines) {
        const int index = ddramIndex(address);
        return quint8((index + (forward ? 1 : 79)) % 80);
    }
    if (forward) {
        if (address == 0x27)
            return 0x40;
        if (address >= 0x67)
            return 0x00;
        return quint8(address + 1);
    }
    if (address == 0x40)
        return 0x27;
    if (address == 0x00)
        return 0x67;
    return quint8(address - 1);
}

// Addresses in the gap between the two lines have no RAM of their own; they fold back into a line.
int THD44780::ddramIndex(quint8 address) const
{
    if (!d->FTwoLines)
        return address % 80;
    return (address & 0x40 ? kLineLength : 0) + (address & 0x3F) % kLineLength;
}

void THD44780::loadDataRegister()
{
    if (d->FGraphic) {
        d->FDataRegister = d->FGRAM[d->FGraphicLine * GraphicColumns + d->FAddress % GraphicColumns];
        return;
    }
    d->FDataRegister = d->FCGRAMSelected ? d->FCGRAM[d->FAddress & 0x3F] : d->FDDRAM[ddramIndex(d->FAddress)];
}

// Graphic mode and character mode draw from different RAM; power off darkens the glass and keeps
// both.
void THD44780::setMode(bool graphic, bool powerOn)
{
    if (powerOn != d->FPowerOn) {
        d->FPowerOn = powerOn;
        markAll();
    }
    if (graphic == d->FGraphic)
        return;
    d->FGraphic = graphic;
    d->FAddress = 0;
    d->FGraphicLine = 0;
    d->FCGRAMSelected = false;
    d->FRomDirty = true; // the display's codes 0x80-0xA7 go back to the ROM, or to the cells
    d->FDirtyPatterns = 0xFF;
    markAll();
    loadDataRegister();
}

void THD44780::shiftDisplay(bool left)
{
    d->FShift = (d->FShift + (left ? 1 : 79)) % 80;
    markAll();
}

QByteArray THD44780::CGRAM() const
{
    return QByteArray(reinterpret_cast<const char *>(d->FCGRAM.data()), int(d->FCGRAM.size()));
}

QByteArray THD44780::DDRAM() const
{
    return QByteArray(reinterpret_cast<const char *>(d->FDDRAM.data()), int(d->FDDRAM.size()));
}

// ---------------------------------------------------------------------------------------------
// Bus

quint8 THD44780::SetPinsAt(qint64 time, bool RS, bool RW, bool E, quint8 D)
{
    const bool hadTime = d->FHasEventTime;
    const qint64 oldTime = d->FEventTime;
    d->FHasEventTime = true;
    d->FEventTime = time;
    const quint8 result = SetPins(RS, RW, E, D);
    d->FHasEventTime = hadTime;
    d->FEventTime = oldTime;
    return result;
}

quint8 THD44780::SetPins(bool RS, bool RW, bool E, quint8 D)
{
    const bool rising = E && !d->FEnable;
    const bool falling = !E && d->FEnable;
    d->FEnable = E;

    if (d->FStrict && rising)
        d->FEnableRiseTime = now();
    if (d->FStrict && falling) {
        const qint64 width = now() - d->FEnableRiseTime;
        if (width < EnablePulseTime)
            violation(RS, D,
                      QStringLiteral("enable pulse of %1 ns, under %2 ns").arg(width).arg(EnablePulseTime));
    }
    // On a 4-bit bus both halves of a transfer share RS and RW; a change between them means
    // the two sides count halves differently.
    if (d->FStrict && !d->FEightBit && d->FLowNibbleNext && (rising || falling)) {
        if (RW != d->FHalfIsRead || (!RW && RS != d->FHighNibbleRS)) {
            violation(RS, D,
                      QStringLiteral("4-bit halves out of step: the second half has RS=%1 RW=%2,"
                                     " the first RS=%3 RW=%4")
                          .arg(int(RS)).arg(int(RW)).arg(int(d->FHighNibbleRS)).arg(int(d->FHalfIsRead)));
            d->FHighNibbleRS = RS; // once per pair
            d->FHalfIsRead = RW;
        }
    }

    if (RW) {
        if (falling && !d->FEightBit && !d->FLowNibbleNext) {
            d->FHalfIsRead = true;
            d->FHighNibbleRS = RS;
        }
        // The whole byte is read at the first strobe; a 4-bit bus then hands it out in halves.
        if (rising && !d->FLowNibbleNext)
            d->FReadLatch = RS ? ReadData() : ReadBusyFlagAndAddress();
        if (falling && !d->FEightBit)
            d->FLowNibbleNext = !d->FLowNibbleNext;
        if (!E)
            return D;
        if (d->FEightBit)
            return d->FReadLatch;
        const quint8 nibble = d->FLowNibbleNext ? quint8(d->FReadLatch << 4) : d->FReadLatch;
        return quint8((nibble & 0xF0) | (D & 0x0F));
    }

    if (!falling)
        return D;
    quint8 value = D;
    if (!d->FEightBit) {
        if (!d->FLowNibbleNext) {
            d->FHighNibble = D & 0xF0;
            d->FLowNibbleNext = true;
            d->FHighNibbleRS = RS;
            d->FHalfIsRead = false;
            return D;
        }
        value = quint8(d->FHighNibble | (D >> 4));
        d->FLowNibbleNext = false;
    }
    if (RS)
        WriteData(value);
    else
        WriteInstruction(value);
    return D;
}

// ---------------------------------------------------------------------------------------------
// Showing the state on the display

// Rows pair up with the two DDRAM lines: row y shows line y % 2, continued from where row y - 2
// left off, so a 20 x 4 module starts its rows at 0x00, 0x40, 0x14 and 0x54.
int THD44780::cellIndex(int x, int y) const
{
    const int columns = d->FColumns;
    const int line = y % 2;
    const int position = (y / 2) * columns + x;
    if (!d->FTwoLines) {
        if (line == 1 || position >= 80)
            return -1;
        return (position + d->FShift) % 80;
    }
    if (position >= kLineLength)
        return -1;
    return line * kLineLength + (position + d->FShift) % kLineLength;
}

bool THD44780::cellOfIndex(int index, int &x, int &y) const
{
    const int columns = d->FColumns;
    int line = 0;
    int position = 0;
    if (d->FTwoLines) {
        line = index / kLineLength;
        position = (index % kLineLength - d->FShift % kLineLength + kLineLength) % kLineLength;
    } else {
        position = (index - d->FShift + 80) % 80;
    }
    x = position % columns;
    y = line + 2 * (position / columns);
    return y < d->FRows;
}

void THD44780::markIndex(int index)
{
    if (!d->FModel || d->FAllDirty)
        return;
    int x = 0;
    int y = 0;
    if (!cellOfIndex(index, x, y))
        return;
    if (y >= kRowsTracked)
        d->FAllDirty = true;
    else
        d->FDirtyRows |= quint64(1) << y;
}

void THD44780::markAll()
{
    d->FAllDirty = true;
    d->FCursorDirty = true;
}

// In the 5 x 10 font a pattern takes 16 bytes and serves two codes.
void THD44780::markPattern(int cgramAddress)
{
    if (tallFont())
        d->FDirtyPatterns |= quint8(0x03 << (2 * (cgramAddress >> 4)));
    else
        d->FDirtyPatterns |= quint8(1 << (cgramAddress >> 3));
}

// Pattern rows hold the dots left to right in bits 4-0; the display wants columns. A cell shows
// as many rows as it has: 8 of a 5 x 8 pattern, the cursor line included, 11 of a 5 x 10 one.
TTallGlyphImage THD44780::patternImage(int code) const
{
    const bool tall = tallFont();
    const int base = tall ? (code >> 1) * 16 : code * 8;
    const int rows = std::min(cellRows(), tall ? 11 : 8);
    TTallGlyphImage image{};
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < 5; ++column)
            if (d->FCGRAM[base + row] & (0x10 >> column))
                image[column] |= quint16(1 << row);
    return image;
}

// The ROM's patterns go into the display's glyphs 16-255 once, and again whenever the ROM or the
// cell changes; CGRAM keeps 0-15.
void THD44780::loadRom()
{
    if (d->FFullCells) {
        d->FModel->setDotRows(cellRows());
        d->FModel->setCursorOverlay(true);
        d->FModel->setBlinkInterval(BlinkInterval);
    }
    const std::array<TTallGlyphImage, 256> &rom = HD44780RomImages(ShownRom());
    d->FModel->setGlyphImages(16, rom.data() + 16, 256 - 16);
    d->FDirtyPatterns = 0xFF;
    d->FCursorDirty = true;
}

void THD44780::Refresh()
{
    d->FRomDirty = true;
    d->FDirtyPatterns = 0xFF;
    markAll();
    flush();
}

void THD44780::BeginUpdate()
{
    ++d->FUpdateDepth;
}

void THD44780::EndUpdate()
{
    if (d->FUpdateDepth > 0 && --d->FUpdateDepth == 0)
        flush();
}

void THD44780::flush()
{
    if (!d->FModel || d->FUpdateDepth > 0)
        return;
    if (d->FRomDirty) {
        d->FRomDirty = false;
        loadRom();
        d->FDirtyGraphicCells = ~quint64(0);
    }
    if (d->FGraphic) {
        flushGraphic();
        return;
    }
    for (int code = 0; code < 8 && d->FDirtyPatterns; ++code) {
        if (!(d->FDirtyPatterns & (1 << code)))
            continue;
        const TTallGlyphImage image = patternImage(code);
        if (d->FPart == WholeModule)
            d->FModel->setGlyphImage(code + 8, image);
        d->FModel->setGlyphImage(shownCode(quint8(code)), image);
    }
    if (d->FDirtyPatterns)
        d->FCursorDirty = true;
    d->FDirtyPatterns = 0;

    const int columns = d->FColumns;
    const int rows = d->FRows;
    const int top = firstRow();
    QByteArray line(columns, char(kBlank));
    for (int y = 0; y < rows && (d->FAllDirty || d->FDirtyRows); ++y) {
        if (!d->FAllDirty && (y >= kRowsTracked || !(d->FDirtyRows & (quint64(1) << y))))
            continue;
        for (int x = 0; x < columns; ++x) {
            const int index = shown() ? cellIndex(x, y) : -1;
            line[x] = char(index < 0 ? kBlank : shownCode(d->FDDRAM[index]));
        }
        d->FModel->writeLine(0, top + y, line);
    }
    if (d->FAllDirty || d->FDirtyRows)
        d->FCursorDirty = true;
    d->FAllDirty = false;
    d->FDirtyRows = 0;

    if (d->FCursorDirty)
        flushCursor();
    d->FCursorDirty = false;
}

// With the chip's whole cell the display adds the cursor to the character: the cursor line for C,
// the whole cell lit in every other blink phase for B. Without it the cursor replaces the cell: a
// blinking full block stands for B, and for C alone the cell's own glyph with its bottom dot row
// lit, the nearest a 7-row cell has to the underline in the eighth row.
void THD44780::flushCursor()
{
    int x = 0;
    int y = 0;
    const bool shown = this->shown() && !d->FGraphic && (d->FCursorOn || d->FBlinkOn) && !d->FCGRAMSelected
                       && cellOfIndex(ddramIndex(d->FAddress), x, y)
                       && cellIndex(x, y) == ddramIndex(d->FAddress);
    if (d->FPart == LowerHalf) {
        flushSecondCursor(shown, x, firstRow() + y);
        return;
    }
    if (shown) {
        d->FModel->setCursorPosition(x, y);
        if (d->FFullCells) {
            TTallGlyphImage line{};
            line.fill(quint16(1 << (cellRows() - 1)));
            d->FModel->setCursorImage(lcduUnderline, line);
            d->FModel->setCursorImage(lcduFullSpace, TTallGlyphImage{});
            d->FModel->setCursorType(d->FCursorOn ? lcduUnderline : lcduFullSpace);
        } else {
            d->FModel->setCursorType(d->FBlinkOn ? lcduFullMark : lcduUnderline);
            if (!d->FBlinkOn) {
                const quint8 code = shownCode(d->FDDRAM[ddramIndex(d->FAddress)]);
                TTallGlyphImage image = d->FModel->glyphImage(code);
                for (quint16 &column : image)
                    column |= 0x40;
                d->FModel->setCursorImage(lcduUnderline, image);
            }
        }
        d->FModel->setCursorBlinks(d->FBlinkOn);
    }
    d->FModel->setCursorVisible(shown);
}

// Each cell within the graphic RAM's 20 x 2 cells shows its own code, whose glyph is the cell's
// five columns; cells past it stay dark, and so does the whole glass while it is not lit.
void THD44780::flushGraphic()
{
    const int columns = std::min(d->FColumns, kGraphicCellColumns);
    const int rows = std::min(d->FRows, GraphicLines);
    const int dotRows = cellRows();
    const quint16 rowMask = quint16((1 << std::min(dotRows, 8)) - 1);
    for (int y = 0; y < rows && d->FDirtyGraphicCells; ++y) {
        for (int x = 0; x < columns; ++x) {
            const int cell = y * kGraphicCellColumns + x;
            if (!(d->FDirtyGraphicCells & (quint64(1) << cell)))
                continue;
            TTallGlyphImage image{};
            for (int k = 0; k < 5; ++k)
                image[k] = quint16(d->FGRAM[y * GraphicColumns + x * 5 + k] & rowMask);
            d->FModel->setGlyphImage(kGraphicCode + cell, image);
        }
    }
    d->FDirtyGraphicCells = 0;
    d->FDirtyPatterns = 0;
    if (d->FAllDirty) {
        const int top = firstRow();
        QByteArray line(d->FColumns, char(kBlank));
        for (int y = 0; y < d->FRows; ++y) {
            for (int x = 0; x < d->FColumns; ++x)
                line[x] = char(shown() && x < columns && y < rows
                                   ? kGraphicCode + y * kGraphicCellColumns + x
                                   : kBlank);
            d->FModel->writeLine(0, top + y, line);
        }
    }
    d->FAllDirty = false;
    d->FDirtyRows = 0;
    if (d->FCursorDirty) {
        if (d->FPart == LowerHalf)
            d->FModel->setSecondCursor(false, 0, 0, {}, false);
        else
            d->FModel->setCursorVisible(false);
    }
    d->FCursorDirty = false;
}

// The lower half's cursor is the model's second one, drawn as the first would be: the shapes
// above made into one image.
void THD44780::flushSecondCursor(bool shown, int x, int y)
{
    TTallGlyphImage image{};
    bool blinks = d->FBlinkOn;
    if (!shown) {
        // nothing to draw
    } else if (d->FFullCells) {
        if (d->FCursorOn)
            image.fill(quint16(1 << (cellRows() - 1)));
    } else if (d->FBlinkOn) {
        image = d->FModel->cursorImage(lcduFullMark);
    } else {
        image = d->FModel->glyphImage(shownCode(d->FDDRAM[ddramIndex(d->FAddress)]));
        for (quint16 &column : image)
            column |= 0x40;
        blinks = false;
    }
    d->FModel->setSecondCursor(shown, x, y, image, blinks);
}

} // namespace uDotrel
