// SPDX-License-Identifier: MIT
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
// and wherever a piece would be longer than a texture may be.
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

// Pieces of \a area cut at \a rowCuts and wherever a piece would be larger than a texture may be.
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
    clearBands();
}

void PictureNode::clearBands()
{
    removeAllChildNodes();
    for (Band &band : m_bands)
        delete band.node;
    m_bands.clear();
}

// Gives \a band the pixels it covers; the texture reads them straight from the composed
// picture, which stays as it is until this node's next update. An image node joins the tree
// with its first texture: a renderer may look at it then.
bool PictureNode::upload(Band &band, QQuickWindow *window)
{
    const QImage &frame = m_renderer.frame();
    const QRect source = band.rect.translated(-m_area.topLeft());
    const QImage pixels(frame.constBits() + qsizetype(source.y()) * frame.bytesPerLine() + source.x() * 4,
                        source.width(), source.height(), frame.bytesPerLine(), frame.format());
    std::unique_ptr<QSGTexture> texture(window->createTextureFromImage(pixels, QQuickWindow::TextureIsOpaque));
    if (!texture)
        return false;
    if (!band.node) {
        band.node = window->createImageNode();
        band.node->setFiltering(QSGTexture::Nearest);
        band.node->setRect(QRectF(band.rect.x() / m_ratio, band.rect.y() / m_ratio,
                                  band.rect.width() / m_ratio, band.rect.height() / m_ratio));
    }
    band.node->setTexture(texture.get());
    band.texture = std::move(texture);
    if (!band.node->parent())
        appendChildNode(band.node);
    return true;
}

void PictureNode::update(QQuickWindow *window, const QRect &visible, QSize size, qreal ratio,
                         const DotMatrixState &state)
{
    const QRegion changed = m_renderer.compose(visible, size, ratio, state);
    if (m_renderer.frame().isNull()) {
        clearBands();
        return;
    }

    const QRect area = m_renderer.frameArea();
    const std::vector<QRect> rects = bandRects(area, state.layout(ratio));
    const bool sameBands = m_area == area && m_ratio == ratio && m_bands.size() == rects.size()
                           && std::equal(rects.begin(), rects.end(), m_bands.begin(),
                                         [](const QRect &r, const Band &b) { return r == b.rect; });
    if (!sameBands) {
        clearBands();
        m_area = area;
        m_ratio = ratio;
        for (const QRect &rect : rects)
            m_bands.push_back({rect, nullptr, nullptr});
    }

    qint64 uploaded = 0;
    int textures = 0;
    for (Band &band : m_bands) {
        if (band.texture && !changed.intersects(band.rect))
            continue;
        if (!upload(band, window))
            continue;
        uploaded += qint64(band.rect.width()) * band.rect.height();
        ++textures;
    }
    if (textures > 0)
        qCDebug(lcDisplay, "picture: uploaded %lld of %lld pixels in %d textures", uploaded,
                qint64(area.width()) * area.height(), textures);
}

} // namespace uDotrel
