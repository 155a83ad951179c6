#include "dotmatrixdisplay.h"

#include "dotmatrixrenderer.h"
#include "uDotrelCharMap.h"
#include "uDotrelGlyphs.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtCore/QtMath>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGImageNode>
#include <QtQuick/QSGTexture>

#include <algorithm>
#include <memory>

namespace uDotrel {

namespace {

// QT_LOGGING_RULES="dotrel.quick.debug=true" tells how much each update uploads.
Q_LOGGING_CATEGORY(lcDisplay, "dotrel.quick", QtInfoMsg)

constexpr int kBlinkInterval = 375;

// The textures the picture is cut into stay within 2048 pixels a side, which the graphics
// hardware Qt Quick runs on takes.
constexpr int kLargestTile = 2048;

// The composed picture may cover a display of 80 x 25 cells at twice the resolution and more;
// beyond that it covers what the window shows.
constexpr qint64 kBudgetPixels = qint64(16) << 20;

QColor colorOf(TColor c)
{
    return QColor(TColorToRgb(c));
}

TColor tColorOf(const QColor &c)
{
    const QRgb rgb = c.rgb();
    return TColor(qRed(rgb)) | TColor(qGreen(rgb)) << 8 | TColor(qBlue(rgb)) << 16;
}

// Where the picture is cut between \a from and \a to: at every position of \a cuts in between,
// and wherever a piece would be longer than a tile may be.
std::vector<int> cutsBetween(int from, int to, const std::vector<qint64> &cuts)
{
    std::vector<int> result{from};
    const auto cutAt = [&result](int position) {
        while (position - result.back() > kLargestTile)
            result.push_back(result.back() + kLargestTile);
        if (position > result.back())
            result.push_back(position);
    };
    for (const qint64 cut : cuts)
        if (cut > from && cut < to)
            cutAt(int(cut));
    cutAt(to);
    return result;
}

// One texture shown by one image node, at a rectangle of the display in device pixels.
struct Tile
{
    QRect rect;
    QSGImageNode *node = nullptr;
    std::unique_ptr<QSGTexture> texture;
};

// The item's part of the scene graph: the composed picture and the textures that show it. A
// change of many rows uploads the whole picture as one texture, the base; a change of a few
// uploads just their bands, drawn over the base until the next whole upload. Everything lives
// and dies with the node on the render thread, so a texture still waiting for its upload never
// outlives the pixels it reads.
class DisplayNode : public QSGNode
{
public:
    DotMatrixRenderer renderer;
    QRect area;                // of the picture, device pixels
    int scale = 0;
    std::vector<Tile> base;    // the whole area, in pieces no larger than a tile may be
    std::vector<Tile> bands;   // one per row of cells; a node only once the row has changed

    ~DisplayNode() override { clearTiles(); }

    void clearTiles()
    {
        removeAllChildNodes();
        for (std::vector<Tile> *tiles : {&base, &bands}) {
            for (Tile &tile : *tiles)
                delete tile.node;
            tiles->clear();
        }
    }

    void setTiles(const QRect &newArea, int newScale, const std::vector<QRect> &baseRects,
                  const std::vector<QRect> &bandRects)
    {
        clearTiles();
        area = newArea;
        scale = newScale;
        for (const QRect &rect : baseRects)
            base.push_back({rect, nullptr, nullptr});
        for (const QRect &rect : bandRects)
            bands.push_back({rect, nullptr, nullptr});
    }

    // Drops the bands' textures: the base shows what they did.
    void clearBands()
    {
        for (Tile &tile : bands) {
            if (tile.node)
                removeChildNode(tile.node);
            delete tile.node;
            tile.node = nullptr;
            tile.texture.reset();
        }
    }

    // Gives \a tile the pixels it covers; the texture reads them straight from the composed
    // picture, which stays as it is until this node's next update. Image nodes join the tree
    // with their first texture (a renderer may look at it then), bands over the base.
    bool upload(Tile &tile, QQuickWindow *window)
    {
        const QImage &frame = renderer.frame();
        const QRect source = tile.rect.translated(-area.topLeft());
        const QImage pixels(frame.constBits() + qsizetype(source.y()) * frame.bytesPerLine() + source.x() * 4,
                            source.width(), source.height(), frame.bytesPerLine(), frame.format());
        std::unique_ptr<QSGTexture> texture(window->createTextureFromImage(pixels, QQuickWindow::TextureIsOpaque));
        if (!texture)
            return false;
        if (!tile.node) {
            tile.node = window->createImageNode();
            tile.node->setFiltering(QSGTexture::Nearest);
            tile.node->setRect(QRectF(tile.rect.x() / qreal(scale), tile.rect.y() / qreal(scale),
                                      tile.rect.width() / qreal(scale), tile.rect.height() / qreal(scale)));
        }
        tile.node->setTexture(texture.get());
        tile.texture = std::move(texture);
        if (!tile.node->parent())
            appendChildNode(tile.node);
        return true;
    }
};

// Pieces of \a area cut at \a rowCuts and wherever a piece would be larger than a tile may be.
std::vector<QRect> tileRects(const QRect &area, const std::vector<qint64> &rowCuts)
{
    const std::vector<int> ys = cutsBetween(area.top(), area.bottom() + 1, rowCuts);
    const std::vector<int> xs = cutsBetween(area.left(), area.right() + 1, {});
    std::vector<QRect> rects;
    for (size_t j = 1; j < ys.size(); ++j)
        for (size_t i = 1; i < xs.size(); ++i)
            rects.emplace_back(QPoint(xs[i - 1], ys[j - 1]), QPoint(xs[i] - 1, ys[j] - 1));
    return rects;
}

// One band per row of cells, so a changed cell costs the upload of its row only.
std::vector<QRect> bandRects(const QRect &area, const CellLayout &layout)
{
    std::vector<qint64> rowCuts;
    rowCuts.reserve(size_t(layout.rows));
    for (int y = 1; y < layout.rows; ++y)
        rowCuts.push_back(layout.top + y * layout.stepY);
    return tileRects(area, rowCuts);
}

int wholeScale(qreal ratio)
{
    const int scale = qRound(ratio);
    return scale >= 1 && qFuzzyCompare(ratio, qreal(scale)) ? scale : 1;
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
    if (!node) {
        node = new DisplayNode;
        node->renderer.setBudgetPixels(kBudgetPixels);
    }

    const int scale = wholeScale(window()->effectiveDevicePixelRatio());
    const DotMatrixState current = state();
    const QRegion changed = node->renderer.compose(clipRect().toAlignedRect(), size, scale, current);
    const QImage &frame = node->renderer.frame();
    if (frame.isNull()) {
        node->clearTiles();
        return node;
    }

    const QRect area = node->renderer.frameArea();
    const std::vector<QRect> bands = bandRects(area, current.layout(scale));
    const bool sameBands = node->area == area && node->scale == scale && node->bands.size() == bands.size()
                           && std::equal(bands.begin(), bands.end(), node->bands.begin(),
                                         [](const QRect &r, const Tile &t) { return r == t.rect; });
    if (!sameBands)
        node->setTiles(area, scale, tileRects(area, {}), bands);

    // A whole upload costs about as much as the bands of half the rows: one texture instead of
    // many.
    std::vector<Tile *> stale;
    for (Tile &band : node->bands)
        if (changed.intersects(band.rect))
            stale.push_back(&band);
    const bool whole = !node->base.front().texture || 2 * stale.size() > node->bands.size();
    if (whole) {
        node->clearBands();
        stale.clear();
        for (Tile &tile : node->base)
            stale.push_back(&tile);
    }
    qint64 uploaded = 0;
    int textures = 0;
    for (Tile *tile : stale) {
        if (!node->upload(*tile, window()))
            continue;
        uploaded += qint64(tile->rect.width()) * tile->rect.height();
        ++textures;
    }
    if (textures > 0)
        qCDebug(lcDisplay, "uploaded %lld of %lld pixels in %d textures (%s)", uploaded,
                qint64(area.width()) * area.height(), textures, whole ? "whole" : "bands");
    return node;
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
}

void DotMatrixDisplay::loadCharacterSet()
{
    const QList<TGlyphEntry> &set = m_characterSet == SharpPCE500 ? SharpPCE500CharacterSet()
                                                                  : BuiltInCharacterSet();
    std::fill(m_images.begin() + 0x10, m_images.end(), TTallGlyphImage{});
    for (const TGlyphEntry &entry : set)
        if (entry.code >= 0x10)
            m_images[entry.code] = TallGlyphImage(GlyphImageFromHex(entry.hex));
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
    const TCharacterMap &map = TCharacterMap::BuiltIn();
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
    const TCharacterMap &map = TCharacterMap::BuiltIn();
    for (int y = 0; y < m_rows && y < lines.size(); ++y) {
        const QByteArray codes = map.Encode(lines.at(y), char(m_unmappableCode)).left(m_columns);
        std::copy(codes.begin(), codes.end(), cells.begin() + qsizetype(y) * m_columns);
    }
    setCells(std::move(cells));
}

// The one place cells change: a change shows and tells the text's bindings.
void DotMatrixDisplay::setCells(Cells cells)
{
    if (cells == m_cells)
        return;
    m_cells = std::move(cells);
    Q_EMIT textChanged();
    update();
}

void DotMatrixDisplay::writeCodes(qsizetype offset, const QByteArray &codes)
{
    const qsizetype count = std::min<qsizetype>(codes.size(), qsizetype(m_cells.size()) - offset);
    if (offset < 0 || count <= 0)
        return;
    if (std::equal(codes.begin(), codes.begin() + count, m_cells.begin() + offset))
        return;
    Cells cells = m_cells;
    std::copy_n(codes.begin(), count, cells.begin() + offset);
    setCells(std::move(cells));
}

void DotMatrixDisplay::print(int x, int y, const QString &text)
{
    if (x < 0 || y < 0 || x >= m_columns || y >= m_rows)
        return;
    const QByteArray codes = TCharacterMap::BuiltIn().Encode(text, char(m_unmappableCode));
    writeCodes(qsizetype(y) * m_columns + x, codes.left(m_columns - x));
}

void DotMatrixDisplay::printAt(int address, const QString &text)
{
    if (address < 0)
        return;
    writeCodes(address, TCharacterMap::BuiltIn().Encode(text, char(m_unmappableCode)));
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
    return colorOf(m_fore);
}

QColor DotMatrixDisplay::backgroundColor() const
{
    return colorOf(m_back);
}

QColor DotMatrixDisplay::panelColor() const
{
    return colorOf(m_panel);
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
    const TColor color = tColorOf(value);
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
    if (value == m_characterSet || value < SC1602B || value > SharpPCE500)
        return;
    m_characterSet = value;
    loadCharacterSet();
    renderGlyphs();
    update();
    Q_EMIT characterSetChanged();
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
