#ifndef GLYPHRASTER_H
#define GLYPHRASTER_H

#include "uDotrel.h"
#include "uDotrelGlyphs.h"

#include <QtCore/QHash>
#include <QtCore/QRect>

#include <vector>

QT_BEGIN_NAMESPACE
class QPainter;
QT_END_NAMESPACE

namespace uDotrel {

/*! Pixel size of a rendering: 5 dots and 6 gaps wide, 7 dots and 8 gaps high. */
QSize GlyphPixelSize(quint8 cellSize, quint8 cellGap);

/*! Draws one rendering with its top-left corner at \a origin, touching only pixels in \a clip. */
void PaintGlyph(QPainter &painter, const TGlyphRendering &rendering, QPoint origin, const QRect &clip);

size_t qHash(const TGlyphRendering &key, size_t seed = 0) noexcept;

/*! Rasterises \a rendering into pixels already allocated at \a bits (Format_RGB32). */
void RasterizeGlyphInto(const TGlyphRendering &rendering, uchar *bits, qsizetype bytesPerLine);

/*! Rasterised renderings of one dot geometry, shared between identical ones. They are packed
    into a few atlas images, so rendering a whole character set costs about one fill of its
    pixels rather than hundreds of allocations. */
class TGlyphCache
{
public:
    /*! Renderings larger than this are painted dot by dot instead of cached. */
    static constexpr qint64 kLargestCachedImage = qint64(1) << 20;
    /*! Once the atlases would outgrow this, they start afresh. */
    static constexpr qint64 kBudget = qint64(32) << 20;

    /*! Where a rasterised rendering lies: an atlas and the rectangle within it. */
    struct TSlot
    {
        const QImage *atlas;
        QRect rect;
    };

    static bool IsCacheable(const TGlyphRendering &rendering);
    /*! The pixels of \a rendering, rasterised on first use. Valid until the next call. */
    TSlot Find(const TGlyphRendering &rendering);
    /*! Forgets every rendering but keeps the memory for the next ones. */
    void Clear();

private:
    void Reset(QSize glyph);
    void PrepareBlocks(const TGlyphRendering &rendering);
    void WriteGlyph(const TGlyphRendering &rendering, QRgb *pixels);

    QSize FGlyph;
    int FSlotsPerAtlas = 0;
    std::vector<QImage> FAtlases;
    int FUsed = 0; // slots taken in all atlases
    QHash<TGlyphRendering, int> FSlots;
    TGlyphRendering FBlockStyle;      // colours and geometry the blocks are made for
    qsizetype FBlockPixels = 0;
    std::vector<QRgb> FBlocks;        // 32 row patterns, then the closing gap
};

} // namespace uDotrel

#endif // GLYPHRASTER_H
