// SPDX-License-Identifier: MIT
#ifndef GLYPHSHEET_H
#define GLYPHSHEET_H

#include "glyphatlas.h"

#include <QtCore/QPoint>
#include <QtGui/QImage>

#include <array>

namespace uDotrel {

struct DotMatrixState;

/*! Every glyph a display can show, rasterised once and packed side by side into one image: the
    renderings of the 256 codes and of the cursors, each distinct one once. A front-end that draws
    each cell as a piece of one texture takes its pixels from here, so a change of cells moves
    pieces instead of pixels. */
class DOTREL_CORE_EXPORT GlyphSheet
{
public:
    /*! Index of the cursor's rendering, after the 256 codes. */
    static constexpr int kCursor = 256;
    /*! Index of the second cursor's rendering, on a module with two controllers. */
    static constexpr int kSecondCursor = 257;

    enum class Update {
        Unchanged, //!< the image and every glyph's place are as they were
        Rebuilt,   //!< a new image, glyphs in new places
        TooLarge   //!< the glyphs do not fit in an image of the largest side given; image() is null
    };

    /*! Brings the sheet up to date with \a state's glyphs and cursor at \a ratio device pixels
        per pixel, in an image no side of which is longer than \a largestSide. A hidden cursor
        keeps the rendering it had, so that blinking does not rebuild the sheet. A caller that
        knows the codes' renderings are the ones of the last call passes false for
        \a glyphsMayDiffer, and they are not looked at. */
    Update update(const DotMatrixState &state, qreal ratio, int largestSide, bool glyphsMayDiffer = true);
    const QImage &image() const { return m_image; }
    /*! The size of one glyph in the image. */
    QSize glyphSize() const { return m_geometry.glyphSize(); }
    /*! The top-left corner of the rendering of \a index (a code, kCursor or kSecondCursor) in the image. */
    QPoint origin(int index) const { return m_origins[size_t(index)]; }

private:
    DotGeometry m_geometry{-1, -1, -1};
    int m_largestSide = 0;
    bool m_fits = false;
    std::array<TGlyphRendering, 256> m_renderings{}; // the codes' renderings as last seen
    std::array<GlyphKey, kSecondCursor + 1> m_keys;
    std::array<QPoint, kSecondCursor + 1> m_origins;
    QImage m_image;
    GlyphAtlas m_atlas;
};

} // namespace uDotrel

#endif // GLYPHSHEET_H
