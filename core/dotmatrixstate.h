// SPDX-License-Identifier: MIT
#ifndef DOTMATRIXSTATE_H
#define DOTMATRIXSTATE_H

#include "dotrelcore_export.h"
#include "uDotrelTypes.h"

#include <QtCore/QMargins>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>

namespace uDotrel {

/*! Dot geometry in device pixels: the edge of a dot, the gap between dots and the cell's rows. */
struct DOTREL_CORE_EXPORT DotGeometry
{
    int cellSize = 3;
    int cellGap = 1;
    int dotRows = 7;

    int pitch() const { return cellSize + cellGap; }
    /*! A rendering: 5 dots and 6 gaps wide, dotRows dots and dotRows + 1 gaps high. */
    QSize glyphSize() const { return QSize(5 * pitch() + cellGap, dotRows * pitch() + cellGap); }
    DotGeometry scaled(int factor) const { return {cellSize * factor, cellGap * factor, dotRows}; }

    friend bool operator==(const DotGeometry &a, const DotGeometry &b)
    {
        return a.cellSize == b.cellSize && a.cellGap == b.cellGap && a.dotRows == b.dotRows;
    }
    friend bool operator!=(const DotGeometry &a, const DotGeometry &b) { return !(a == b); }
};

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

} // namespace uDotrel

#endif // DOTMATRIXSTATE_H
