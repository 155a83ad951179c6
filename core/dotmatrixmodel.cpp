// SPDX-License-Identifier: MIT
#include "dotmatrixmodel.h"

#include "uDotrelGlyphs.h"

#include <QtCore/QTimer>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

namespace uDotrel {

namespace {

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
    std::vector<quint8> m_cells; // row after row
    std::array<TTallGlyphImage, 256> m_glyphImages{};
    std::array<TTallGlyphImage, 5> m_cursorImages{};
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
    bool m_blinkOn = false;
    double m_blinkInterval = 375;
    qint64 m_blinkPhases = 0;  // since the interval was set
    qint64 m_blinkElapsed = 0; // ms, the same span
    QTimer *m_blinkTimer = nullptr;
    struct SecondCursor
    {
        bool visible = false;
        QPoint cell;
        TTallGlyphImage image{};
        bool blinks = false;
    } m_second;

    DotMatrixModel::Changes m_changes = DotMatrixModel::NoChange;
    QRegion m_changedCells;
    mutable DotMatrixState m_state;
    mutable bool m_stateDirty = true;
    mutable quint64 m_stateBuilds = 0;
};

DotMatrixModel::DotMatrixModel(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<DotMatrixModelPrivate>())
{
    d->m_cells.assign(size_t(d->m_columns) * d->m_rows, 0);
    const TColorScheme scheme = ColorSchemeColors(d->m_scheme);
    d->m_fore = scheme.fore;
    d->m_back = scheme.back;
    d->m_panel = scheme.panel;

    const std::array<TGlyphImage, 256> &builtIn = BuiltInFontImages();
    std::transform(builtIn.begin(), builtIn.end(), d->m_glyphImages.begin(), TallGlyphImage);
    const std::array<TGlyphImage, 5> &cursors = BuiltInCursorImages();
    std::transform(cursors.begin(), cursors.end(), d->m_cursorImages.begin(), TallGlyphImage);
    for (int code = 0; code < 256; ++code)
        d->m_glyphs[code] = renderingOf(d->m_glyphImages[code]);
    for (int cursor = 0; cursor < 5; ++cursor)
        d->m_cursors[cursor] = renderingOf(d->m_cursorImages[cursor]);
    updateNaturalSize();

    d->m_blinkTimer = new QTimer(this);
    d->m_blinkTimer->setTimerType(Qt::PreciseTimer);
    d->m_blinkTimer->setInterval(int(d->m_blinkInterval));
    connect(d->m_blinkTimer, &QTimer::timeout, this, &DotMatrixModel::advanceBlink);
    d->m_blinkTimer->start();
}

DotMatrixModel::~DotMatrixModel() = default;

const quint8 *DotMatrixModel::codes() const
{
    return d->m_cells.data();
}

const TGlyphRendering &DotMatrixModel::glyphRendering(int code) const
{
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

void DotMatrixModel::record(Changes what)
{
    d->m_changes |= what;
    d->m_stateDirty = true;
}

void DotMatrixModel::recordCells(const QRect &cells)
{
    if (cells.isEmpty())
        return;
    d->m_changedCells += cells;
    record(CellsChanged);
}

void DotMatrixModel::announce(Changes what)
{
    record(what);
    Q_EMIT changed();
}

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
    state = DotMatrixState();
    // Unique across models, so a renderer shown one model after another never mistakes them.
    static std::atomic<quint64> lastSerial{0};
    state.serial = ++lastSerial;
    state.columns = d->m_columns;
    state.rows = d->m_rows;
    state.cellSize = d->m_cellSize;
    state.cellGap = d->m_cellGap;
    state.dotRows = d->m_dotRows;
    state.padding = d->m_padding;
    state.panel = d->m_panel & 0xFFFFFF;
    state.cells = d->m_cells.data();
    state.glyphs = d->m_glyphs.data();
    if (d->m_cursorVisible) {
        state.cursorCell = d->m_cursor;
        state.cursorShown = cursorRendering(d->m_cursor, d->m_cursors[d->m_cursorType], d->m_cursorBlinks,
                                            state.cursor);
    }
    if (d->m_second.visible) {
        state.secondCursorCell = d->m_second.cell;
        state.secondCursorShown = cursorRendering(d->m_second.cell, renderingOf(d->m_second.image),
                                                  d->m_second.blinks, state.secondCursor);
    }
    return state;
}

// What a cursor of \a shape at \a cell shows in this blink phase; false when it shows nothing.
bool DotMatrixModel::cursorRendering(QPoint cell, const TGlyphRendering &shape, bool blinks,
                                     TGlyphRendering &rendering) const
{
    rendering = shape;
    if (!d->m_cursorOverlay)
        return d->m_blinkOn || !blinks;
    // Overlaid, a blinking cursor alternates the whole cell lit with its dots over the character.
    if (blinks && d->m_blinkOn) {
        rendering.image.fill(quint16((1u << d->m_dotRows) - 1));
        return true;
    }
    const TGlyphRendering &character = d->m_glyphs[codeAt(cell.x(), cell.y())];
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
    columns = std::max(clampToByte(columns), 1);
    rows = std::max(clampToByte(rows), 1);
    if (columns == d->m_columns && rows == d->m_rows)
        return;
    resizeGrid(columns, rows);
    d->m_cursor.setX(std::min(d->m_cursor.x(), columns - 1));
    d->m_cursor.setY(std::min(d->m_cursor.y(), rows - 1));
    d->m_second.cell = QPoint(std::min(d->m_second.cell.x(), columns - 1),
                           std::min(d->m_second.cell.y(), rows - 1));
    geometryWasChanged();
}

// Text keeps its cell (x, y) when the grid changes size.
void DotMatrixModel::resizeGrid(int columns, int rows)
{
    std::vector<quint8> cells(size_t(columns) * rows, 0);
    const int keptColumns = std::min(columns, d->m_columns);
    const int keptRows = std::min(rows, d->m_rows);
    for (int y = 0; y < keptRows; ++y)
        std::copy_n(d->m_cells.begin() + qsizetype(y) * d->m_columns, keptColumns,
                    cells.begin() + qsizetype(y) * columns);
    d->m_cells = std::move(cells);
    d->m_columns = columns;
    d->m_rows = rows;
}

quint8 DotMatrixModel::codeAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= d->m_columns || y >= d->m_rows)
        return 0;
    return d->m_cells[size_t(y) * d->m_columns + x];
}

bool DotMatrixModel::writeAt(int address, const QByteArray &text)
{
    const qsizetype cells = qsizetype(d->m_columns) * d->m_rows;
    if (address < 0)
        return false;
    const qsizetype count = std::min<qsizetype>(text.size(), cells - address);
    if (count <= 0)
        return false;
    std::copy_n(text.constData(), count, d->m_cells.begin() + address);
    // The run's cells, row by row.
    const qsizetype last = address + count - 1;
    const int firstRow = int(address / d->m_columns);
    const int lastRow = int(last / d->m_columns);
    for (int y = firstRow; y <= lastRow; ++y) {
        const int from = y == firstRow ? int(address % d->m_columns) : 0;
        const int to = y == lastRow ? int(last % d->m_columns) : d->m_columns - 1;
        recordCells(QRect(from, y, to - from + 1, 1));
    }
    announce(CellsChanged);
    return true;
}

bool DotMatrixModel::writeLine(int x, int y, const QByteArray &text)
{
    if (x < 0 || y < 0 || x >= d->m_columns || y >= d->m_rows)
        return false;
    return writeAt(y * d->m_columns + x, text.left(d->m_columns - x));
}

void DotMatrixModel::clearRow(int y)
{
    if (y < 0 || y >= d->m_rows)
        return;
    std::fill_n(d->m_cells.begin() + qsizetype(y) * d->m_columns, d->m_columns, 0);
    recordCells(QRect(0, y, d->m_columns, 1));
}

// Rows outside the grid read as blank.
void DotMatrixModel::moveRow(int to, int from)
{
    if (from < 0 || from >= d->m_rows) {
        clearRow(to);
        return;
    }
    std::copy_n(d->m_cells.begin() + qsizetype(from) * d->m_columns, d->m_columns,
                d->m_cells.begin() + qsizetype(to) * d->m_columns);
    recordCells(QRect(0, to, d->m_columns, 1));
}

bool DotMatrixModel::clearLine(int y)
{
    if (y < 0 || y >= d->m_rows)
        return false;
    clearRow(y);
    announce(CellsChanged);
    return true;
}

void DotMatrixModel::clear()
{
    std::fill(d->m_cells.begin(), d->m_cells.end(), 0);
    recordCells(QRect(0, 0, d->m_columns, d->m_rows));
    announce(CellsChanged);
}

void DotMatrixModel::scrollUp(int n)
{
    if (n <= 0 || n > d->m_rows)
        return;
    for (int y = 0; y < d->m_rows; ++y)
        moveRow(y, y + n);
    announce(CellsChanged);
}

void DotMatrixModel::scrollDown(int n)
{
    if (n <= 0 || n > d->m_rows)
        return;
    for (int y = d->m_rows - 1; y >= 0; --y)
        moveRow(y, y - n);
    announce(CellsChanged);
}

void DotMatrixModel::deleteLines(int y, int n)
{
    if (n <= 0 || n > d->m_rows || y < 0 || y > d->m_rows - 1)
        return;
    for (int row = y; row < d->m_rows; ++row)
        moveRow(row, row + n);
    announce(CellsChanged);
}

void DotMatrixModel::insertLines(int y, int n)
{
    if (n <= 0 || n > d->m_rows || y < 0 || y > d->m_rows - 1)
        return;
    for (int row = d->m_rows - 1; row >= y + n; --row)
        moveRow(row, row - n);
    for (int row = y; row < std::min(y + n, d->m_rows); ++row)
        clearRow(row);
    announce(CellsChanged);
}

// ---------------------------------------------------------------------------------------------
// Character generator

TGlyphRendering DotMatrixModel::renderingOf(const TTallGlyphImage &image) const
{
    TGlyphRendering rendering;
    const quint16 rows = quint16((1u << d->m_dotRows) - 1); // bits below the last row are no dots
    for (int c = 0; c < 5; ++c)
        rendering.image[c] = image[c] & rows;
    // Only 24 bits are a colour; the top byte must not tell equal renderings apart.
    rendering.fore = d->m_fore & 0xFFFFFF;
    rendering.back = d->m_back & 0xFFFFFF;
    rendering.panel = d->m_panel & 0xFFFFFF;
    rendering.cellSize = quint8(d->m_cellSize);
    rendering.cellGap = quint8(d->m_cellGap);
    rendering.dotRows = quint8(d->m_dotRows);
    return rendering;
}

void DotMatrixModel::setGlyphImage(int code, const TTallGlyphImage &image, bool render)
{
    d->m_glyphImages[quint8(code)] = image;
    if (!render)
        return;
    d->m_glyphs[quint8(code)] = renderingOf(image);
    announce(GlyphsChanged);
}

void DotMatrixModel::setGlyphImages(int first, const TTallGlyphImage *images, int count)
{
    first = std::clamp(first, 0, 256);
    count = std::clamp(count, 0, 256 - first);
    if (count == 0)
        return;
    for (int i = 0; i < count; ++i) {
        d->m_glyphImages[first + i] = images[i];
        d->m_glyphs[first + i] = renderingOf(images[i]);
    }
    announce(GlyphsChanged);
}

TTallGlyphImage DotMatrixModel::cursorImage(TLCDCursorType type) const
{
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
    d->m_cursors[type] = renderingOf(image);
    announce(GlyphsChanged);
}

void DotMatrixModel::renderGlyphs()
{
    for (int code = 0; code < 256; ++code)
        d->m_glyphs[code] = renderingOf(d->m_glyphImages[code]);
    for (int cursor = 0; cursor < 5; ++cursor)
        d->m_cursors[cursor] = renderingOf(d->m_cursorImages[cursor]);
    record(GlyphsChanged);
}

void DotMatrixModel::renderGlyph(int code)
{
    d->m_glyphs[quint8(code)] = renderingOf(d->m_glyphImages[quint8(code)]);
    record(GlyphsChanged);
}

// ---------------------------------------------------------------------------------------------
// Dot geometry

void DotMatrixModel::updateNaturalSize()
{
    DotMatrixState geometry;
    geometry.columns = d->m_columns;
    geometry.rows = d->m_rows;
    geometry.cellSize = d->m_cellSize;
    geometry.cellGap = d->m_cellGap;
    geometry.dotRows = d->m_dotRows;
    geometry.padding = d->m_padding;
    d->m_naturalSize = geometry.naturalSize();
}

// Views resize first, then repaint what the new geometry shows.
void DotMatrixModel::geometryWasChanged()
{
    updateNaturalSize();
    record(GeometryChanged);
    Q_EMIT geometryChanged();
    announce(GeometryChanged);
}

void DotMatrixModel::setDotRows(int rows)
{
    if (rows == d->m_dotRows || rows < kMinDotRows || rows > kMaxDotRows)
        return;
    d->m_dotRows = rows;
    renderGlyphs();
    geometryWasChanged();
}

void DotMatrixModel::setCellSize(int size)
{
    size = clampToByte(size);
    if (size == d->m_cellSize)
        return;
    d->m_cellSize = size;
    renderGlyphs();
    geometryWasChanged();
}

void DotMatrixModel::setCellGap(int gap)
{
    gap = clampToByte(gap);
    if (gap == d->m_cellGap)
        return;
    d->m_cellGap = gap;
    renderGlyphs();
    geometryWasChanged();
}

void DotMatrixModel::setPadding(const QMargins &padding)
{
    if (padding == d->m_padding || padding.left() < 0 || padding.top() < 0 || padding.right() < 0
        || padding.bottom() < 0)
        return;
    d->m_padding = padding;
    geometryWasChanged();
}

// ---------------------------------------------------------------------------------------------
// Colours

void DotMatrixModel::setColorScheme(TLCDColor scheme)
{
    if (scheme == d->m_scheme || scheme < lcdcCustom || scheme >= ColorSchemeCount())
        return;
    d->m_scheme = scheme;
    if (scheme != lcdcCustom) {
        const TColorScheme colors = ColorSchemeColors(scheme);
        d->m_fore = colors.fore;
        d->m_back = colors.back;
        d->m_panel = colors.panel;
    }
    renderGlyphs();
    announce(ColorsChanged);
}

// A stored colour waits for the next rendering: callers set several before they render once.
void DotMatrixModel::setForeColor(TColor color)
{
    if (color == d->m_fore)
        return;
    d->m_fore = color;
    d->m_scheme = lcdcCustom;
    record(ColorsChanged);
}

void DotMatrixModel::setBackColor(TColor color)
{
    if (color == d->m_back)
        return;
    d->m_back = color;
    d->m_scheme = lcdcCustom;
    record(ColorsChanged);
}

void DotMatrixModel::setPanelColor(TColor color)
{
    if (color == d->m_panel)
        return;
    d->m_panel = color;
    d->m_scheme = lcdcCustom;
    record(ColorsChanged);
}

void DotMatrixModel::setColors(TColor fore, TColor back, TColor panel)
{
    setForeColor(fore);
    setBackColor(back);
    setPanelColor(panel);
    renderGlyphs();
    announce(ColorsChanged);
}

// ---------------------------------------------------------------------------------------------
// Cursor

// A single coordinate moves quietly: callers move both, then ask for a frame.
void DotMatrixModel::setCursorX(int x)
{
    if (x == d->m_cursor.x() || x < 0 || x >= d->m_columns)
        return;
    d->m_cursor.setX(x);
    record(CursorChanged);
}

void DotMatrixModel::setCursorY(int y)
{
    if (y == d->m_cursor.y() || y < 0 || y >= d->m_rows)
        return;
    d->m_cursor.setY(y);
    record(CursorChanged);
}

void DotMatrixModel::setCursorPosition(int x, int y)
{
    const QPoint position(std::clamp(x, 0, d->m_columns - 1), std::clamp(y, 0, d->m_rows - 1));
    if (position == d->m_cursor)
        return;
    d->m_cursor = position;
    if (d->m_cursorVisible)
        announce(CursorChanged);
}

void DotMatrixModel::setCursorType(TLCDCursorType type)
{
    if (type == d->m_cursorType || type < lcduUnderline || type > lcduInsert)
        return;
    d->m_cursorType = type;
    announce(CursorChanged);
}

void DotMatrixModel::setCursorVisible(bool visible)
{
    if (visible == d->m_cursorVisible)
        return;
    d->m_cursorVisible = visible;
    announce(CursorChanged);
}

void DotMatrixModel::setCursorBlinks(bool blinks)
{
    if (blinks == d->m_cursorBlinks)
        return;
    d->m_cursorBlinks = blinks;
    announce(CursorChanged);
}

void DotMatrixModel::setCursorOverlay(bool overlay)
{
    if (overlay == d->m_cursorOverlay)
        return;
    d->m_cursorOverlay = overlay;
    announce(CursorChanged);
}

void DotMatrixModel::setBlinkInterval(double milliseconds)
{
    if (milliseconds == d->m_blinkInterval || !(milliseconds >= 1) || milliseconds > INT_MAX)
        return;
    d->m_blinkInterval = milliseconds;
    restartBlinkPhases();
}

void DotMatrixModel::restartBlinkPhases()
{
    d->m_blinkPhases = 0;
    d->m_blinkElapsed = 0;
    d->m_blinkTimer->setInterval(int(std::clamp<qint64>(std::llround(d->m_blinkInterval), 1, INT_MAX)));
}

void DotMatrixModel::advanceBlink()
{
    d->m_blinkOn = !d->m_blinkOn;
    d->m_stateDirty = true;
    // Whole milliseconds per phase that add up to the interval on average.
    ++d->m_blinkPhases;
    const qint64 due = std::llround(double(d->m_blinkPhases + 1) * d->m_blinkInterval);
    const qint64 next = std::max<qint64>(1, due - d->m_blinkElapsed - d->m_blinkTimer->interval());
    d->m_blinkElapsed += d->m_blinkTimer->interval();
    if (next != d->m_blinkTimer->interval())
        d->m_blinkTimer->setInterval(int(std::min<qint64>(next, INT_MAX)));
    // Only a shown cursor changes the picture.
    if (d->m_cursorVisible || d->m_second.visible)
        announce(CursorChanged);
}

void DotMatrixModel::setSecondCursor(bool visible, int x, int y, const TTallGlyphImage &image,
                                     bool blinks)
{
    const QPoint cell(std::clamp(x, 0, d->m_columns - 1), std::clamp(y, 0, d->m_rows - 1));
    if (visible == d->m_second.visible && (!visible || (cell == d->m_second.cell
                                                     && image == d->m_second.image
                                                     && blinks == d->m_second.blinks)))
        return;
    d->m_second.visible = visible;
    d->m_second.cell = cell;
    d->m_second.blinks = blinks;
    d->m_second.image = image;
    announce(CursorChanged);
}

} // namespace uDotrel
