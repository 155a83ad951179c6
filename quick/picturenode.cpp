#include "picturenode.h"

#include "quicklog.h"

#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGImageNode>
#include <QtQuick/QSGTexture>

#include <algorithm>

namespace uDotrel {

namespace {

// The composed picture may cover a display of 80 x 25 cells at twice the resolution and more;
// beyond that it covers what the window shows.
constexpr qint64 kBudgetPixels = qint64(16) << 20;

// Where the picture is cut between \a from and \a to: at every position of \a cuts in between,
// and wherever a piece would be longer than a tile may be.
std::vector<int> cutsBetween(int from, int to, const std::vector<qint64> &cuts)
{
    std::vector<int> result{from};
    const auto cutAt = [&result](int position) {
        while (position - result.back() > kLargestTexture)
            result.push_back(result.back() + kLargestTexture);
        if (position > result.back())
            result.push_back(position);
    };
    for (const qint64 cut : cuts)
        if (cut > from && cut < to)
            cutAt(int(cut));
    cutAt(to);
    return result;
}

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

} // namespace

PictureNode::PictureNode()
{
    m_renderer.setBudgetPixels(kBudgetPixels);
}

PictureNode::~PictureNode()
{
    clearTiles();
}

void PictureNode::clearTiles()
{
    removeAllChildNodes();
    for (std::vector<Tile> *tiles : {&m_base, &m_bands}) {
        for (Tile &tile : *tiles)
            delete tile.node;
        tiles->clear();
    }
}

void PictureNode::setTiles(const QRect &newArea, int newScale, const std::vector<QRect> &baseRects,
                           const std::vector<QRect> &bandRects)
{
    clearTiles();
    m_area = newArea;
    m_scale = newScale;
    for (const QRect &rect : baseRects)
        m_base.push_back({rect, nullptr, nullptr});
    for (const QRect &rect : bandRects)
        m_bands.push_back({rect, nullptr, nullptr});
}

// Drops the bands' textures: the base shows what they did.
void PictureNode::clearBands()
{
    for (Tile &tile : m_bands) {
        if (tile.node)
            removeChildNode(tile.node);
        delete tile.node;
        tile.node = nullptr;
        tile.texture.reset();
    }
}

// Gives \a tile the pixels it covers; the texture reads them straight from the composed
// picture, which stays as it is until this node's next update. Image nodes join the tree with
// their first texture (a renderer may look at it then), bands over the base.
bool PictureNode::upload(Tile &tile, QQuickWindow *window)
{
    const QImage &frame = m_renderer.frame();
    const QRect source = tile.rect.translated(-m_area.topLeft());
    const QImage pixels(frame.constBits() + qsizetype(source.y()) * frame.bytesPerLine() + source.x() * 4,
                        source.width(), source.height(), frame.bytesPerLine(), frame.format());
    std::unique_ptr<QSGTexture> texture(window->createTextureFromImage(pixels, QQuickWindow::TextureIsOpaque));
    if (!texture)
        return false;
    if (!tile.node) {
        tile.node = window->createImageNode();
        tile.node->setFiltering(QSGTexture::Nearest);
        tile.node->setRect(QRectF(tile.rect.x() / qreal(m_scale), tile.rect.y() / qreal(m_scale),
                                  tile.rect.width() / qreal(m_scale), tile.rect.height() / qreal(m_scale)));
    }
    tile.node->setTexture(texture.get());
    tile.texture = std::move(texture);
    if (!tile.node->parent())
        appendChildNode(tile.node);
    return true;
}

void PictureNode::update(QQuickWindow *window, const QRect &visible, QSize size, int scale,
                         const DotMatrixState &state)
{
    const QRegion changed = m_renderer.compose(visible, size, scale, state);
    if (m_renderer.frame().isNull()) {
        clearTiles();
        return;
    }

    const QRect area = m_renderer.frameArea();
    const std::vector<QRect> bands = bandRects(area, state.layout(scale));
    const bool sameBands = m_area == area && m_scale == scale && m_bands.size() == bands.size()
                           && std::equal(bands.begin(), bands.end(), m_bands.begin(),
                                         [](const QRect &r, const Tile &t) { return r == t.rect; });
    if (!sameBands)
        setTiles(area, scale, tileRects(area, {}), bands);

    // A whole upload costs about as much as the bands of half the rows: one texture instead of
    // many.
    std::vector<Tile *> stale;
    for (Tile &band : m_bands)
        if (changed.intersects(band.rect))
            stale.push_back(&band);
    const bool whole = !m_base.front().texture || 2 * stale.size() > m_bands.size();
    if (whole) {
        clearBands();
        stale.clear();
        for (Tile &tile : m_base)
            stale.push_back(&tile);
    }
    qint64 uploaded = 0;
    int textures = 0;
    for (Tile *tile : stale) {
        if (!upload(*tile, window))
            continue;
        uploaded += qint64(tile->rect.width()) * tile->rect.height();
        ++textures;
    }
    if (textures > 0)
        qCDebug(lcDisplay, "picture: uploaded %lld of %lld pixels in %d textures (%s)", uploaded,
                qint64(area.width()) * area.height(), textures, whole ? "whole" : "bands");
}

} // namespace uDotrel
