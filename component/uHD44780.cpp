// SPDX-License-Identifier: MIT
#include "uHD44780.h"

#include <algorithm>
#include <chrono>

namespace uDotrel {

namespace {

constexpr quint8 kBlank = 0x20;
constexpr int kLineLength = 40; // DDRAM positions per line in two-line mode
constexpr int kRowsTracked = 64;

} // namespace

THD44780::THD44780(DotMatrixModel *model, QObject *parent)
    : QObject(parent)
{
    Reset();
    SetModel(model);
}

THD44780::~THD44780() = default;

DotMatrixModel *THD44780::Model() const
{
    return FModel;
}

void THD44780::SetModel(DotMatrixModel *model)
{
    attachView(nullptr, model);
}

void THD44780::attachView(QObject *view, DotMatrixModel *model)
{
    FView = view;
    if (model == FModel)
        return;
    if (FModel)
        disconnect(FModel, nullptr, this, nullptr);
    FModel = model;
    if (FModel) {
        adoptModelSize();
        connect(FModel, &DotMatrixModel::geometryChanged, this, &THD44780::adoptModelSize);
    }
    FRomDirty = true;
    Refresh();
}

// Someone resized the model behind the controller's back: the module takes that size for what
// it draws from now on, and redraws all of it at the next Refresh().
void THD44780::adoptModelSize()
{
    FColumns = FModel->columns();
    const int rows = FModel->rows();
    FRows = FPart == WholeModule ? rows : FPart == UpperHalf ? (rows + 1) / 2 : std::max(rows / 2, 1);
}

// The lower half starts below the upper one, which takes the odd row of an odd count.
int THD44780::firstRow() const
{
    return FPart == LowerHalf && FModel ? (FModel->rows() + 1) / 2 : 0;
}

void THD44780::SetPart(TPart part)
{
    if (part == FPart || part < WholeModule || part > LowerHalf)
        return;
    if (FModel && FPart == LowerHalf)
        FModel->setSecondCursor(false, 0, 0, {}, false);
    FPart = part;
    if (FModel)
        adoptModelSize();
    Refresh();
}

void THD44780::SetSize(int columns, int rows)
{
    columns = std::clamp(columns, 1, 255);
    rows = std::clamp(rows, 1, FPart == WholeModule ? 255 : 127);
    if (columns == FColumns && rows == FRows)
        return;
    FColumns = columns;
    FRows = rows;
    if (FModel)
        FModel->setSize(columns, FPart == WholeModule ? rows : 2 * rows);
    Refresh();
}

// CGRAM codes show as the glyphs of the controller's part; a controller alone has both mirrors.
quint8 THD44780::shownCode(quint8 code) const
{
    if (code >= 16 || FPart == WholeModule)
        return code;
    return quint8((code & 7) | (FPart == LowerHalf ? 8 : 0));
}

void THD44780::SetRom(THD44780Rom rom)
{
    if (rom == FRom || (rom != romA00 && rom != romA02))
        return;
    FRom = rom;
    FRomDirty = true;
    Refresh();
}

void THD44780::SetFullCells(bool value)
{
    if (value == FFullCells)
        return;
    FFullCells = value;
    if (FModel && !value)
        FModel->setCursorOverlay(false);
    Refresh();
}

int THD44780::cellRows() const
{
    if (!FFullCells)
        return FModel ? FModel->dotRows() : 7;
    return tallFont() ? 11 : 8;
}

void THD44780::Reset()
{
    FDDRAM.fill(kBlank);
    FCGRAM.fill(0);
    FAddress = 0;
    FCGRAMSelected = false;
    FDataRegister = kBlank;
    FIncrement = true;
    FShiftOnWrite = false;
    FDisplayOn = false;
    FCursorOn = false;
    FBlinkOn = false;
    FEightBit = true;
    FTwoLines = false;
    FTallFont = false;
    FShift = 0;
    FLowNibbleNext = false;
    FBusyUntil = 0;
    FPowerOnTime = now();
    FResetStep = 0;
    FPatternAddressed = -1;
    Refresh();
}

// ---------------------------------------------------------------------------------------------
// Timing

qint64 THD44780::now() const
{
    if (FHasEventTime)
        return FEventTime;
    if (FClock)
        return FClock();
    // The steady clock is CLOCK_MONOTONIC, the clock that callers in other languages read too.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool THD44780::busy() const
{
    return timed() && now() < FBusyUntil;
}

void THD44780::startExecution(qint64 duration)
{
    if (timed())
        FBusyUntil = now() + duration;
}

void THD44780::SetSimulateTiming(bool value)
{
    if (value == FSimulateTiming)
        return;
    FSimulateTiming = value;
    FBusyUntil = 0;
}

void THD44780::SetClock(TClock clock)
{
    FClock = std::move(clock);
    FBusyUntil = 0;
    FPowerOnTime = now();
}

void THD44780::SetStrict(bool value)
{
    if (value == FStrict)
        return;
    FStrict = value;
    FBusyUntil = 0;
}

// ---------------------------------------------------------------------------------------------
// Strict checks

void THD44780::violation(bool data, quint8 value, const QString &message)
{
    const QString instruction = QStringLiteral("%1 0x%2")
                                    .arg(data ? QStringLiteral("data") : QStringLiteral("instruction"))
                                    .arg(value, 2, 16, QLatin1Char('0'));
    Q_EMIT StrictViolation(now() - FPowerOnTime, instruction, message);
}

void THD44780::checkWrite(bool data, quint8 value)
{
    if (busy())
        violation(data, value,
                  QStringLiteral("written while busy, %1 ns before the last instruction finished;"
                                 " the chip ignores it")
                      .arg(FBusyUntil - now()));
    if (!data) {
        checkResetSequence(value);
        return;
    }
    if (FResetStep < 3) {
        violation(data, value, QStringLiteral("data before the power-on reset sequence"));
        FResetStep = 3;
    }
    if (FCGRAMSelected && FPatternAddressed >= 0) {
        const int pattern = (FAddress & 0x3F) / (tallFont() ? 16 : 8);
        if (pattern != FPatternAddressed) {
            violation(data, value,
                      QStringLiteral("goes on into CGRAM pattern %1 without a new address; text "
                                     "needs a DDRAM address after the patterns")
                          .arg(pattern));
            FPatternAddressed = -1; // once per address
        }
    }
}

// After power-on the chip wants three function sets for an 8-bit interface, the first 40 ms
// after power-on, the second 4.1 ms after it and the third 100 us after that; only then is the
// interface width certain, whatever state a half-finished earlier transfer left behind.
void THD44780::checkResetSequence(quint8 instruction)
{
    if (FResetStep >= 3)
        return;
    const qint64 time = now();
    if ((instruction & 0xF0) != 0x30) {
        if (FStrict)
            violation(false, instruction,
                      QStringLiteral("before the power-on reset sequence (function set 0x30 three"
                                     " times)"));
        FResetStep = 3;
        return;
    }
    static constexpr qint64 waits[] = {PowerOnTime, ResetWaitFirst, ResetWaitSecond};
    const qint64 since = time - (FResetStep == 0 ? FPowerOnTime : FResetStepTime);
    if (FStrict && since < waits[FResetStep])
        violation(false, instruction,
                  QStringLiteral("reset step %1 came %2 us after the %3, under %4 us")
                      .arg(FResetStep + 1)
                      .arg(since / 1000)
                      .arg(FResetStep == 0 ? QStringLiteral("power-on")
                                           : QStringLiteral("step before"))
                      .arg(waits[FResetStep] / 1000));
    ++FResetStep;
    FResetStepTime = time;
}

// ---------------------------------------------------------------------------------------------
// Registers

void THD44780::WriteInstruction(quint8 value)
{
    if (FStrict)
        checkWrite(false, value);
    else
        checkResetSequence(value);
    if (FSimulateTiming && busy())
        return;
    startExecution(value == 0x01 || (value & 0xFE) == 0x02 ? ClearHomeTime : InstructionTime);
    execute(value);
    flush();
    Q_EMIT Written(false, value);
}

void THD44780::WriteData(quint8 value)
{
    if (FStrict)
        checkWrite(true, value);
    else
        FResetStep = 3;
    if (FSimulateTiming && busy())
        return;
    startExecution(InstructionTime);
    writeRam(value);
    flush();
    Q_EMIT Written(true, value);
}

quint8 THD44780::ReadBusyFlagAndAddress() const
{
    return quint8((busy() ? 0x80 : 0x00) | (FAddress & 0x7F));
}

quint8 THD44780::ReadData()
{
    if (FSimulateTiming && busy())
        return FDataRegister;
    startExecution(InstructionTime);
    const quint8 value = FDataRegister;
    FAddress = nextAddress(FAddress, FIncrement);
    loadDataRegister();
    FCursorDirty = true;
    flush();
    return value;
}

void THD44780::execute(quint8 instruction)
{
    if (instruction & 0x80) { // set DDRAM address
        FAddress = instruction & 0x7F;
        FCGRAMSelected = false;
        FPatternAddressed = -1;
        loadDataRegister();
        FCursorDirty = true;
    } else if (instruction & 0x40) { // set CGRAM address
        FAddress = instruction & 0x3F;
        FCGRAMSelected = true;
        FPatternAddressed = FAddress / (tallFont() ? 16 : 8);
        loadDataRegister();
        FCursorDirty = true;
    } else if (instruction & 0x20) { // function set
        const bool twoLines = instruction & 0x08;
        const bool tallFont = instruction & 0x04;
        FEightBit = instruction & 0x10;
        if (twoLines != FTwoLines || tallFont != FTallFont) {
            FTwoLines = twoLines;
            FTallFont = tallFont;
            FDirtyPatterns = 0xFF;
            FRomDirty = FFullCells; // the cell's height changes with the font
            markAll();
        }
    } else if (instruction & 0x10) { // cursor or display shift
        const bool right = instruction & 0x04;
        if (instruction & 0x08) {
            shiftDisplay(!right);
        } else {
            FAddress = nextAddress(FAddress, right);
            loadDataRegister();
            FCursorDirty = true;
        }
    } else if (instruction & 0x08) { // display on/off control
        const bool displayOn = instruction & 0x04;
        if (displayOn != FDisplayOn) {
            FDisplayOn = displayOn;
            markAll();
        }
        FCursorOn = instruction & 0x02;
        FBlinkOn = instruction & 0x01;
        FCursorDirty = true;
    } else if (instruction & 0x04) { // entry mode set
        FIncrement = instruction & 0x02;
        FShiftOnWrite = instruction & 0x01;
    } else if (instruction & 0x02) { // return home
        FAddress = 0;
        FCGRAMSelected = false;
        if (FShift != 0) {
            FShift = 0;
            markAll();
        }
        FCursorDirty = true;
    } else if (instruction & 0x01) { // clear display
        FDDRAM.fill(kBlank);
        FAddress = 0;
        FCGRAMSelected = false;
        FIncrement = true;
        FShift = 0;
        markAll();
    }
}

void THD44780::writeRam(quint8 value)
{
    if (FCGRAMSelected) {
        FCGRAM[FAddress & 0x3F] = value;
        markPattern(FAddress & 0x3F);
    } else {
        const int index = ddramIndex(FAddress);
        FDDRAM[index] = value;
        markIndex(index);
        if (FShiftOnWrite)
            shiftDisplay(FIncrement);
    }
    FAddress = nextAddress(FAddress, FIncrement);
    FCursorDirty = true;
}

// CGRAM wraps within its 64 bytes; DDRAM runs through 0x00-0x4F on one line, and on two lines
// through 0x00-0x27 then 0x40-0x67, skipping the gap between them.
quint8 THD44780::nextAddress(quint8 address, bool forward) const
{
    if (FCGRAMSelected)
        return quint8((address + (forward ? 1 : -1)) & 0x3F);
    if (!FTwoLines) {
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
    if (!FTwoLines)
        return address % 80;
    return (address & 0x40 ? kLineLength : 0) + (address & 0x3F) % kLineLength;
}

void THD44780::loadDataRegister()
{
    FDataRegister = FCGRAMSelected ? FCGRAM[FAddress & 0x3F] : FDDRAM[ddramIndex(FAddress)];
}

void THD44780::shiftDisplay(bool left)
{
    FShift = (FShift + (left ? 1 : 79)) % 80;
    markAll();
}

QByteArray THD44780::CGRAM() const
{
    return QByteArray(reinterpret_cast<const char *>(FCGRAM.data()), int(FCGRAM.size()));
}

QByteArray THD44780::DDRAM() const
{
    return QByteArray(reinterpret_cast<const char *>(FDDRAM.data()), int(FDDRAM.size()));
}

// ---------------------------------------------------------------------------------------------
// Bus

quint8 THD44780::SetPinsAt(qint64 time, bool RS, bool RW, bool E, quint8 D)
{
    const bool hadTime = FHasEventTime;
    const qint64 oldTime = FEventTime;
    FHasEventTime = true;
    FEventTime = time;
    const quint8 result = SetPins(RS, RW, E, D);
    FHasEventTime = hadTime;
    FEventTime = oldTime;
    return result;
}

quint8 THD44780::SetPins(bool RS, bool RW, bool E, quint8 D)
{
    const bool rising = E && !FEnable;
    const bool falling = !E && FEnable;
    FEnable = E;

    if (FStrict && rising)
        FEnableRiseTime = now();
    if (FStrict && falling) {
        const qint64 width = now() - FEnableRiseTime;
        if (width < EnablePulseTime)
            violation(RS, D,
                      QStringLiteral("enable pulse of %1 ns, under %2 ns").arg(width).arg(EnablePulseTime));
    }
    // On a 4-bit bus both halves of a transfer share RS and RW; a change between them means
    // the two sides count halves differently.
    if (FStrict && !FEightBit && FLowNibbleNext && (rising || falling)) {
        if (RW != FHalfIsRead || (!RW && RS != FHighNibbleRS)) {
            violation(RS, D,
                      QStringLiteral("4-bit halves out of step: the second half has RS=%1 RW=%2,"
                                     " the first RS=%3 RW=%4")
                          .arg(int(RS)).arg(int(RW)).arg(int(FHighNibbleRS)).arg(int(FHalfIsRead)));
            FHighNibbleRS = RS; // once per pair
            FHalfIsRead = RW;
        }
    }

    if (RW) {
        if (falling && !FEightBit && !FLowNibbleNext) {
            FHalfIsRead = true;
            FHighNibbleRS = RS;
        }
        // The whole byte is read at the first strobe; a 4-bit bus then hands it out in halves.
        if (rising && !FLowNibbleNext)
            FReadLatch = RS ? ReadData() : ReadBusyFlagAndAddress();
        if (falling && !FEightBit)
            FLowNibbleNext = !FLowNibbleNext;
        if (!E)
            return D;
        if (FEightBit)
            return FReadLatch;
        const quint8 nibble = FLowNibbleNext ? quint8(FReadLatch << 4) : FReadLatch;
        return quint8((nibble & 0xF0) | (D & 0x0F));
    }

    if (!falling)
        return D;
    quint8 value = D;
    if (!FEightBit) {
        if (!FLowNibbleNext) {
            FHighNibble = D & 0xF0;
            FLowNibbleNext = true;
            FHighNibbleRS = RS;
            FHalfIsRead = false;
            return D;
        }
        value = quint8(FHighNibble | (D >> 4));
        FLowNibbleNext = false;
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
    const int columns = FColumns;
    const int line = y % 2;
    const int position = (y / 2) * columns + x;
    if (!FTwoLines) {
        if (line == 1 || position >= 80)
            return -1;
        return (position + FShift) % 80;
    }
    if (position >= kLineLength)
        return -1;
    return line * kLineLength + (position + FShift) % kLineLength;
}

bool THD44780::cellOfIndex(int index, int &x, int &y) const
{
    const int columns = FColumns;
    int line = 0;
    int position = 0;
    if (FTwoLines) {
        line = index / kLineLength;
        position = (index % kLineLength - FShift % kLineLength + kLineLength) % kLineLength;
    } else {
        position = (index - FShift + 80) % 80;
    }
    x = position % columns;
    y = line + 2 * (position / columns);
    return y < FRows;
}

void THD44780::markIndex(int index)
{
    if (!FModel || FAllDirty)
        return;
    int x = 0;
    int y = 0;
    if (!cellOfIndex(index, x, y))
        return;
    if (y >= kRowsTracked)
        FAllDirty = true;
    else
        FDirtyRows |= quint64(1) << y;
}

void THD44780::markAll()
{
    FAllDirty = true;
    FCursorDirty = true;
}

// In the 5 x 10 font a pattern takes 16 bytes and serves two codes.
void THD44780::markPattern(int cgramAddress)
{
    if (tallFont())
        FDirtyPatterns |= quint8(0x03 << (2 * (cgramAddress >> 4)));
    else
        FDirtyPatterns |= quint8(1 << (cgramAddress >> 3));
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
            if (FCGRAM[base + row] & (0x10 >> column))
                image[column] |= quint16(1 << row);
    return image;
}

// The ROM's patterns go into the display's glyphs 16-255 once, and again whenever the ROM or the
// cell changes; CGRAM keeps 0-15.
void THD44780::loadRom()
{
    if (FFullCells) {
        FModel->setDotRows(cellRows());
        FModel->setCursorOverlay(true);
        FModel->setBlinkInterval(BlinkInterval);
    }
    const std::array<TTallGlyphImage, 256> &rom = HD44780RomImages(FRom);
    FModel->setGlyphImages(16, rom.data() + 16, 256 - 16);
    FDirtyPatterns = 0xFF;
    FCursorDirty = true;
}

void THD44780::Refresh()
{
    FRomDirty = true;
    FDirtyPatterns = 0xFF;
    markAll();
    flush();
}

void THD44780::BeginUpdate()
{
    ++FUpdateDepth;
}

void THD44780::EndUpdate()
{
    if (FUpdateDepth > 0 && --FUpdateDepth == 0)
        flush();
}

void THD44780::flush()
{
    if (!FModel || FUpdateDepth > 0)
        return;
    if (FRomDirty) {
        FRomDirty = false;
        loadRom();
    }
    for (int code = 0; code < 8 && FDirtyPatterns; ++code) {
        if (!(FDirtyPatterns & (1 << code)))
            continue;
        const TTallGlyphImage image = patternImage(code);
        if (FPart == WholeModule)
            FModel->setGlyphImage(code + 8, image);
        FModel->setGlyphImage(shownCode(quint8(code)), image);
    }
    if (FDirtyPatterns)
        FCursorDirty = true;
    FDirtyPatterns = 0;

    const int columns = FColumns;
    const int rows = FRows;
    const int top = firstRow();
    QByteArray line(columns, char(kBlank));
    for (int y = 0; y < rows && (FAllDirty || FDirtyRows); ++y) {
        if (!FAllDirty && (y >= kRowsTracked || !(FDirtyRows & (quint64(1) << y))))
            continue;
        for (int x = 0; x < columns; ++x) {
            const int index = FDisplayOn ? cellIndex(x, y) : -1;
            line[x] = char(index < 0 ? kBlank : shownCode(FDDRAM[index]));
        }
        FModel->writeLine(0, top + y, line);
    }
    if (FAllDirty || FDirtyRows)
        FCursorDirty = true;
    FAllDirty = false;
    FDirtyRows = 0;

    if (FCursorDirty)
        flushCursor();
    FCursorDirty = false;
}

// With the chip's whole cell the display adds the cursor to the character: the cursor line for C,
// the whole cell lit in every other blink phase for B. Without it the cursor replaces the cell: a
// blinking full block stands for B, and for C alone the cell's own glyph with its bottom dot row
// lit, the nearest a 7-row cell has to the underline in the eighth row.
void THD44780::flushCursor()
{
    int x = 0;
    int y = 0;
    const bool shown = FDisplayOn && (FCursorOn || FBlinkOn) && !FCGRAMSelected
                       && cellOfIndex(ddramIndex(FAddress), x, y)
                       && cellIndex(x, y) == ddramIndex(FAddress);
    if (FPart == LowerHalf) {
        flushSecondCursor(shown, x, firstRow() + y);
        return;
    }
    if (shown) {
        FModel->setCursorPosition(x, y);
        if (FFullCells) {
            TTallGlyphImage line{};
            line.fill(quint16(1 << (cellRows() - 1)));
            FModel->setCursorImage(lcduUnderline, line);
            FModel->setCursorImage(lcduFullSpace, TTallGlyphImage{});
            FModel->setCursorType(FCursorOn ? lcduUnderline : lcduFullSpace);
        } else {
            FModel->setCursorType(FBlinkOn ? lcduFullMark : lcduUnderline);
            if (!FBlinkOn) {
                const quint8 code = shownCode(FDDRAM[ddramIndex(FAddress)]);
                TTallGlyphImage image = FModel->glyphImage(code);
                for (quint16 &column : image)
                    column |= 0x40;
                FModel->setCursorImage(lcduUnderline, image);
            }
        }
        FModel->setCursorBlinks(FBlinkOn);
    }
    FModel->setCursorVisible(shown);
}

// The lower half's cursor is the model's second one, drawn as the first would be: the shapes
// above made into one image.
void THD44780::flushSecondCursor(bool shown, int x, int y)
{
    TTallGlyphImage image{};
    bool blinks = FBlinkOn;
    if (!shown) {
        // nothing to draw
    } else if (FFullCells) {
        if (FCursorOn)
            image.fill(quint16(1 << (cellRows() - 1)));
    } else if (FBlinkOn) {
        image = FModel->cursorImage(lcduFullMark);
    } else {
        image = FModel->glyphImage(shownCode(FDDRAM[ddramIndex(FAddress)]));
        for (quint16 &column : image)
            column |= 0x40;
        blinks = false;
    }
    FModel->setSecondCursor(shown, x, y, image, blinks);
}

} // namespace uDotrel
