// SPDX-License-Identifier: MIT
#ifndef GLYPHATLAS_H
#define GLYPHATLAS_H

#include "dotmatrixstate.h"
#include "uDotrelTypes.h"

#include <QtCore/QHash>
#include <QtCore/QRect>
#include <QtGui/QImage>

#include <vector>

QT_BEGIN_NAMESPACE
class QPainter;
QT_END_NAMESPACE

namespace uDotrel {

/*! What a glyph's pixels depend on besides the geometry: its dots and its colours. */
struct DOTREL_CORE_EXPORT GlyphKey
{
    TTallGlyphImage image{};
    TColor fore = 0;
    TColor back = 0;
    TColor panel = 0;

    static GlyphKey of(const TGlyphRendering &rendering)
    {
        return {rendering.image, rendering.fore, rendering.back, rendering.panel};
    }
    /*! A key no rendering has: colours are 24 bits. */
    static GlyphKey none() { return {{}, 0xFF000000u, 0, 0}; }

    // Compared once or twice for every cell a paint looks at: field by field, colours first,
    // which the compiler keeps inline where the arrays' operator calls memcmp.
    friend bool operator==(const GlyphKey &a, const GlyphKey &b)
    {
        return a.fore == b.fore && a.back == b.back && a.panel == b.panel
            && a.image[0] == b.image[0] && a.image[1] == b.image[1] && a.image[2] == b.image[2]
            && a.image[3] == b.image[3] && a.image[4] == b.image[4];
    }
    friend bool operator!=(const GlyphKey &a, const GlyphKey &b) { return !(a == b); }
};

DOTREL_CORE_EXPORT size_t qHash(const GlyphKey &key, size_t seed = 0) noexcept;

/*! Draws one glyph dot by dot with its top-left corner at \a origin, touching only \a clip. */
DOTREL_CORE_EXPORT void paintGlyphDots(QPainter &painter, const DotGeometry &geometry, const GlyphKey &glyph,
                    QPoint origin, const QRect &clip);

/*! Rasterised glyphs of one dot geometry, shared between identical ones. They are packed into a
    few atlas images, so rendering a whole character set costs about one fill of its pixels
    rather than hundreds of allocations. */
class DOTREL_CORE_EXPORT GlyphAtlas
{
public:
    /*! Glyphs larger than this are painted dot by dot instead of kept. */
    static constexpr qint64 kLargestCachedImage = qint64(1) << 20;
    /*! Once the atlases would outgrow this, they start afresh. */
    static constexpr qint64 kBudget = qint64(32) << 20;

    /*! Where a rasterised glyph lies: an atlas and the rectangle within it. */
    struct Slot
    {
        const QImage *atlas;
        QRect rect;
    };

    static bool isCacheable(const DotGeometry &geometry);
    /*! Switches to \a geometry; glyphs of another geometry are forgotten. */
    void setGeometry(const DotGeometry &geometry);
    const DotGeometry &geometry() const { return m_geometry; }
    /*! The pixels of \a glyph, rasterised on first use. Valid until the next call. */
    Slot find(const GlyphKey &glyph);
    /*! Forgets every glyph but keeps the memory for the next ones. */
    void clear();

private:
    void reset();
    void prepareBlocks(const GlyphKey &style);
    void writeGlyph(const GlyphKey &glyph, QRgb *pixels);

    DotGeometry m_geometry{-1, -1, -1};
    QSize m_glyph;
    int m_slotsPerAtlas = 1;
    std::vector<QImage> m_atlases;
    int m_used = 0; // slots taken in all atlases
    QHash<GlyphKey, int> m_slots;
    GlyphKey m_blockStyle = GlyphKey::none(); // colours the blocks are made for
    qsizetype m_blockPixels = 0;
    std::vector<QRgb> m_blocks;               // 32 row patterns, then the closing gap
};

} // namespace uDotrel

#endif // GLYPHATLAS_H
