// SPDX-License-Identifier: MIT
#include "dotmatrixmodel.h"

#include "uDotrelGlyphs.h"

#include <QtCore/QTimer>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <utility>

namespace uDotrel {

namespace {

// Grid dimensions, dot size and gap pass through here. The limit matters because renderings store
// the dot size and gap as quint8: 300 becomes 255 instead of wrapping to 44, and -4 becomes 0.
int clampToByte(int value)
{
    return std::clamp(value, 0, 255);
}

} // namespace

// The grid, the character generator, the cursor and the record of changes.
class DotMatrixModelPrivate
{
public:
    int m_columns = 16;
    int m_rows = 2;
    // Holds m_columns * m_rows codes, with cell (x, y) at y * m_columns + x. A code is an index
    // into m_glyphs.
    std::vector<quint8> m_cells; // row after row
    // Source images as they were set, without the dot-row mask or colours. A setter can store one
    // without rendering it, so m_glyphs may lag behind until the next rendering.
    std::array<TTallGlyphImage, 256> m_glyphImages{};
    std::array<TTallGlyphImage, 5> m_cursorImages{};
    // Derived from m_glyphImages, the colours and the dot geometry by renderingOf(). A change to
    // any of these shows only after rendering again.
    std::array<TGlyphRendering, 256> m_glyphs{};
    std::array<TGlyphRendering, 5> m_cursors{};
    int m_dotRows = 7;
    int m_cellSize = 3;
    int m_cellGap = 1;
    QMargins m_padding;
    QSize m_naturalSize;
    TLCDColor m_scheme = lcdcStandard;
    TColor m_fore = 0;
    TColor m_back = 0;
    TColor m_panel = 0;
    QPoint m_cursor;
    TLCDCursorType m_cursorType = lcduFullMark;
    bool m_cursorVisible = false;
    bool m_cursorBlinks = true;
    bool m_cursorOverlay = false;
    // Toggles on every timeout, whether or not a cursor is shown.
    bool m_blinkOn = false;
    // Milliseconds, possibly with a fraction. The timer takes whole milliseconds only, so
    // advanceBlink() spreads the fraction over several phases.
    double m_blinkInterval = 375;
    qint64 m_blinkPhases = 0;  // since the interval was set
    qint64 m_blinkElapsed = 0; // ms, the same span
    QTimer *m_blinkTimer = nullptr;
    struct SecondCursor
    {
        bool visible = false;
        QPoint cell;
        // Kept as a plain image and rendered whenever state() is built, so it takes new colours
        // and geometry without renderGlyphs().
        TTallGlyphImage image{};
        bool blinks = false;
    } m_second;

    // Collects flags until endFrame() clears them, as m_changedCells collects cells.
    DotMatrixModel::Changes m_changes = DotMatrixModel::NoChange;
    QRegion m_changedCells;
    // Cache filled by the const state(), hence mutable, like the dirty flag and the build counter.
    mutable DotMatrixState m_state;
    mutable bool m_stateDirty = true;
    mutable quint64 m_stateBuilds = 0;
    bool m_codesMoved = false; // by the row operation under way

    explicit DotMatrixModelPrivate(DotMatrixModel *model)
        : q(model)
    {
    }

    void record(DotMatrixModel::Changes what);
    void recordCells(const QRect &cells);
    void announce(DotMatrixModel::Changes what);
    void resizeGrid(int columns, int rows);
    void clearRow(int y);
    void moveRow(int to, int from);
    void announceRows();
    void updateNaturalSize();
    void geometryWasChanged();
    bool storeColor(TColor &field, TColor color);
    void tellColors(TColor fore, TColor back, TColor panel, TLCDColor scheme);
    void tellCursor(QPoint was);
    TGlyphRendering renderingOf(const TTallGlyphImage &image) const;
    void restartBlinkPhases();
    bool cursorRendering(QPoint cell, const TGlyphRendering &shape, bool blinks,
                         TGlyphRendering &rendering) const;

    DotMatrixModel *const q;
};

DotMatrixModel::DotMatrixModel(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<DotMatrixModelPrivate>(this))
{
    d->m_cells.assign(size_t(d->m_columns) * d->m_rows, 0);
    // The colours must be set before the loops below, because renderingOf() copies them into each
    // rendering.
    const TColorScheme scheme = ColorSchemeColors(d->m_scheme);
    d->m_fore = scheme.fore;
    d->m_back = scheme.back;
    d->m_panel = scheme.panel;

    const std::array<TGlyphImage, 256> &builtIn = BuiltInFontImages();
    std::transform(builtIn.begin(), builtIn.end(), d->m_glyphImages.begin(), TallGlyphImage);
    const std::array<TGlyphImage, 5> &cursors = BuiltInCursorImages();
    std::transform(cursors.begin(), cursors.end(), d->m_cursorImages.begin(), TallGlyphImage);
    for (int code = 0; code < 256; ++code)
        d->m_glyphs[code] = d->renderingOf(d->m_glyphImages[code]);
    for (int cursor = 0; cursor < 5; ++cursor)
        d->m_cursors[cursor] = d->renderingOf(d->m_cursorImages[cursor]);
    d->updateNaturalSize();

    d->m_blinkTimer = new QTimer(this);
    // A coarse timer may miss its interval by several percent, which would drown the
    // whole-millisecond corrections made in advanceBlink().
    d->m_blinkTimer->setTimerType(Qt::PreciseTimer);
    d->m_blinkTimer->setInterval(int(d->m_blinkInterval));
    connect(d->m_blinkTimer, &QTimer::timeout, this, &DotMatrixModel::advanceBlink);
    d->m_blinkTimer->start();
}

DotMatrixModel::~DotMatrixModel() = default;

// The pointer goes stale when setSize() changes the grid, because resizeGrid() puts a new vector
// in place. Other writes alter the same buffer.
const quint8 *DotMatrixModel::codes() const
{
    return d->m_cells.data();
}

const TGlyphRendering &DotMatrixModel::glyphRendering(int code) const
{
    // The cast wraps any int into the table, so 256 reads entry 0 and -1 reads entry 255.
    return d->m_glyphs[quint8(code)];
}

int DotMatrixModel::columns() const
{
    return d->m_columns;
}

int DotMatrixModel::rows() const
{
    return d->m_rows;
}

TTallGlyphImage DotMatrixModel::glyphImage(int code) const
{
    return d->m_glyphImages[quint8(code)];
}

int DotMatrixModel::dotRows() const
{
    return d->m_dotRows;
}

int DotMatrixModel::cellSize() const
{
    return d->m_cellSize;
}

int DotMatrixModel::cellGap() const
{
    return d->m_cellGap;
}

QMargins DotMatrixModel::padding() const
{
    return d->m_padding;
}

QSize DotMatrixModel::naturalSize() const
{
    return d->m_naturalSize;
}

TLCDColor DotMatrixModel::colorScheme() const
{
    return d->m_scheme;
}

TColor DotMatrixModel::foreColor() const
{
    return d->m_fore;
}

TColor DotMatrixModel::backColor() const
{
    return d->m_back;
}

TColor DotMatrixModel::panelColor() const
{
    return d->m_panel;
}

int DotMatrixModel::cursorX() const
{
    return d->m_cursor.x();
}

int DotMatrixModel::cursorY() const
{
    return d->m_cursor.y();
}

TLCDCursorType DotMatrixModel::cursorType() const
{
    return d->m_cursorType;
}

bool DotMatrixModel::cursorVisible() const
{
    return d->m_cursorVisible;
}

bool DotMatrixModel::cursorBlinks() const
{
    return d->m_cursorBlinks;
}

bool DotMatrixModel::cursorOverlay() const
{
    return d->m_cursorOverlay;
}

double DotMatrixModel::blinkInterval() const
{
    return d->m_blinkInterval;
}

bool DotMatrixModel::blinkPhase() const
{
    return d->m_blinkOn;
}

bool DotMatrixModel::secondCursorVisible() const
{
    return d->m_second.visible;
}

QPoint DotMatrixModel::secondCursorPosition() const
{
    return d->m_second.cell;
}

bool DotMatrixModel::secondCursorBlinks() const
{
    return d->m_second.blinks;
}

DotMatrixModel::Changes DotMatrixModel::changes() const
{
    return d->m_changes;
}

QRegion DotMatrixModel::changedCells() const
{
    return d->m_changedCells;
}

quint64 DotMatrixModel::stateBuilds() const
{
    return d->m_stateBuilds;
}

// ---------------------------------------------------------------------------------------------
// Change record

void DotMatrixModelPrivate::record(DotMatrixModel::Changes what)
{
    // Sends no signal. Setters that leave the frame to their caller stop here, the others go
    // through announce().
    m_changes |= what;
    m_stateDirty = true;
}

void DotMatrixModelPrivate::recordCells(const QRect &cells)
{
    if (cells.isEmpty())
        return;
    m_changedCells += cells;
    record(DotMatrixModel::CellsChanged);
}

// Records first, so that a slot calling state() from changed() gets a rebuilt state.
void DotMatrixModelPrivate::announce(DotMatrixModel::Changes what)
{
    record(what);
    Q_EMIT q->changed();
}

// Empties the change record only. The cached state stays valid, since forgetting what changed
// alters nothing in the picture.
void DotMatrixModel::endFrame()
{
    d->m_changes = NoChange;
    d->m_changedCells = QRegion();
}

// The state borrows the cells and renderings; it is rebuilt only after something changed.
const DotMatrixState &DotMatrixModel::state() const
{
    if (!d->m_stateDirty)
        return d->m_state;
    d->m_stateDirty = false;
    ++d->m_stateBuilds;
    DotMatrixState &state = d->m_state;
    // Starting from a default state drops the cursor fields of the previous build, which the
    // branches below fill only for visible cursors.
    state = DotMatrixState();
    // Unique across models, so a renderer shown one model after another never mistakes them.
    static std::atomic<quint64> lastSerial{0};
    // Incremented before use, so the first state gets serial 1. The counter is atomic because
    // models may live in different threads.
    state.serial = ++lastSerial;
    state.columns = d->m_columns;
    state.rows = d->m_rows;
    state.cellSize = d->m_cellSize;
    state.cellGap = d->m_cellGap;
    state.dotRows = d->m_dotRows;
    state.padding = d->m_padding;
    state.panel = d->m_panel & 0xFFFFFF;
    // Borrowed pointers, not copies. Resizing the grid replaces the cell buffer and marks the
    // state dirty, so take state() again after such a change.
    state.cells = d->m_cells.data();
    state.glyphs = d->m_glyphs.data();
    if (d->m_cursorVisible) {
        state.cursorCell = d->m_cursor;
        state.cursorShown = d->cursorRendering(d->m_cursor, d->m_cursors[d->m_cursorType],
                                               d->m_cursorBlinks, state.cursor);
    }
    if (d->m_second.visible) {
        state.secondCursorCell = d->m_second.cell;
        // Unlike the main cursor, which uses its stored rendering, this one is rendered here from
        // its image.
        state.secondCursorShown = d->cursorRendering(d->m_second.cell, d->renderingOf(d->m_second.image),
                                                     d->m_second.blinks, state.secondCursor);
    }
    return state;
}

// What a cursor of \a shape at \a cell shows in this blink phase; false when it shows nothing.
bool DotMatrixModelPrivate::cursorRendering(QPoint cell, const TGlyphRendering &shape, bool blinks,
                                            TGlyphRendering &rendering) const
{
    // Filled in even when the result is false, so callers must go by the return value.
    rendering = shape;
    // Without overlay the cursor's dots stand alone: a steady cursor is shown in both phases, a
    // blinking one only while m_blinkOn is set.
    if (!m_cursorOverlay)
        return m_blinkOn || !blinks;
    // Overlaid, a blinking cursor alternates the whole cell lit with its dots over the character.
    if (blinks && m_blinkOn) {
        // Sets one bit for each dot row: with 7 rows, (1 << 7) - 1 = 0x7F in all five columns.
        rendering.image.fill(quint16((1u << m_dotRows) - 1));
        return true;
    }
    // Reached by a steady cursor and by a blinking one in its off phase. Only the dots are merged;
    // colours and sizes stay those of the cursor's rendering.
    const TGlyphRendering &character = m_glyphs[q->codeAt(cell.x(), cell.y())];
    for (int c = 0; c < 5; ++c)
        rendering.image[c] |= character.image[c];
    return true;
}

// ---------------------------------------------------------------------------------------------
// Grid and text

void DotMatrixModel::setColumns(int columns)
{
    setSize(columns, d->m_rows);
}

void DotMatrixModel::setRows(int rows)
{
    setSize(d->m_columns, rows);
}

void DotMatrixModel::setSize(int columns, int rows)
{
    // Keeps at least one column and one row, which the divisions by m_columns and the cursor
    // limits rely on. A request for 0 or -3 gives 1, and 300 gives 255.
    columns = std::max(clampToByte(columns), 1);
    rows = std::max(clampToByte(rows), 1);
    if (columns == d->m_columns && rows == d->m_rows)
        return;
    const int oldColumns = d->m_columns;
    const int oldRows = d->m_rows;
    const QPoint oldCursor = d->m_cursor;
    // A smaller grid may cut codes; a larger one only adds blanks.
    bool codesCut = false;
    // Index i is column i % oldColumns in row i / oldColumns. Going from 16 to 8 columns, a code
    // at index 9 sits in column 9 and is cut. This must run before resizeGrid() discards the old
    // cells.
    for (qsizetype i = 0; i < qsizetype(d->m_cells.size()) && !codesCut; ++i)
        codesCut = d->m_cells[size_t(i)] != 0 && (i % oldColumns >= columns || i / oldColumns >= rows);
    d->resizeGrid(columns, rows);
    // Both cursors are pulled inside the new grid before any signal goes out, so slots find a
    // consistent model. A cursor at column 15 moves to 7 when 8 columns remain.
    d->m_cursor.setX(std::min(d->m_cursor.x(), columns - 1));
    d->m_cursor.setY(std::min(d->m_cursor.y(), rows - 1));
    d->m_second.cell = QPoint(std::min(d->m_second.cell.x(), columns - 1),
                           std::min(d->m_second.cell.y(), rows - 1));
    d->geometryWasChanged();
    if (columns != oldColumns)
        Q_EMIT columnsChanged(columns);
    if (rows != oldRows)
        Q_EMIT rowsChanged(rows);
    if (codesCut)
        Q_EMIT codesChanged();
    d->tellCursor(oldCursor);
}

// Text keeps its cell (x, y) when the grid changes size.
void DotMatrixModelPrivate::resizeGrid(int columns, int rows)
{
    std::vector<quint8> cells(size_t(columns) * rows, 0);
    const int keptColumns = std::min(columns, m_columns);
    const int keptRows = std::min(rows, m_rows);
    // The two grids have different strides: in going from 16 to 20 columns, row 1 moves from
    // offset 16 to offset 20. m_columns must therefore keep its old value until the copy is done.
    for (int y = 0; y < keptRows; ++y)
        std::copy_n(m_cells.begin() + qsizetype(y) * m_columns, keptColumns,
                    cells.begin() + qsizetype(y) * columns);
    m_cells = std::move(cells);
    m_columns = columns;
    m_rows = rows;
}

quint8 DotMatrixModel::codeAt(int x, int y) const
{
    // Positions outside the grid read as code 0, so callers need no range check of their own.
    if (x < 0 || y < 0 || x >= d->m_columns || y >= d->m_rows)
        return 0;
    return d->m_cells[size_t(y) * d->m_columns + x];
}

// The address counts cells row after row, so a run continues on the next row, and what passes the
// last cell is dropped. Returns false without a signal for a negative address, one beyond the
// grid, or empty text.
bool DotMatrixModel::writeAt(int address, const QByteArray &text)
{
    const qsizetype cells = qsizetype(d->m_columns) * d->m_rows;
    if (address < 0)
        return false;
    // Zero for empty text or an address just past the end, negative for one further out. Both are
    // caught below.
    const qsizetype count = std::min<qsizetype>(text.size(), cells - address);
    if (count <= 0)
        return false;
    const auto *source = reinterpret_cast<const quint8 *>(text.constData());
    // Must be compared before the copy, which would make both sides equal.
    const bool same = std::equal(source, source + count, d->m_cells.begin() + address);
    std::copy_n(source, count, d->m_cells.begin() + address);
    // The run's cells, row by row.
    const qsizetype last = address + count - 1;
    const int firstRow = int(address / d->m_columns);
    const int lastRow = int(last / d->m_columns);
    for (int y = firstRow; y <= lastRow; ++y) {
        // On 16 columns, 5 codes from address 14 end at address 18. That gives columns 14 to 15 of
        // row 0 and columns 0 to 2 of row 1.
        const int from = y == firstRow ? int(address % d->m_columns) : 0;
        const int to = y == lastRow ? int(last % d->m_columns) : d->m_columns - 1;
        d->recordCells(QRect(from, y, to - from + 1, 1));
    }
    // A frame is asked for even if the codes are the same as before; codesChanged() is sent only
    // for a real difference.
    d->announce(CellsChanged);
    if (!same)
        Q_EMIT codesChanged();
    return true;
}

bool DotMatrixModel::writeLine(int x, int y, const QByteArray &text)
{
    if (x < 0 || y < 0 || x >= d->m_columns || y >= d->m_rows)
        return false;
    // Cut at the row's end, because writeAt() would carry on into the next row. At x = 10 of 16
    // columns, at most 6 codes are written.
    return writeAt(y * d->m_columns + x, text.left(d->m_columns - x));
}

void DotMatrixModelPrivate::clearRow(int y)
{
    if (y < 0 || y >= m_rows)
        return;
    const auto row = m_cells.begin() + qsizetype(y) * m_columns;
    // Accumulates over the rows of one operation, so a later blank row does not erase an earlier
    // change.
    m_codesMoved |= std::any_of(row, row + m_columns, [](quint8 code) { return code != 0; });
    std::fill_n(row, m_columns, 0);
    recordCells(QRect(0, y, m_columns, 1));
}

// Rows outside the grid read as blank.
void DotMatrixModelPrivate::moveRow(int to, int from)
{
    // A row that would come from beyond the grid is cleared instead. This is how scrolling and
    // deleting bring in blank rows.
    if (from < 0 || from >= m_rows) {
        clearRow(to);
        return;
    }
    const auto source = m_cells.begin() + qsizetype(from) * m_columns;
    const auto target = m_cells.begin() + qsizetype(to) * m_columns;
    // Compared before the copy, for the same reason as in writeAt(). Callers move by at least one
    // row, so source and target do not overlap.
    m_codesMoved |= !std::equal(source, source + m_columns, target);
    std::copy_n(source, m_columns, target);
    recordCells(QRect(0, to, m_columns, 1));
}

// After a row operation: one frame, and codesChanged() if any row took other codes.
void DotMatrixModelPrivate::announceRows()
{
    announce(DotMatrixModel::CellsChanged);
    // The flag is reset before the signal, so a row operation started from a codesChanged() slot
    // begins with a clean flag.
    if (std::exchange(m_codesMoved, false))
        Q_EMIT q->codesChanged();
}

bool DotMatrixModel::clearLine(int y)
{
    if (y < 0 || y >= d->m_rows)
        return false;
    d->clearRow(y);
    d->announceRows();
    return true;
}

void DotMatrixModel::clear()
{
    // Tests the whole grid at once, so it assigns the flag instead of accumulating it row by row.
    d->m_codesMoved = std::any_of(d->m_cells.begin(), d->m_cells.end(), [](quint8 code) { return code != 0; });
    std::fill(d->m_cells.begin(), d->m_cells.end(), 0);
    d->recordCells(QRect(0, 0, d->m_columns, d->m_rows));
    d->announceRows();
}

void DotMatrixModel::scrollUp(int n)
{
    if (n <= 0 || n > d->m_rows)
        return;
    // Goes from the top down so that each row is read before it is overwritten. With 3 rows and n
    // = 1, row 0 takes row 1, row 1 takes row 2, and row 2 takes row 3, which is outside and so
    // blank.
    for (int y = 0; y < d->m_rows; ++y)
        d->moveRow(y, y + n);
    d->announceRows();
}

void DotMatrixModel::scrollDown(int n)
{
    if (n <= 0 || n > d->m_rows)
        return;
    // Goes from the bottom up for the same reason: a row moving down would otherwise overwrite one
    // still to be read.
    for (int y = d->m_rows - 1; y >= 0; --y)
        d->moveRow(y, y - n);
    d->announceRows();
}

void DotMatrixModel::deleteLines(int y, int n)
{
    if (n <= 0 || n > d->m_rows || y < 0 || y > d->m_rows - 1)
        return;
    // Rows above y stay. With 4 rows, y = 1 and n = 2, row 1 takes row 3, and rows 2 and 3 become
    // blank.
    for (int row = y; row < d->m_rows; ++row)
        d->moveRow(row, row + n);
    d->announceRows();
}

void DotMatrixModel::insertLines(int y, int n)
{
    if (n <= 0 || n > d->m_rows || y < 0 || y > d->m_rows - 1)
        return;
    // With 4 rows, y = 1 and n = 2, only row 3 is moved, from row 1; rows 1 and 2 are then
    // cleared. If y + n reaches past the grid, nothing moves and the rows from y down are cleared.
    for (int row = d->m_rows - 1; row >= y + n; --row)
        d->moveRow(row, row - n);
    for (int row = y; row < std::min(y + n, d->m_rows); ++row)
        d->clearRow(row);
    d->announceRows();
}

// ---------------------------------------------------------------------------------------------
// Character generator

TGlyphRendering DotMatrixModelPrivate::renderingOf(const TTallGlyphImage &image) const
{
    TGlyphRendering rendering;
    const quint16 rows = quint16((1u << m_dotRows) - 1); // bits below the last row are no dots
    for (int c = 0; c < 5; ++c)
        rendering.image[c] = image[c] & rows;
    // Only 24 bits are a colour; the top byte must not tell equal renderings apart.
    rendering.fore = m_fore & 0xFFFFFF;
    rendering.back = m_back & 0xFFFFFF;
    rendering.panel = m_panel & 0xFFFFFF;
    // The casts to one byte lose nothing, as setCellSize() and setCellGap() hold both values to 0
    // to 255.
    rendering.cellSize = quint8(m_cellSize);
    rendering.cellGap = quint8(m_cellGap);
    rendering.dotRows = quint8(m_dotRows);
    return rendering;
}

void DotMatrixModel::setGlyphImage(int code, const TTallGlyphImage &image, bool render)
{
    d->m_glyphImages[quint8(code)] = image;
    // Without rendering, the old glyph stays on show until renderGlyph(), renderGlyphs() or a
    // setter that calls it picks up the new image.
    if (!render)
        return;
    d->m_glyphs[quint8(code)] = d->renderingOf(image);
    d->announce(GlyphsChanged);
}

void DotMatrixModel::setGlyphImages(int first, const TTallGlyphImage *images, int count)
{
    first = std::clamp(first, 0, 256);
    // Keeps the run inside the table: from 250 at most 6 images are taken, from 256 none. The
    // array must hold as many images as are taken.
    count = std::clamp(count, 0, 256 - first);
    if (count == 0)
        return;
    for (int i = 0; i < count; ++i) {
        d->m_glyphImages[first + i] = images[i];
        d->m_glyphs[first + i] = d->renderingOf(images[i]);
    }
    d->announce(GlyphsChanged);
}

TTallGlyphImage DotMatrixModel::cursorImage(TLCDCursorType type) const
{
    // The type indexes the image array directly, so values outside the range must stop here.
    if (type < lcduUnderline || type > lcduInsert)
        return {};
    return d->m_cursorImages[type];
}

void DotMatrixModel::setCursorImage(TLCDCursorType type, const TTallGlyphImage &image, bool render)
{
    if (type < lcduUnderline || type > lcduInsert)
        return;
    d->m_cursorImages[type] = image;
    if (!render)
        return;
    d->m_cursors[type] = d->renderingOf(image);
    d->announce(GlyphsChanged);
}

// Rebuilds all renderings from the stored images and records the change without a signal. Callers
// announce it once their other changes are in place.
void DotMatrixModel::renderGlyphs()
{
    for (int code = 0; code < 256; ++code)
        d->m_glyphs[code] = d->renderingOf(d->m_glyphImages[code]);
    for (int cursor = 0; cursor < 5; ++cursor)
        d->m_cursors[cursor] = d->renderingOf(d->m_cursorImages[cursor]);
    d->record(GlyphsChanged);
}

void DotMatrixModel::renderGlyph(int code)
{
    d->m_glyphs[quint8(code)] = d->renderingOf(d->m_glyphImages[quint8(code)]);
    d->record(GlyphsChanged);
}

// ---------------------------------------------------------------------------------------------
// Dot geometry

void DotMatrixModelPrivate::updateNaturalSize()
{
    DotMatrixState geometry;
    geometry.columns = m_columns;
    geometry.rows = m_rows;
    geometry.cellSize = m_cellSize;
    geometry.cellGap = m_cellGap;
    geometry.dotRows = m_dotRows;
    geometry.padding = m_padding;
    m_naturalSize = geometry.naturalSize();
}

// Views resize first, then repaint what the new geometry shows.
void DotMatrixModelPrivate::geometryWasChanged()
{
    // The size must be up to date before geometryChanged(), since views read naturalSize() to
    // resize. Recording first also makes state() fresh for those slots.
    updateNaturalSize();
    record(DotMatrixModel::GeometryChanged);
    Q_EMIT q->geometryChanged();
    announce(DotMatrixModel::GeometryChanged);
}

void DotMatrixModel::setDotRows(int rows)
{
    // Values out of range are refused, not clamped as the cell size is.
    if (rows == d->m_dotRows || rows < kMinDotRows || rows > kMaxDotRows)
        return;
    d->m_dotRows = rows;
    // Renderings carry the row count and are masked by it, so they are rebuilt before the geometry
    // signals let views read them.
    renderGlyphs();
    d->geometryWasChanged();
    Q_EMIT dotRowsChanged(rows);
}

void DotMatrixModel::setCellSize(int size)
{
    size = clampToByte(size);
    if (size == d->m_cellSize)
        return;
    d->m_cellSize = size;
    renderGlyphs();
    d->geometryWasChanged();
    Q_EMIT cellSizeChanged(size);
}

void DotMatrixModel::setCellGap(int gap)
{
    gap = clampToByte(gap);
    if (gap == d->m_cellGap)
        return;
    d->m_cellGap = gap;
    renderGlyphs();
    d->geometryWasChanged();
    Q_EMIT cellGapChanged(gap);
}

void DotMatrixModel::setPadding(const QMargins &padding)
{
    if (padding == d->m_padding || padding.left() < 0 || padding.top() < 0 || padding.right() < 0
        || padding.bottom() < 0)
        return;
    // No glyph is rendered again, because a rendering holds no padding.
    d->m_padding = padding;
    d->geometryWasChanged();
    Q_EMIT paddingChanged(padding);
}

// ---------------------------------------------------------------------------------------------
// Colours

// Tells each colour that differs from the one given, once all are stored.
void DotMatrixModelPrivate::tellColors(TColor fore, TColor back, TColor panel, TLCDColor scheme)
{
    if (m_scheme != scheme)
        Q_EMIT q->colorSchemeChanged(m_scheme);
    if (m_fore != fore)
        Q_EMIT q->foreColorChanged(m_fore);
    if (m_back != back)
        Q_EMIT q->backColorChanged(m_back);
    if (m_panel != panel)
        Q_EMIT q->panelColorChanged(m_panel);
}

void DotMatrixModel::setColorScheme(TLCDColor scheme)
{
    if (scheme == d->m_scheme || scheme < lcdcCustom || scheme >= ColorSchemeCount())
        return;
    const TColor fore = d->m_fore;
    const TColor back = d->m_back;
    const TColor panel = d->m_panel;
    const TLCDColor oldScheme = std::exchange(d->m_scheme, scheme);
    // Switching to lcdcCustom keeps the present colours and changes only the scheme.
    if (scheme != lcdcCustom) {
        const TColorScheme colors = ColorSchemeColors(scheme);
        d->m_fore = colors.fore;
        d->m_back = colors.back;
        d->m_panel = colors.panel;
    }
    // Glyphs take the new colours before changed() goes out, and the single colour signals follow
    // last, when everything is consistent.
    renderGlyphs();
    d->announce(ColorsChanged);
    d->tellColors(fore, back, panel, oldScheme);
}

// A stored colour switches to lcdcCustom; true when it differs.
bool DotMatrixModelPrivate::storeColor(TColor &field, TColor color)
{
    if (color == field)
        return false;
    field = color;
    m_scheme = lcdcCustom;
    record(DotMatrixModel::ColorsChanged);
    return true;
}

// A stored colour waits for the next rendering: callers set several before they render once.
void DotMatrixModel::setForeColor(TColor color)
{
    // Saved first because storeColor() overwrites the scheme. The other two colours are passed at
    // their present values below, so no signal is sent for them.
    const TLCDColor scheme = d->m_scheme;
    const TColor was = d->m_fore;
    if (d->storeColor(d->m_fore, color))
        d->tellColors(was, d->m_back, d->m_panel, scheme);
}

void DotMatrixModel::setBackColor(TColor color)
{
    const TLCDColor scheme = d->m_scheme;
    const TColor was = d->m_back;
    if (d->storeColor(d->m_back, color))
        d->tellColors(d->m_fore, was, d->m_panel, scheme);
}

void DotMatrixModel::setPanelColor(TColor color)
{
    const TLCDColor scheme = d->m_scheme;
    const TColor was = d->m_panel;
    if (d->storeColor(d->m_panel, color))
        d->tellColors(d->m_fore, d->m_back, was, scheme);
}

void DotMatrixModel::setColors(TColor fore, TColor back, TColor panel)
{
    const TLCDColor scheme = d->m_scheme;
    const TColor oldFore = d->m_fore;
    const TColor oldBack = d->m_back;
    const TColor oldPanel = d->m_panel;
    // The results are ignored here: tellColors() finds the differences from the saved values. All
    // three are stored before the one rendering, so no mixed set of colours is drawn.
    d->storeColor(d->m_fore, fore);
    d->storeColor(d->m_back, back);
    d->storeColor(d->m_panel, panel);
    renderGlyphs();
    d->announce(ColorsChanged);
    d->tellColors(oldFore, oldBack, oldPanel, scheme);
}

// ---------------------------------------------------------------------------------------------
// Cursor

// Tells each coordinate that moved from \a was, then the move once.
void DotMatrixModelPrivate::tellCursor(QPoint was)
{
    if (m_cursor.x() != was.x())
        Q_EMIT q->cursorXChanged(m_cursor.x());
    if (m_cursor.y() != was.y())
        Q_EMIT q->cursorYChanged(m_cursor.y());
    if (m_cursor != was)
        Q_EMIT q->cursorPositionChanged(m_cursor);
}

// A single coordinate moves quietly: callers move both, then ask for a frame.
void DotMatrixModel::setCursorX(int x)
{
    // A coordinate outside the grid is ignored, whereas setCursorPosition() clamps it.
    if (x == d->m_cursor.x() || x < 0 || x >= d->m_columns)
        return;
    const QPoint was = d->m_cursor;
    d->m_cursor.setX(x);
    d->record(CursorChanged);
    d->tellCursor(was);
}

void DotMatrixModel::setCursorY(int y)
{
    if (y == d->m_cursor.y() || y < 0 || y >= d->m_rows)
        return;
    const QPoint was = d->m_cursor;
    d->m_cursor.setY(y);
    d->record(CursorChanged);
    d->tellCursor(was);
}

void DotMatrixModel::setCursorPosition(int x, int y)
{
    // On a 16 by 2 grid, (20, -1) becomes (15, 0).
    const QPoint position(std::clamp(x, 0, d->m_columns - 1), std::clamp(y, 0, d->m_rows - 1));
    if (position == d->m_cursor)
        return;
    const QPoint was = std::exchange(d->m_cursor, position);
    // Moving a hidden cursor needs no frame or new state, as state() reads the position only for a
    // visible one. Showing it later announces the change.
    if (d->m_cursorVisible)
        d->announce(CursorChanged);
    d->tellCursor(was);
}

void DotMatrixModel::setCursorType(TLCDCursorType type)
{
    if (type == d->m_cursorType || type < lcduUnderline || type > lcduInsert)
        return;
    d->m_cursorType = type;
    d->announce(CursorChanged);
    Q_EMIT cursorTypeChanged(type);
}

void DotMatrixModel::setCursorVisible(bool visible)
{
    if (visible == d->m_cursorVisible)
        return;
    d->m_cursorVisible = visible;
    d->announce(CursorChanged);
    Q_EMIT cursorVisibleChanged(visible);
}

void DotMatrixModel::setCursorBlinks(bool blinks)
{
    if (blinks == d->m_cursorBlinks)
        return;
    d->m_cursorBlinks = blinks;
    d->announce(CursorChanged);
    Q_EMIT cursorBlinksChanged(blinks);
}

void DotMatrixModel::setCursorOverlay(bool overlay)
{
    if (overlay == d->m_cursorOverlay)
        return;
    d->m_cursorOverlay = overlay;
    d->announce(CursorChanged);
    Q_EMIT cursorOverlayChanged(overlay);
}

void DotMatrixModel::setBlinkInterval(double milliseconds)
{
    // The negated comparison also refuses NaN, for which every ordered comparison is false. The
    // upper limit is there because the timer takes an int.
    if (milliseconds == d->m_blinkInterval || !(milliseconds >= 1) || milliseconds > INT_MAX)
        return;
    d->m_blinkInterval = milliseconds;
    d->restartBlinkPhases();
    Q_EMIT blinkIntervalChanged(milliseconds);
}

void DotMatrixModelPrivate::restartBlinkPhases()
{
    m_blinkPhases = 0;
    m_blinkElapsed = 0;
    // Counting starts afresh with the first interval rounded: 16.5 gives 17 ms. The phase itself
    // is not flipped.
    m_blinkTimer->setInterval(int(std::clamp<qint64>(std::llround(m_blinkInterval), 1, INT_MAX)));
}

void DotMatrixModel::advanceBlink()
{
    d->m_blinkOn = !d->m_blinkOn;
    // Set here because nothing is announced while both cursors are hidden.
    d->m_stateDirty = true;
    // Whole milliseconds per phase that add up to the interval on average.
    ++d->m_blinkPhases;
    // The time by which the phase now starting should end, counted from the restart. Rounding this
    // total, not each phase, keeps errors from adding up.
    const qint64 due = std::llround(double(d->m_blinkPhases + 1) * d->m_blinkInterval);
    // At 16.5 ms the first phase lasts 17. On its timeout due is 33, so next is 33 - 0 - 17 = 16.
    // On the following timeout due is 50, and next is 50 - 17 - 16 = 17.
    const qint64 next = std::max<qint64>(1, due - d->m_blinkElapsed - d->m_blinkTimer->interval());
    // Adds the phase just ended, so it must come before the interval is changed. This is the
    // planned time, not a measured one.
    d->m_blinkElapsed += d->m_blinkTimer->interval();
    // Setting the interval restarts a running timer, so it is left alone when the length stays the
    // same.
    if (next != d->m_blinkTimer->interval())
        d->m_blinkTimer->setInterval(int(std::min<qint64>(next, INT_MAX)));
    // Only a shown cursor changes the picture.
    if (d->m_cursorVisible || d->m_second.visible)
        d->announce(CursorChanged);
}

void DotMatrixModel::setSecondCursor(bool visible, int x, int y, const TTallGlyphImage &image,
                                     bool blinks)
{
    const QPoint cell(std::clamp(x, 0, d->m_columns - 1), std::clamp(y, 0, d->m_rows - 1));
    // While the cursor stays hidden, differences in cell, image or blinking are ignored and not
    // stored. While it stays shown, any of them counts as a change.
    if (visible == d->m_second.visible && (!visible || (cell == d->m_second.cell
                                                     && image == d->m_second.image
                                                     && blinks == d->m_second.blinks)))
        return;
    d->m_second.visible = visible;
    d->m_second.cell = cell;
    d->m_second.blinks = blinks;
    d->m_second.image = image;
    d->announce(CursorChanged);
}

} // namespace uDotrel
