#include "dotmatrixdisplay.h"

#include "cellgridnode.h"
#include "dotmatrixrenderer.h"
#include "picturenode.h"
#include "quicklog.h"
#include "uDotrelCharMap.h"
#include "uDotrelGlyphs.h"
#include "uDotrelNames.h"

#include <QtCore/QTimer>
#include <QtCore/QtMath>
#include <QtGui/QMatrix4x4>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGRendererInterface>

#include <algorithm>
#include <memory>

namespace uDotrel {

Q_LOGGING_CATEGORY(lcDisplay, "dotrel.quick", QtInfoMsg)

namespace {

constexpr int kBlinkInterval = 375;

// The item's part of the scene graph: its cells as quads of one glyph texture where the scene
// graph draws textured geometry, else, and for glyphs too large for one texture, a composed
// picture. At a fractional device pixel ratio it moves them by less than a device pixel, onto
// whole device pixels of the window.
class DisplayNode : public QSGTransformNode
{
public:
    CellGridNode *cells = nullptr;
    PictureNode *picture = nullptr;

    template<typename Node>
    void drop(Node *&node)
    {
        if (!node)
            return;
        removeChildNode(node);
        delete node;
        node = nullptr;
    }

    template<typename Node>
    Node *ensure(Node *&node)
    {
        if (!node) {
            node = new Node;
            appendChildNode(node);
        }
        return node;
    }
};

bool isWhole(qreal ratio)
{
    return qFuzzyCompare(ratio, qreal(qRound(ratio)));
}

} // namespace

DotMatrixDisplay::DotMatrixDisplay(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    // clipRect() is then what the window shows of a display too large for one picture.
    setFlag(ItemObservesViewport);

    m_blinkTimer = new QTimer(this);
    m_blinkTimer->setInterval(kBlinkInterval);
    connect(m_blinkTimer, &QTimer::timeout, this, &DotMatrixDisplay::blink);

    const std::array<TGlyphImage, 5> &cursors = BuiltInCursorImages();
    std::transform(cursors.begin(), cursors.end(), m_cursorImages.begin(), TallGlyphImage);
    loadCharacterSet();
    applyColorScheme();
    renderGlyphs();
    m_cells.assign(size_t(m_columns) * size_t(m_rows), 0);
    geometryChanged();
}

DotMatrixDisplay::~DotMatrixDisplay() = default;

// ---------------------------------------------------------------------------------------------
// The picture

DotMatrixState DotMatrixDisplay::state() const
{
    DotMatrixState state;
    state.columns = m_columns;
    state.rows = m_rows;
    state.cellSize = m_cellSize;
    state.cellGap = m_cellGap;
    state.dotRows = m_dotRows;
    state.padding = QMargins(leftPadding(), topPadding(), rightPadding(), bottomPadding());
    state.panel = m_panel;
    state.cells = m_cells.data();
    state.glyphs = m_glyphs.data();
    if (m_cursorVisible && (m_blinkShown || !m_cursorBlinking)) {
        state.cursorShown = true;
        state.cursorCell = QPoint(m_cursorX, m_cursorY);
        state.cursor = m_cursors[m_cursorShape];
    }
    return state;
}

QSGNode *DotMatrixDisplay::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<DisplayNode *>(oldNode);
    const QSize size(qCeil(width()), qCeil(height()));
    if (size.isEmpty() || !window()) {
        delete node;
        return nullptr;
    }
    if (!node)
        node = new DisplayNode;

    const qreal ratio = window()->effectiveDevicePixelRatio();
    if (!isWhole(ratio)) {
        // Whole device pixels from the window's corner, or nearest sampling makes dots uneven.
        const QPointF device = mapToScene(QPointF(0, 0)) * ratio;
        const QPointF shift = (QPointF(qRound(device.x()), qRound(device.y())) - device) / ratio;
        QMatrix4x4 matrix;
        matrix.translate(float(shift.x()), float(shift.y()));
        if (node->matrix() != matrix)
            node->setMatrix(matrix);
    } else if (!node->matrix().isIdentity()) {
        node->setMatrix(QMatrix4x4());
    }
    const DotMatrixState current = state();
    const ItemChanges changes = std::exchange(m_changes, ItemChanges::none());
    // An empty grid node stays while the glyphs do not fit: it remembers that they did not.
    if (QSGRendererInterface::isApiRhiBased(window()->rendererInterface()->graphicsApi())) {
        if (node->ensure(node->cells)->update(window(), size, ratio, current, changes)) {
            node->drop(node->picture);
            return node;
        }
    } else {
        node->drop(node->cells);
    }
    node->ensure(node->picture)->update(window(), clipRect().toAlignedRect(), size, ratio, current);
    return node;
}

// At a fractional device pixel ratio a move can leave the cells between device pixels.
void DotMatrixDisplay::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    if (newGeometry.topLeft() != oldGeometry.topLeft() && window()
        && !isWhole(window()->effectiveDevicePixelRatio()))
        update();
    QQuickItem::geometryChange(newGeometry, oldGeometry);
}

// A window on a screen of another density wants a picture of another resolution.
void DotMatrixDisplay::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemDevicePixelRatioHasChanged)
        update();
    QQuickItem::itemChange(change, value);
}

TGlyphRendering DotMatrixDisplay::renderingOf(const TTallGlyphImage &image) const
{
    TGlyphRendering rendering;
    const quint16 rows = quint16((1u << m_dotRows) - 1);
    for (int c = 0; c < 5; ++c)
        rendering.image[c] = image[c] & rows;
    rendering.fore = m_fore;
    rendering.back = m_back;
    rendering.panel = m_panel;
    rendering.cellSize = quint8(m_cellSize);
    rendering.cellGap = quint8(m_cellGap);
    rendering.dotRows = quint8(m_dotRows);
    return rendering;
}

// Colours and geometry show at once: every rendering follows them.
void DotMatrixDisplay::renderGlyphs()
{
    for (int code = 0; code < 256; ++code)
        m_glyphs[code] = renderingOf(m_images[code]);
    for (int shape = 0; shape < 5; ++shape)
        m_cursors[shape] = renderingOf(m_cursorImages[shape]);
    m_changes.glyphs = true;
}

void DotMatrixDisplay::loadCharacterSet()
{
    const std::array<TTallGlyphImage, 256> &set = CharacterSetImages(TCharacterSet(m_characterSet));
    std::copy(set.begin() + 0x10, set.end(), m_images.begin() + 0x10);
}

const TCharacterMap &DotMatrixDisplay::characterMap() const
{
    return CharacterSetMap(TCharacterSet(m_characterSet));
}

void DotMatrixDisplay::applyColorScheme()
{
    if (m_colorScheme == Custom)
        return;
    const TColorScheme &scheme = uDotrel::kColorSchemes[m_colorScheme];
    const TColor fore = m_fore;
    const TColor back = m_back;
    const TColor panel = m_panel;
    m_fore = scheme.fore;
    m_back = scheme.back;
    m_panel = scheme.panel;
    if (m_fore != fore)
        Q_EMIT foregroundColorChanged();
    if (m_back != back)
        Q_EMIT backgroundColorChanged();
    if (m_panel != panel)
        Q_EMIT panelColorChanged();
}

// The natural size follows the grid, the dots and the padding.
void DotMatrixDisplay::geometryChanged()
{
    const QSize natural = state().naturalSize();
    setImplicitSize(natural.width(), natural.height());
    update();
}

// ---------------------------------------------------------------------------------------------
// Cells and text

QString DotMatrixDisplay::text() const
{
    const TCharacterMap &map = characterMap();
    QStringList lines;
    for (int y = 0; y < m_rows; ++y) {
        QString line = map.Decode(QByteArrayView(m_cells.data() + qsizetype(y) * m_columns, m_columns));
        qsizetype end = line.size();
        while (end > 0 && line.at(end - 1).isSpace())
            --end;
        line.truncate(end);
        lines.append(line);
    }
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

void DotMatrixDisplay::setText(const QString &value)
{
    Cells cells(m_cells.size(), 0);
    const QStringList lines = value.split(QLatin1Char('\n'));
    const TCharacterMap &map = characterMap();
    for (int y = 0; y < m_rows && y < lines.size(); ++y) {
        const QByteArray codes = map.Encode(lines.at(y), char(m_unmappableCode)).left(m_columns);
        std::copy(codes.begin(), codes.end(), cells.begin() + qsizetype(y) * m_columns);
    }
    setCells(std::move(cells));
}

// The one place a change of cells is told: it shows and tells the text's bindings. Cells
// \a first to \a last (indices) hold every difference.
void DotMatrixDisplay::cellsChanged(qsizetype first, qsizetype last)
{
    m_changes.addRows(int(first / m_columns), int(last / m_columns));
    Q_EMIT textChanged();
    update();
}

void DotMatrixDisplay::setCells(Cells cells)
{
    const auto first = std::mismatch(cells.begin(), cells.end(), m_cells.begin()).first;
    if (first == cells.end())
        return;
    const auto last = std::mismatch(cells.rbegin(), cells.rend(), m_cells.rbegin()).first;
    const qsizetype from = first - cells.begin();
    const qsizetype to = cells.rend() - last - 1;
    m_cells = std::move(cells);
    cellsChanged(from, to);
}

// Written in place: printing a few cells costs a few cells, not a copy of the grid.
void DotMatrixDisplay::writeCodes(qsizetype offset, const QByteArray &codes)
{
    const qsizetype count = std::min<qsizetype>(codes.size(), qsizetype(m_cells.size()) - offset);
    if (offset < 0 || count <= 0)
        return;
    const auto target = m_cells.begin() + offset;
    const auto differs = std::mismatch(codes.begin(), codes.begin() + count, target).first;
    if (differs == codes.begin() + count)
        return;
    std::copy_n(codes.begin(), count, target);
    cellsChanged(offset + (differs - codes.begin()), offset + count - 1);
}

void DotMatrixDisplay::print(int x, int y, const QString &text)
{
    if (x < 0 || y < 0 || x >= m_columns || y >= m_rows)
        return;
    const QByteArray codes = characterMap().Encode(text, char(m_unmappableCode));
    writeCodes(qsizetype(y) * m_columns + x, codes.left(m_columns - x));
}

void DotMatrixDisplay::printAt(int address, const QString &text)
{
    if (address < 0)
        return;
    writeCodes(address, characterMap().Encode(text, char(m_unmappableCode)));
}

void DotMatrixDisplay::setCharAt(int x, int y, int code)
{
    if (x < 0 || y < 0 || x >= m_columns || y >= m_rows || code < 0 || code > 255)
        return;
    writeCodes(qsizetype(y) * m_columns + x, QByteArray(1, char(code)));
}

int DotMatrixDisplay::charAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_columns || y >= m_rows)
        return 0;
    return m_cells[size_t(y) * size_t(m_columns) + size_t(x)];
}

void DotMatrixDisplay::clear()
{
    setCells(Cells(m_cells.size(), 0));
}

void DotMatrixDisplay::clearLine(int y)
{
    if (y < 0 || y >= m_rows)
        return;
    Cells cells = m_cells;
    std::fill_n(cells.begin() + qsizetype(y) * m_columns, m_columns, 0);
    setCells(std::move(cells));
}

// Every row from \a first down takes the row \a shift above it (below it when negative); rows
// that would come from outside [first, rows) are blank.
void DotMatrixDisplay::shiftRows(int first, int shift)
{
    Cells cells = m_cells;
    for (int row = first; row < m_rows; ++row) {
        const qint64 source = qint64(row) - shift;
        const auto target = cells.begin() + qsizetype(row) * m_columns;
        if (source < first || source >= m_rows)
            std::fill_n(target, m_columns, 0);
        else
            std::copy_n(m_cells.begin() + qsizetype(source) * m_columns, m_columns, target);
    }
    setCells(std::move(cells));
}

void DotMatrixDisplay::scrollUp(int n)
{
    if (n > 0)
        shiftRows(0, -n);
}

void DotMatrixDisplay::scrollDown(int n)
{
    if (n > 0)
        shiftRows(0, n);
}

void DotMatrixDisplay::insertLine(int y, int n)
{
    if (y >= 0 && y < m_rows && n > 0)
        shiftRows(y, n);
}

void DotMatrixDisplay::deleteLine(int y, int n)
{
    if (y >= 0 && y < m_rows && n > 0)
        shiftRows(y, -n);
}

void DotMatrixDisplay::setGlyph(int code, const QList<int> &rows)
{
    if (code < 0 || code > 255)
        return;
    TTallGlyphImage image{};
    for (int r = 0; r < rows.size() && r < kMaxDotRows; ++r)
        for (int c = 0; c < 5; ++c)
            if (rows.at(r) & (0x10 >> c))
                image[c] |= quint16(1u << r);
    if (image == m_images[code])
        return;
    m_images[code] = image;
    m_glyphs[code] = renderingOf(image);
    m_changes.glyphs = true;
    update();
}

// ---------------------------------------------------------------------------------------------
// Grid, dots and padding

// Text keeps its cell (x, y) when the grid changes size.
void DotMatrixDisplay::resizeGrid(int columns, int rows)
{
    Cells cells(size_t(columns) * size_t(rows), 0);
    for (int y = 0; y < std::min(rows, m_rows); ++y)
        std::copy_n(m_cells.begin() + qsizetype(y) * m_columns, std::min(columns, m_columns),
                    cells.begin() + qsizetype(y) * columns);
    const bool textChanges = cells.size() != m_cells.size() || cells != m_cells;
    const QString before = textChanges ? text() : QString();
    m_cells = std::move(cells);
    const int oldColumns = m_columns;
    const int oldRows = m_rows;
    m_columns = columns;
    m_rows = rows;
    if (m_columns != oldColumns)
        Q_EMIT columnsChanged();
    if (m_rows != oldRows)
        Q_EMIT rowsChanged();
    keepCursorInGrid();
    geometryChanged();
    if (textChanges && text() != before)
        Q_EMIT textChanged();
}

void DotMatrixDisplay::setColumns(int value)
{
    value = std::clamp(value, 1, 255);
    if (value != m_columns)
        resizeGrid(value, m_rows);
}

void DotMatrixDisplay::setRows(int value)
{
    value = std::clamp(value, 1, 255);
    if (value != m_rows)
        resizeGrid(m_columns, value);
}

void DotMatrixDisplay::setCellSize(int value)
{
    value = std::clamp(value, 0, 255);
    if (value == m_cellSize)
        return;
    m_cellSize = value;
    renderGlyphs();
    geometryChanged();
    Q_EMIT cellSizeChanged();
}

void DotMatrixDisplay::setCellGap(int value)
{
    value = std::clamp(value, 0, 255);
    if (value == m_cellGap)
        return;
    m_cellGap = value;
    renderGlyphs();
    geometryChanged();
    Q_EMIT cellGapChanged();
}

void DotMatrixDisplay::setDotRows(int value)
{
    value = std::clamp(value, kMinDotRows, kMaxDotRows);
    if (value == m_dotRows)
        return;
    m_dotRows = value;
    renderGlyphs();
    geometryChanged();
    Q_EMIT dotRowsChanged();
}

void DotMatrixDisplay::setPadding(int value)
{
    value = std::max(value, 0);
    if (value == m_padding)
        return;
    m_padding = value;
    geometryChanged();
    Q_EMIT paddingChanged();
    // The sides that follow the padding change with it.
    if (!m_leftPadding)
        Q_EMIT leftPaddingChanged();
    if (!m_topPadding)
        Q_EMIT topPaddingChanged();
    if (!m_rightPadding)
        Q_EMIT rightPaddingChanged();
    if (!m_bottomPadding)
        Q_EMIT bottomPaddingChanged();
}

void DotMatrixDisplay::setSidePadding(std::optional<int> &side, std::optional<int> value,
                                      void (DotMatrixDisplay::*changed)())
{
    if (value)
        value = std::max(*value, 0);
    const int before = side.value_or(m_padding);
    side = value;
    if (side.value_or(m_padding) == before)
        return;
    geometryChanged();
    Q_EMIT (this->*changed)();
}

void DotMatrixDisplay::setLeftPadding(int value)
{
    setSidePadding(m_leftPadding, value, &DotMatrixDisplay::leftPaddingChanged);
}

void DotMatrixDisplay::setTopPadding(int value)
{
    setSidePadding(m_topPadding, value, &DotMatrixDisplay::topPaddingChanged);
}

void DotMatrixDisplay::setRightPadding(int value)
{
    setSidePadding(m_rightPadding, value, &DotMatrixDisplay::rightPaddingChanged);
}

void DotMatrixDisplay::setBottomPadding(int value)
{
    setSidePadding(m_bottomPadding, value, &DotMatrixDisplay::bottomPaddingChanged);
}

void DotMatrixDisplay::resetLeftPadding()
{
    setSidePadding(m_leftPadding, std::nullopt, &DotMatrixDisplay::leftPaddingChanged);
}

void DotMatrixDisplay::resetTopPadding()
{
    setSidePadding(m_topPadding, std::nullopt, &DotMatrixDisplay::topPaddingChanged);
}

void DotMatrixDisplay::resetRightPadding()
{
    setSidePadding(m_rightPadding, std::nullopt, &DotMatrixDisplay::rightPaddingChanged);
}

void DotMatrixDisplay::resetBottomPadding()
{
    setSidePadding(m_bottomPadding, std::nullopt, &DotMatrixDisplay::bottomPaddingChanged);
}

// ---------------------------------------------------------------------------------------------
// Colours and character set

QColor DotMatrixDisplay::foregroundColor() const
{
    return TColorToQColor(m_fore);
}

QColor DotMatrixDisplay::backgroundColor() const
{
    return TColorToQColor(m_back);
}

QColor DotMatrixDisplay::panelColor() const
{
    return TColorToQColor(m_panel);
}

void DotMatrixDisplay::setColorScheme(ColorScheme value)
{
    if (value == m_colorScheme || value < Custom || value > BlackOnWhite)
        return;
    m_colorScheme = value;
    applyColorScheme();
    renderGlyphs();
    update();
    Q_EMIT colorSchemeChanged();
}

void DotMatrixDisplay::setColor(TColor &field, const QColor &value, void (DotMatrixDisplay::*changed)())
{
    const TColor color = QColorToTColor(value);
    if (!value.isValid() || color == field)
        return;
    field = color;
    renderGlyphs();
    update();
    Q_EMIT (this->*changed)();
    if (m_colorScheme != Custom) {
        m_colorScheme = Custom;
        Q_EMIT colorSchemeChanged();
    }
}

void DotMatrixDisplay::setForegroundColor(const QColor &value)
{
    setColor(m_fore, value, &DotMatrixDisplay::foregroundColorChanged);
}

void DotMatrixDisplay::setBackgroundColor(const QColor &value)
{
    setColor(m_back, value, &DotMatrixDisplay::backgroundColorChanged);
}

void DotMatrixDisplay::setPanelColor(const QColor &value)
{
    setColor(m_panel, value, &DotMatrixDisplay::panelColorChanged);
}

void DotMatrixDisplay::setCharacterSet(CharacterSet value)
{
    if (value == m_characterSet || value < SC1602B || value > A02)
        return;
    const TCharacterMap &oldMap = characterMap();
    m_characterSet = value;
    loadCharacterSet();
    renderGlyphs();
    update();
    Q_EMIT characterSetChanged();
    // The same codes may read as other text through another map.
    if (characterMap() != oldMap)
        Q_EMIT textChanged();
}

void DotMatrixDisplay::setUnmappableCode(int value)
{
    value = std::clamp(value, 0, 255);
    if (value == m_unmappableCode)
        return;
    m_unmappableCode = value;
    Q_EMIT unmappableCodeChanged();
}

// ---------------------------------------------------------------------------------------------
// Cursor

void DotMatrixDisplay::setCursorVisible(bool value)
{
    if (value == m_cursorVisible)
        return;
    m_cursorVisible = value;
    updateBlinking();
    update();
    Q_EMIT cursorVisibleChanged();
}

void DotMatrixDisplay::setCursorBlinking(bool value)
{
    if (value == m_cursorBlinking)
        return;
    m_cursorBlinking = value;
    updateBlinking();
    update();
    Q_EMIT cursorBlinkingChanged();
}

void DotMatrixDisplay::setCursorShape(CursorShape value)
{
    if (value == m_cursorShape || value < Underline || value > Insert)
        return;
    m_cursorShape = value;
    update();
    Q_EMIT cursorShapeChanged();
}

void DotMatrixDisplay::setCursorX(int value)
{
    value = std::clamp(value, 0, m_columns - 1);
    if (value == m_cursorX)
        return;
    m_cursorX = value;
    update();
    Q_EMIT cursorXChanged();
}

void DotMatrixDisplay::setCursorY(int value)
{
    value = std::clamp(value, 0, m_rows - 1);
    if (value == m_cursorY)
        return;
    m_cursorY = value;
    update();
    Q_EMIT cursorYChanged();
}

void DotMatrixDisplay::keepCursorInGrid()
{
    setCursorX(m_cursorX);
    setCursorY(m_cursorY);
}

// The timer runs only while a blinking cursor is shown; each new blinking starts lit.
void DotMatrixDisplay::updateBlinking()
{
    const bool blinking = m_cursorVisible && m_cursorBlinking;
    if (blinking == m_blinkTimer->isActive())
        return;
    m_blinkShown = true;
    if (blinking)
        m_blinkTimer->start();
    else
        m_blinkTimer->stop();
}

void DotMatrixDisplay::blink()
{
    m_blinkShown = !m_blinkShown;
    update();
}

} // namespace uDotrel
