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

DotMatrixModel::DotMatrixModel(QObject *parent)
    : QObject(parent)
{
    // Code 0 in every cell is the blank grid, as clear() leaves it.
    m_cells.assign(size_t(m_columns) * m_rows, 0);
    const TColorScheme &scheme = kColorSchemes[m_scheme];
    m_fore = scheme.fore;
    m_back = scheme.back;
    m_panel = scheme.panel;

    const std::array<TGlyphImage, 256> &builtIn = BuiltInFontImages();
    std::transform(builtIn.begin(), builtIn.end(), m_glyphImages.begin(), TallGlyphImage);
    const std::array<TGlyphImage, 5> &cursors = BuiltInCursorImages();
    std::transform(cursors.begin(), cursors.end(), m_cursorImages.begin(), TallGlyphImage);
    // The renderings take in colours and dot sizes, so the scheme's colours must be set before
    // this.
    for (int code = 0; code < 256; ++code)
        m_glyphs[code] = renderingOf(m_glyphImages[code]);
    for (int cursor = 0; cursor < 5; ++cursor)
        m_cursors[cursor] = renderingOf(m_cursorImages[cursor]);
    updateNaturalSize();

    // The model owns the timer as its parent. It runs even while no cursor is shown, which keeps
    // the phase going.
    m_blinkTimer = new QTimer(this);
    m_blinkTimer->setTimerType(Qt::PreciseTimer);
    m_blinkTimer->setInterval(int(m_blinkInterval));
    connect(m_blinkTimer, &QTimer::timeout, this, &DotMatrixModel::advanceBlink);
    m_blinkTimer->start();
}

DotMatrixModel::~DotMatrixModel() = default;

// ---------------------------------------------------------------------------------------------
// Change record

void DotMatrixModel::record(Changes what)
{
    // Changes pile up until endFrame(), while the dirty flag lasts until the next state().
    // Recording sends no signal; announce() does both.
    m_changes |= what;
    m_stateDirty = true;
}

void DotMatrixModel::recordCells(const QRect &cells)
{
    if (cells.isEmpty())
        return;
    m_changedCells += cells;
    record(CellsChanged);
}

void DotMatrixModel::announce(Changes what)
{
    record(what);
    Q_EMIT changed();
}

void DotMatrixModel::endFrame()
{
    // Only the record is emptied. The dirty flag stays, so a state not yet fetched is still
    // rebuilt.
    m_changes = NoChange;
    m_changedCells = QRegion();
}

// The state borrows the cells and renderings; it is rebuilt only after something changed.
const DotMatrixState &DotMatrixModel::state() const
{
    if (!m_stateDirty)
        return m_state;
    m_stateDirty = false;
    ++m_stateBuilds;
    DotMatrixState &state = m_state;
    // Starting from the defaults turns both cursors off, so a cursor hidden since the last build
    // does not linger.
    state = DotMatrixState();
    // Unique across models, so a renderer shown one model after another never mistakes them.
    static std::atomic<quint64> lastSerial{0};
    // The count is raised before use, so the first serial is 1; 0 is kept for states that nobody
    // vouches for.
    state.serial = ++lastSerial;
    state.columns = m_columns;
    state.rows = m_rows;
    state.cellSize = m_cellSize;
    state.cellGap = m_cellGap;
    state.dotRows = m_dotRows;
    state.padding = m_padding;
    state.panel = m_panel & 0xFFFFFF;
    // These pointers reach into the model's own storage. A resize replaces the cell vector, so a
    // state must not be used after the model has changed; fetch it again instead.
    state.cells = m_cells.data();
    state.glyphs = m_glyphs.data();
    if (m_cursorVisible) {
        state.cursorCell = m_cursor;
        state.cursorShown = cursorRendering(m_cursor, m_cursors[m_cursorType], m_cursorBlinks,
                                            state.cursor);
    }
    if (m_second.visible) {
        // The second cursor is kept as plain dots and rendered at each build, so it follows new
        // colours and dot sizes without a step in renderGlyphs().
        state.secondCursorCell = m_second.cell;
        state.secondCursorShown = cursorRendering(m_second.cell, renderingOf(m_second.image),
                                                  m_second.blinks, state.secondCursor);
    }
    return state;
}

// What a cursor of \a shape at \a cell shows in this blink phase; false when it shows nothing.
bool DotMatrixModel::cursorRendering(QPoint cell, const TGlyphRendering &shape, bool blinks,
                                     TGlyphRendering &rendering) const
{
    rendering = shape;
    // Without overlay the cursor replaces the character: a steady one shows in both phases, a
    // blinking one only in the lit phase.
    if (!m_cursorOverlay)
        return m_blinkOn || !blinks;
    // Overlaid, a blinking cursor alternates the whole cell lit with its dots over the character.
    if (blinks && m_blinkOn) {
        // With 7 dot rows this is (1 << 7) - 1 = 127, all seven dots of each column lit.
        rendering.image.fill(quint16((1u << m_dotRows) - 1));
        return true;
    }
    // The dots of shape and character are merged, while colours and sizes stay those of the shape.
    const TGlyphRendering &character = m_glyphs[codeAt(cell.x(), cell.y())];
    for (int c = 0; c < 5; ++c)
        rendering.image[c] |= character.image[c];
    return true;
}

// ---------------------------------------------------------------------------------------------
// Grid and text

void DotMatrixModel::setColumns(int columns)
{
    setSize(columns, m_rows);
}

void DotMatrixModel::setRows(int rows)
{
    setSize(m_columns, rows);
}

void DotMatrixModel::setSize(int columns, int rows)
{
    // Each side ends up in 1 to 255: 0 becomes 1 and 300 becomes 255. The grid is thus never
    // empty, which the cursor clamps rely on.
    columns = std::max(clampToByte(columns), 1);
    rows = std::max(clampToByte(rows), 1);
    if (columns == m_columns && rows == m_rows)
        return;
    resizeGrid(columns, rows);
    // Both cursors are pulled back inside before any signal goes out, so slots never see one
    // outside the grid.
    m_cursor.setX(std::min(m_cursor.x(), columns - 1));
    m_cursor.setY(std::min(m_cursor.y(), rows - 1));
    m_second.cell = QPoint(std::min(m_second.cell.x(), columns - 1),
                           std::min(m_second.cell.y(), rows - 1));
    geometryWasChanged();
}

// Text keeps its cell (x, y) when the grid changes size.
void DotMatrixModel::resizeGrid(int columns, int rows)
{
    // Rows are copied one at a time because the width is part of the index: cell (2, 1) moves from
    // index 18 at 16 columns to 22 at 20. New cells hold code 0.
    std::vector<quint8> cells(size_t(columns) * rows, 0);
    const int keptColumns = std::min(columns, m_columns);
    const int keptRows = std::min(rows, m_rows);
    for (int y = 0; y < keptRows; ++y)
        std::copy_n(m_cells.begin() + qsizetype(y) * m_columns, keptColumns,
                    cells.begin() + qsizetype(y) * columns);
    m_cells = std::move(cells);
    m_columns = columns;
    m_rows = rows;
}

quint8 DotMatrixModel::codeAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_columns || y >= m_rows)
        return 0;
    return m_cells[size_t(y) * m_columns + x];
}

bool DotMatrixModel::writeAt(int address, const QByteArray &text)
{
    const qsizetype cells = qsizetype(m_columns) * m_rows;
    if (address < 0)
        return false;
    // Text beyond the last cell is cut off. An address past the grid or an empty text leaves a
    // count of 0 or less, and nothing is written.
    const qsizetype count = std::min<qsizetype>(text.size(), cells - address);
    if (count <= 0)
        return false;
    std::copy_n(text.constData(), count, m_cells.begin() + address);
    // The run's cells, row by row.
    const qsizetype last = address + count - 1;
    // In a 16 x 2 grid, 5 codes at address 14 end at 18: row 0 records columns 14 to 15, row 1
    // columns 0 to 2. Rows between the first and last are recorded in full.
    const int firstRow = int(address / m_columns);
    const int lastRow = int(last / m_columns);
    for (int y = firstRow; y <= lastRow; ++y) {
        const int from = y == firstRow ? int(address % m_columns) : 0;
        const int to = y == lastRow ? int(last % m_columns) : m_columns - 1;
        recordCells(QRect(from, y, to - from + 1, 1));
    }
    announce(CellsChanged);
    return true;
}

bool DotMatrixModel::writeLine(int x, int y, const QByteArray &text)
{
    if (x < 0 || y < 0 || x >= m_columns || y >= m_rows)
        return false;
    // The text is cut at the right edge, as writeAt() would let it run on into the next row. The
    // column is checked above because x = 16 in a 16-column grid would address the row below.
    return writeAt(y * m_columns + x, text.left(m_columns - x));
}

void DotMatrixModel::clearRow(int y)
{
    if (y < 0 || y >= m_rows)
        return;
    // Only records the change, so that callers moving many rows announce once at the end.
    std::fill_n(m_cells.begin() + qsizetype(y) * m_columns, m_columns, 0);
    recordCells(QRect(0, y, m_columns, 1));
}

// Rows outside the grid read as blank.
void DotMatrixModel::moveRow(int to, int from)
{
    if (from < 0 || from >= m_rows) {
        clearRow(to);
        return;
    }
    // The target row is not checked here, so callers must pass one inside the grid.
    std::copy_n(m_cells.begin() + qsizetype(from) * m_columns, m_columns,
                m_cells.begin() + qsizetype(to) * m_columns);
    recordCells(QRect(0, to, m_columns, 1));
}

bool DotMatrixModel::clearLine(int y)
{
    if (y < 0 || y >= m_rows)
        return false;
    clearRow(y);
    announce(CellsChanged);
    return true;
}

void DotMatrixModel::clear()
{
    std::fill(m_cells.begin(), m_cells.end(), 0);
    recordCells(QRect(0, 0, m_columns, m_rows));
    announce(CellsChanged);
}

void DotMatrixModel::scrollUp(int n)
{
    if (n <= 0 || n > m_rows)
        return;
    // Going top down, each row is read before it is overwritten. The last n rows have no source
    // and become blank, so n equal to the row count clears the grid; a larger n is ignored.
    for (int y = 0; y < m_rows; ++y)
        moveRow(y, y + n);
    announce(CellsChanged);
}

void DotMatrixModel::scrollDown(int n)
{
    if (n <= 0 || n > m_rows)
        return;
    // Bottom up for the same reason: top down, row 0 would be copied over and over into the rows
    // below.
    for (int y = m_rows - 1; y >= 0; --y)
        moveRow(y, y - n);
    announce(CellsChanged);
}

void DotMatrixModel::deleteLines(int y, int n)
{
    if (n <= 0 || n > m_rows || y < 0 || y > m_rows - 1)
        return;
    // With 4 rows, y = 1 and n = 2, row 1 takes row 3, and rows 2 and 3 become blank.
    for (int row = y; row < m_rows; ++row)
        moveRow(row, row + n);
    announce(CellsChanged);
}

void DotMatrixModel::insertLines(int y, int n)
{
    if (n <= 0 || n > m_rows || y < 0 || y > m_rows - 1)
        return;
    // With 4 rows, y = 1 and n = 2, row 3 takes row 1 and then rows 1 and 2 are cleared. Clearing
    // first would lose the text to be moved.
    for (int row = m_rows - 1; row >= y + n; --row)
        moveRow(row, row - n);
    // The inserted block may reach past the bottom, so it is cut at the last row.
    for (int row = y; row < std::min(y + n, m_rows); ++row)
        clearRow(row);
    announce(CellsChanged);
}

// ---------------------------------------------------------------------------------------------
// Character generator

TGlyphRendering DotMatrixModel::renderingOf(const TTallGlyphImage &image) const
{
    TGlyphRendering rendering;
    const quint16 rows = quint16((1u << m_dotRows) - 1); // bits below the last row are no dots
    for (int c = 0; c < 5; ++c)
        rendering.image[c] = image[c] & rows;
    // Only 24 bits are a colour; the top byte must not tell equal renderings apart.
    rendering.fore = m_fore & 0xFFFFFF;
    rendering.back = m_back & 0xFFFFFF;
    rendering.panel = m_panel & 0xFFFFFF;
    // The setters keep size and gap within 0 to 255, so narrowing to a byte loses nothing.
    rendering.cellSize = quint8(m_cellSize);
    rendering.cellGap = quint8(m_cellGap);
    rendering.dotRows = quint8(m_dotRows);
    return rendering;
}

void DotMatrixModel::setGlyphImage(int code, const TTallGlyphImage &image, bool render)
{
    // The code wraps to a byte, so 256 means 0. Without render the new dots are stored, but the
    // old rendering stays until renderGlyph(), renderGlyphs() or a setter that calls it.
    m_glyphImages[quint8(code)] = image;
    if (!render)
        return;
    m_glyphs[quint8(code)] = renderingOf(image);
    announce(GlyphsChanged);
}

void DotMatrixModel::setGlyphImages(int first, const TTallGlyphImage *images, int count)
{
    first = std::clamp(first, 0, 256);
    // The run is cut at code 255: first = 250 with count = 10 stores 6 images. The caller's array
    // must hold at least the count that is left.
    count = std::clamp(count, 0, 256 - first);
    if (count == 0)
        return;
    for (int i = 0; i < count; ++i) {
        m_glyphImages[first + i] = images[i];
        m_glyphs[first + i] = renderingOf(images[i]);
    }
    announce(GlyphsChanged);
}

TTallGlyphImage DotMatrixModel::cursorImage(TLCDCursorType type) const
{
    if (type < lcduUnderline || type > lcduInsert)
        return {};
    return m_cursorImages[type];
}

void DotMatrixModel::setCursorImage(TLCDCursorType type, const TTallGlyphImage &image, bool render)
{
    if (type < lcduUnderline || type > lcduInsert)
        return;
    m_cursorImages[type] = image;
    if (!render)
        return;
    m_cursors[type] = renderingOf(image);
    announce(GlyphsChanged);
}

void DotMatrixModel::renderGlyphs()
{
    // Must run after any change of colour, dot size or dot rows, since each rendering carries its
    // own copy of them. It only records; the caller announces.
    for (int code = 0; code < 256; ++code)
        m_glyphs[code] = renderingOf(m_glyphImages[code]);
    for (int cursor = 0; cursor < 5; ++cursor)
        m_cursors[cursor] = renderingOf(m_cursorImages[cursor]);
    record(GlyphsChanged);
}

void DotMatrixModel::renderGlyph(int code)
{
    m_glyphs[quint8(code)] = renderingOf(m_glyphImages[quint8(code)]);
    record(GlyphsChanged);
}

// ---------------------------------------------------------------------------------------------
// Dot geometry

void DotMatrixModel::updateNaturalSize()
{
    // A state without cells is enough here, and borrowing its naturalSize() keeps the model and
    // the renderer on one formula.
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
void DotMatrixModel::geometryWasChanged()
{
    updateNaturalSize();
    // Recorded before the first signal, so a slot that asks for state() during geometryChanged()
    // gets the new geometry.
    record(GeometryChanged);
    Q_EMIT geometryChanged();
    announce(GeometryChanged);
}

void DotMatrixModel::setDotRows(int rows)
{
    if (rows == m_dotRows || rows < kMinDotRows || rows > kMaxDotRows)
        return;
    m_dotRows = rows;
    // The glyphs are rendered before the signals, so no slot sees new geometry with old glyphs.
    renderGlyphs();
    geometryWasChanged();
}

void DotMatrixModel::setCellSize(int size)
{
    size = clampToByte(size);
    // Compared after clamping, so 300 is no change when the size is already 255.
    if (size == m_cellSize)
        return;
    m_cellSize = size;
    renderGlyphs();
    geometryWasChanged();
}

void DotMatrixModel::setCellGap(int gap)
{
    gap = clampToByte(gap);
    if (gap == m_cellGap)
        return;
    m_cellGap = gap;
    renderGlyphs();
    geometryWasChanged();
}

void DotMatrixModel::setPadding(const QMargins &padding)
{
    if (padding == m_padding || padding.left() < 0 || padding.top() < 0 || padding.right() < 0
        || padding.bottom() < 0)
        return;
    // Padding moves the cells but is no part of a rendering, so the glyphs stay as they are.
    m_padding = padding;
    geometryWasChanged();
}

// ---------------------------------------------------------------------------------------------
// Colours

void DotMatrixModel::setColorScheme(TLCDColor scheme)
{
    if (scheme == m_scheme || scheme < lcdcCustom || scheme > lcdcBlackOnWhite)
        return;
    m_scheme = scheme;
    // Choosing the custom scheme keeps the current colours as a starting point.
    if (scheme != lcdcCustom) {
        const TColorScheme &colors = kColorSchemes[scheme];
        m_fore = colors.fore;
        m_back = colors.back;
        m_panel = colors.panel;
    }
    renderGlyphs();
    announce(ColorsChanged);
}

// A stored colour waits for the next rendering: callers set several before they render once.
void DotMatrixModel::setForeColor(TColor color)
{
    if (color == m_fore)
        return;
    m_fore = color;
    // A colour set by hand no longer matches a named scheme, so choosing that scheme again later
    // takes effect.
    m_scheme = lcdcCustom;
    record(ColorsChanged);
}

void DotMatrixModel::setBackColor(TColor color)
{
    if (color == m_back)
        return;
    m_back = color;
    m_scheme = lcdcCustom;
    record(ColorsChanged);
}

void DotMatrixModel::setPanelColor(TColor color)
{
    if (color == m_panel)
        return;
    m_panel = color;
    m_scheme = lcdcCustom;
    record(ColorsChanged);
}

void DotMatrixModel::setColors(TColor fore, TColor back, TColor panel)
{
    setForeColor(fore);
    setBackColor(back);
    setPanelColor(panel);
    // The three setters only store, so the 261 glyph and cursor renderings are made once rather
    // than three times.
    renderGlyphs();
    announce(ColorsChanged);
}

// ---------------------------------------------------------------------------------------------
// Cursor

// A single coordinate moves quietly: callers move both, then ask for a frame.
void DotMatrixModel::setCursorX(int x)
{
    // A coordinate outside the grid is ignored here, whereas setCursorPosition() clamps it to the
    // edge.
    if (x == m_cursor.x() || x < 0 || x >= m_columns)
        return;
    m_cursor.setX(x);
    record(CursorChanged);
}

void DotMatrixModel::setCursorY(int y)
{
    if (y == m_cursor.y() || y < 0 || y >= m_rows)
        return;
    m_cursor.setY(y);
    record(CursorChanged);
}

void DotMatrixModel::setCursorPosition(int x, int y)
{
    const QPoint position(std::clamp(x, 0, m_columns - 1), std::clamp(y, 0, m_rows - 1));
    if (position == m_cursor)
        return;
    m_cursor = position;
    // A hidden cursor is left out of the state, so its move needs no record; showing it later
    // announces the new place.
    if (m_cursorVisible)
        announce(CursorChanged);
}

void DotMatrixModel::setCursorType(TLCDCursorType type)
{
    if (type == m_cursorType || type < lcduUnderline || type > lcduInsert)
        return;
    m_cursorType = type;
    announce(CursorChanged);
}

void DotMatrixModel::setCursorVisible(bool visible)
{
    if (visible == m_cursorVisible)
        return;
    m_cursorVisible = visible;
    announce(CursorChanged);
}

void DotMatrixModel::setCursorBlinks(bool blinks)
{
    if (blinks == m_cursorBlinks)
        return;
    m_cursorBlinks = blinks;
    announce(CursorChanged);
}

void DotMatrixModel::setCursorOverlay(bool overlay)
{
    if (overlay == m_cursorOverlay)
        return;
    m_cursorOverlay = overlay;
    announce(CursorChanged);
}

void DotMatrixModel::setBlinkInterval(double milliseconds)
{
    // Written as a negated comparison so that NaN is refused too. The upper bound is what the
    // timer's int can hold.
    if (milliseconds == m_blinkInterval || !(milliseconds >= 1) || milliseconds > INT_MAX)
        return;
    m_blinkInterval = milliseconds;
    restartBlinkPhases();
}

void DotMatrixModel::restartBlinkPhases()
{
    // The sums in advanceBlink() count from the last change of interval, so both start over with
    // it.
    m_blinkPhases = 0;
    m_blinkElapsed = 0;
    m_blinkTimer->setInterval(int(std::clamp<qint64>(std::llround(m_blinkInterval), 1, INT_MAX)));
}

void DotMatrixModel::advanceBlink()
{
    m_blinkOn = !m_blinkOn;
    m_stateDirty = true;
    // Whole milliseconds per phase that add up to the interval on average.
    ++m_blinkPhases;
    // At 16.6 ms the first phase lasts 17. Its timeout finds due = round(33.2) = 33 and next = 33
    // - 0 - 17 = 16; the following one gets 50 - 17 - 16 = 17. Three phases take 50 ms, where a
    // fixed 17 would take 51.
    const qint64 due = std::llround(double(m_blinkPhases + 1) * m_blinkInterval);
    const qint64 next = std::max<qint64>(1, due - m_blinkElapsed - m_blinkTimer->interval());
    m_blinkElapsed += m_blinkTimer->interval();
    // Setting the interval of a running timer restarts it, so this is done only when the length
    // differs.
    if (next != m_blinkTimer->interval())
        m_blinkTimer->setInterval(int(std::min<qint64>(next, INT_MAX)));
    // Only a shown cursor changes the picture.
    if (m_cursorVisible || m_second.visible)
        announce(CursorChanged);
}

void DotMatrixModel::setSecondCursor(bool visible, int x, int y, const TTallGlyphImage &image,
                                     bool blinks)
{
    const QPoint cell(std::clamp(x, 0, m_columns - 1), std::clamp(y, 0, m_rows - 1));
    // While the cursor stays hidden the other arguments do not count and are not stored. Showing
    // it takes all of them afresh.
    if (visible == m_second.visible && (!visible || (cell == m_second.cell
                                                     && image == m_second.image
                                                     && blinks == m_second.blinks)))
        return;
    m_second.visible = visible;
    m_second.cell = cell;
    m_second.blinks = blinks;
    m_second.image = image;
    announce(CursorChanged);
}

} // namespace uDotrel
