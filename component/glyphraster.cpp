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

QImage RasterizeGlyph(const TGlyphRendering &rendering)
{
    QImage image(GlyphPixelSize(rendering.cellSize, rendering.cellGap), QImage::Format_RGB32);
    if (!image.isNull())
        RasterizeGlyphInto(rendering, image.bits(), image.bytesPerLine());
    return image;
}

// Written scanline by scanline: every pixel is stored once, so a rendering costs about as much
// as filling its area.
void RasterizeGlyphInto(const TGlyphRendering &rendering, uchar *bits, qsizetype bytesPerLine)
{
    const int s = rendering.cellSize;
    const int g = rendering.cellGap;
    const int pitch = s + g;
    const QSize size = GlyphPixelSize(rendering.cellSize, rendering.cellGap);
    const int width = size.width();
    const QRgb panel = TColorToRgb(rendering.panel);
    const QRgb fore = TColorToRgb(rendering.fore);
    const QRgb back = TColorToRgb(rendering.back);
    const auto line = [bits, bytesPerLine](int y) {
        return reinterpret_cast<QRgb *>(bits + y * bytesPerLine);
    };

    int y = 0;
    for (int r = 0; r <= 7; ++r) {
        for (int i = 0; i < g; ++i, ++y)
            std::fill_n(line(y), width, panel);
        if (r == 7 || s == 0)
            continue;
        QRgb *first = line(y);
        std::fill_n(first, g, panel);
        for (int c = 0; c < 5; ++c) {
            QRgb *dot = first + g + c * pitch;
            std::fill_n(dot, s, (rendering.image[c] >> r) & 1 ? fore : back);
            std::fill_n(dot + s, g, panel);
        }
        for (int i = 1; i < s; ++i)
            std::copy_n(first, width, line(y + i));
        y += s;
    }
}

// Hashing sits on the path of every cell drawn: pack the key into three words and mix once.
size_t qHash(const TGlyphRendering &key, size_t seed) noexcept
{
    quint64 words[3] = {0, 0, 0};
    for (int c = 0; c < 5; ++c)
        words[0] |= quint64(key.image[c]) << (8 * c);
    words[0] |= quint64(key.cellSize) << 40 | quint64(key.cellGap) << 48;
    words[1] = quint64(key.fore) | quint64(key.back) << 32;
    words[2] = quint64(key.panel);
    return qHashBits(words, sizeof(words), seed);
}

bool TGlyphCache::IsCacheable(const TGlyphRendering &rendering)
{
    const QSize size = GlyphPixelSize(rendering.cellSize, rendering.cellGap);
    return qint64(size.width()) * size.height() * 4 <= kLargestCachedImage;
}

void TGlyphCache::Reset(QSize glyph)
{
    FUsed = 0;
    FSlots.clear();
    FSlots.reserve(512); // a character set and its cursors without growing
    if (glyph == FGlyph)
        return; // the atlases are reused as they are: fresh pages cost more than the pixels
    constexpr qint64 kAtlasBytes = qint64(256) << 10;
    FGlyph = glyph;
    FBlocks.clear();
    const qint64 glyphBytes = std::max<qint64>(1, qint64(glyph.width()) * glyph.height() * 4);
    FSlotsPerAtlas = int(std::clamp<qint64>(kAtlasBytes / glyphBytes, 1, 64));
    FAtlases.clear();
}

void TGlyphCache::Clear()
{
    Reset(FGlyph);
}

TGlyphCache::TSlot TGlyphCache::Find(const TGlyphRendering &rendering)
{
    const QSize glyph = GlyphPixelSize(rendering.cellSize, rendering.cellGap);
    if (glyph != FGlyph)
        Reset(glyph); // renderings of another geometry are never asked for again
    const auto slotRect = [this](int slot) {
        return QRect(QPoint(0, (slot % FSlotsPerAtlas) * FGlyph.height()), FGlyph);
    };

    auto it = FSlots.constFind(rendering);
    if (it != FSlots.constEnd())
        return {&FAtlases[size_t(*it / FSlotsPerAtlas)], slotRect(*it)};

    const qint64 atlasBytes = qint64(FGlyph.width()) * FGlyph.height() * FSlotsPerAtlas * 4;
    if (FUsed % FSlotsPerAtlas == 0 && qint64(FUsed / FSlotsPerAtlas + 1) * atlasBytes > kBudget)
        Reset(glyph); // stale colours pile up after many changes; start afresh
    if (size_t(FUsed / FSlotsPerAtlas) == FAtlases.size())
        FAtlases.emplace_back(FGlyph.width(), FGlyph.height() * FSlotsPerAtlas, QImage::Format_RGB32);
    const int slot = FUsed++;
    QImage &atlas = FAtlases[size_t(slot / FSlotsPerAtlas)];
    const QRect rect = slotRect(slot);
    if (!atlas.isNull())
        WriteGlyph(rendering, reinterpret_cast<QRgb *>(atlas.scanLine(rect.top())));
    FSlots.insert(rendering, slot);
    return {&atlas, rect};
}

// A dot row and the gap above it look the same in every glyph that lights the same columns in
// that row: 32 prepared blocks, one per pattern, turn a rendering into 8 copies.
void TGlyphCache::PrepareBlocks(const TGlyphRendering &rendering)
{
    FBlockStyle = rendering;
    FBlockStyle.image = {};
    const int s = rendering.cellSize;
    const int g = rendering.cellGap;
    const int width = FGlyph.width();
    FBlockPixels = qsizetype(s + g) * width;
    const QRgb panel = TColorToRgb(rendering.panel);
    const QRgb fore = TColorToRgb(rendering.fore);
    const QRgb back = TColorToRgb(rendering.back);

    FBlocks.assign(size_t(FBlockPixels) * 32 + size_t(g) * width, panel);
    for (int pattern = 0; pattern < 32; ++pattern) {
        QRgb *firstDotLine = FBlocks.data() + pattern * FBlockPixels + qsizetype(g) * width;
        for (int c = 0; c < 5; ++c)
            std::fill_n(firstDotLine + g + c * (s + g), s, (pattern >> c) & 1 ? fore : back);
        for (int line = 1; line < s; ++line)
            std::copy_n(firstDotLine, width, firstDotLine + qsizetype(line) * width);
    }
}

// Atlas slots are whole lines of an image exactly one glyph wide, so a glyph is contiguous.
void TGlyphCache::WriteGlyph(const TGlyphRendering &rendering, QRgb *pixels)
{
    TGlyphRendering style = rendering;
    style.image = {};
    if (style != FBlockStyle || FBlocks.empty())
        PrepareBlocks(rendering);
    for (int r = 0; r < 7; ++r) {
        int pattern = 0;
        for (int c = 0; c < 5; ++c)
            pattern |= ((rendering.image[c] >> r) & 1) << c;
        pixels = std::copy_n(FBlocks.data() + pattern * FBlockPixels, FBlockPixels, pixels);
    }
    std::copy_n(FBlocks.data() + 32 * FBlockPixels, FBlocks.size() - size_t(32 * FBlockPixels), pixels);
}

} // namespace uDotrel
