#include "glyphraster.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <vector>

namespace uDotrel {

QSize GlyphPixelSize(quint8 cellSize, quint8 cellGap)
{
    const int pitch = cellSize + cellGap;
    return QSize(5 * pitch + cellGap, 7 * pitch + cellGap);
}

void PaintGlyph(QPainter &painter, const TGlyphRendering &rendering, QPoint origin, const QRect &clip)
{
    const int s = rendering.cellSize;
    const int g = rendering.cellGap;
    const int pitch = s + g;
    const QRect whole(origin, GlyphPixelSize(rendering.cellSize, rendering.cellGap));
    const QRect visible = whole & clip;
    if (visible.isEmpty())
        return;
    if (g > 0)
        painter.fillRect(visible, QColor(TColorToRgb(rendering.panel)));
    if (s == 0)
        return;
    const QColor fore(TColorToRgb(rendering.fore));
    const QColor back(TColorToRgb(rendering.back));
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 5; ++c) {
            const QRect dot(origin.x() + g + c * pitch, origin.y() + g + r * pitch, s, s);
            const QRect shown = dot & visible;
            if (shown.isEmpty())
                continue;
            painter.fillRect(shown, (rendering.image[c] >> r) & 1 ? fore : back);
        }
    }
}

// Written scanline by scanline: every pixel is stored once, so a rendering costs about as much
// as filling its area.
QImage RasterizeGlyph(const TGlyphRendering &rendering)
{
    QImage image(GlyphPixelSize(rendering.cellSize, rendering.cellGap), QImage::Format_RGB32);
    if (image.isNull())
        return image;
    const int s = rendering.cellSize;
    const int g = rendering.cellGap;
    const int pitch = s + g;
    const int width = image.width();
    const QRgb panel = TColorToRgb(rendering.panel);
    const QRgb fore = TColorToRgb(rendering.fore);
    const QRgb back = TColorToRgb(rendering.back);

    std::vector<QRgb> dotRow(size_t(width), panel);
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 5; ++c) {
            const QRgb colour = (rendering.image[c] >> r) & 1 ? fore : back;
            std::fill_n(dotRow.begin() + g + c * pitch, s, colour);
        }
        for (int line = 0; line < g; ++line) {
            auto *pixels = reinterpret_cast<QRgb *>(image.scanLine(r * pitch + line));
            std::fill_n(pixels, width, panel);
        }
        for (int line = 0; line < s; ++line)
            std::copy(dotRow.begin(), dotRow.end(),
                      reinterpret_cast<QRgb *>(image.scanLine(r * pitch + g + line)));
    }
    for (int line = 0; line < g; ++line) {
        auto *pixels = reinterpret_cast<QRgb *>(image.scanLine(7 * pitch + line));
        std::fill_n(pixels, width, panel);
    }
    return image;
}

size_t qHash(const TGlyphRendering &key, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    for (quint8 column : key.image)
        seed = combine(seed, column);
    seed = combine(seed, key.fore);
    seed = combine(seed, key.back);
    seed = combine(seed, key.panel);
    seed = combine(seed, key.cellSize);
    return combine(seed, key.cellGap);
}

bool TGlyphCache::IsCacheable(const TGlyphRendering &rendering)
{
    const QSize size = GlyphPixelSize(rendering.cellSize, rendering.cellGap);
    return qint64(size.width()) * size.height() * 4 <= kLargestCachedImage;
}

const QImage &TGlyphCache::Image(const TGlyphRendering &rendering)
{
    auto it = FImages.constFind(rendering);
    if (it != FImages.constEnd())
        return *it;
    QImage image = RasterizeGlyph(rendering);
    const qint64 bytes = image.sizeInBytes();
    // Old renderings pile up after colour and geometry changes; start afresh rather than track use.
    if (FBytes + bytes > kBudget) {
        FImages.clear();
        FBytes = 0;
    }
    FBytes += bytes;
    return *FImages.insert(rendering, std::move(image));
}

} // namespace uDotrel
