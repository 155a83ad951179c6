#ifndef GLYPHRASTER_H
#define GLYPHRASTER_H

#include "uDotrel.h"
#include "uDotrelGlyphs.h"

#include <QtCore/QHash>
#include <QtCore/QRect>

QT_BEGIN_NAMESPACE
class QPainter;
QT_END_NAMESPACE

namespace uDotrel {

/*! Pixel size of a rendering: 5 dots and 6 gaps wide, 7 dots and 8 gaps high. */
QSize GlyphPixelSize(quint8 cellSize, quint8 cellGap);

/*! Draws one rendering with its top-left corner at \a origin, touching only pixels in \a clip. */
void PaintGlyph(QPainter &painter, const TGlyphRendering &rendering, QPoint origin, const QRect &clip);

size_t qHash(const TGlyphRendering &key, size_t seed = 0) noexcept;

/*! Rasterised renderings, shared between identical ones, within a byte budget. */
class TGlyphCache
{
public:
    /*! Renderings larger than this are painted dot by dot instead of cached. */
    static constexpr qint64 kLargestCachedImage = 1 << 20;
    static constexpr qint64 kBudget = 32 << 20;

    static bool IsCacheable(const TGlyphRendering &rendering);
    const QImage &Image(const TGlyphRendering &rendering);

private:
    QHash<TGlyphRendering, QImage> FImages;
    qint64 FBytes = 0;
};

} // namespace uDotrel

#endif // GLYPHRASTER_H
