// SPDX-License-Identifier: MIT
#ifndef DOTMATRIXRENDERER_H
#define DOTMATRIXRENDERER_H

#include "glyphatlas.h"

#include <QtCore/QMargins>
#include <QtCore/QPoint>
#include <QtGui/QRegion>

#include <vector>

QT_BEGIN_NAMESPACE
class QPainter;
QT_END_NAMESPACE

namespace uDotrel {

/*! Where the cells of a display lie, in pixels of the picture. */
struct DOTREL_CORE_EXPORT CellLayout
{
    qint64 left = 0;  // origin of cell (0, 0)
    qint64 top = 0;
    qint64 stepX = 0; // 6 and dotRows + 1 dot pitches
    qint64 stepY = 0;
    QSize glyph;      // pixel size of one glyph
    int columns = 0;
    int rows = 0;

    friend bool operator==(const CellLayout &a, const CellLayout &b)
    {
        return a.left == b.left && a.top == b.top && a.stepX == b.stepX && a.stepY == b.stepY
            && a.glyph == b.glyph && a.columns == b.columns && a.rows == b.rows;
    }

    /*! The cells that meet \a area: columns x0..x1 and rows y0..y1; empty ranges when none. */
    void cellsIn(const QRect &area, qint64 &x0, qint64 &x1, qint64 &y0, qint64 &y1) const;
    QPoint cellOrigin(qint64 x, qint64 y) const { return QPoint(int(left + x * stepX), int(top + y * stepY)); }
};

/*! Everything a picture of the display is made from. The cells and glyphs are borrowed. */
struct DOTREL_CORE_EXPORT DotMatrixState
{
    int columns = 16;
    int rows = 2;
    int cellSize = 3;
    int cellGap = 1;
    int dotRows = 7;
    QMargins padding;                     // in dot pitches
    TColor panel = 0;
    const quint8 *cells = nullptr;        // columns x rows codes, row after row
    const TGlyphRendering *glyphs = nullptr; // 256, indexed by code
    bool cursorShown = false;
    QPoint cursorCell;
    TGlyphRendering cursor;               // shown in place of the cursor cell's glyph
    bool secondCursorShown = false;       // a second controller's, on a module with two
    QPoint secondCursorCell;
    TGlyphRendering secondCursor;
    /*! Names this content: two states with the same nonzero serial draw the same picture, so a
        renderer that drew one need not look at the other's cells. 0 where nobody vouches for
        that (a state put together by hand); such a state is compared cell by cell. */
    quint64 serial = 0;

    int pitch() const { return cellSize + cellGap; }
    DotGeometry dotGeometry() const { return {cellSize, cellGap, dotRows}; }
    /*! The dots and gaps in whole device pixels at \a ratio device pixels per pixel. */
    DotGeometry dotGeometry(qreal ratio) const;
    /*! The natural size, each side capped at the largest widget size. */
    QSize naturalSize() const;
    /*! The cell layout, in device pixels, of a picture at \a ratio device pixels per pixel. */
    CellLayout layout(qreal ratio = 1) const;
    const TGlyphRendering &renderingAt(int x, int y) const
    {
        if (cursorShown && cursorCell.x() == x && cursorCell.y() == y)
            return cursor;
        if (secondCursorShown && secondCursorCell.x() == x && secondCursorCell.y() == y)
            return secondCursor;
        return glyphs[cells[size_t(y) * size_t(columns) + size_t(x)]];
    }
};

/*! Turns a DotMatrixState into pixels for every front-end. It keeps rasterised glyphs and a
    composed picture that it updates cell by cell, so a paint costs about one copy of the exposed
    pixels and a change costs what it changes. */
class DOTREL_CORE_EXPORT DotMatrixRenderer
{
public:
    /*! The composed picture is kept while it covers at most this many pixels of the display
        (at the natural resolution; ratio times ratio as many device pixels). */
    static constexpr qint64 kBudgetPixels = qint64(4) << 20;

    /*! Paints \a exposed of a display of \a size (both in the painter's coordinates) from the
        composed picture, at the resolution of the painter's device. \a visible is the part the
        user can see; the picture covers only that much when the whole display does not fit. */
    void paint(QPainter &painter, const QRect &exposed, const QRect &visible, QSize size,
               const DotMatrixState &state);
    /*! Draws the whole display into \a image at its size, one pixel per picture pixel. */
    void render(QImage &image, const DotMatrixState &state);
    /*! The part of a display of \a size whose picture differs from what was painted last. */
    QRegion changedRegion(const DotMatrixState &state, QSize size) const;
    /*! Brings the composed picture of a display of \a size up to date at \a ratio device
        pixels per pixel, for front-ends that show the picture itself: it covers the whole
        display while that fits the budget, otherwise \a visible. Returns the part that changed
        since the last call, in device pixels of the display; empty when nothing did or when not
        even \a visible fits (frame() is null then). */
    QRegion compose(const QRect &visible, QSize size, qreal ratio, const DotMatrixState &state);
    /*! Whether the composed picture of a display of \a size at \a ratio would exceed the
        budget, so that a paint needs to know the visible part of it. */
    bool needsVisibleArea(QSize size, qreal ratio) const;
    /*! How many pixels the composed picture may hold (default kBudgetPixels). */
    void setBudgetPixels(qint64 pixels) { m_budgetPixels = pixels; }
    /*! The composed picture, at frameArea(). */
    const QImage &frame() const { return m_frame; }
    /*! The part of the display the composed picture covers, in device pixels. */
    QRect frameArea() const { return m_area; }
    /*! Forgets the composed picture. */
    void clear();

private:
    void paintDirect(QPainter &painter, const QRect &area, const DotMatrixState &state,
                     const CellLayout &layout, GlyphAtlas &atlas);
    bool prepareFrame(const QRect &exposed, const QRect &visible, QSize size, qreal ratio,
                      const DotMatrixState &state, bool *filled = nullptr);
    void composeCells(const QRect &exposed, const DotMatrixState &state, QRegion *changed = nullptr);
    bool showsAlready(const DotMatrixState &state) const;
    void composeChanges(const QRect &exposed, const DotMatrixState &state, QRegion *changed = nullptr);
    GlyphAtlas &atlasFor(qreal ratio, const DotMatrixState &state);

    GlyphAtlas m_atlas;        // for pictures at the natural resolution
    GlyphAtlas m_scaledAtlas;  // for high-density screens
    QImage m_frame;
    QRect m_area;              // what m_frame covers, in device pixels
    qreal m_ratio = 0;
    qint64 m_budgetPixels = kBudgetPixels;
    QSize m_size;
    TColor m_panel = 0;
    CellLayout m_layout;       // in device pixels
    std::vector<GlyphKey> m_shown; // per cell; GlyphKey::none() where nothing is drawn
    quint64 m_composed = 0;    // serial of the state all of m_frame shows; 0 when unknown
};

} // namespace uDotrel

#endif // DOTMATRIXRENDERER_H
