#ifndef DISPLAYFRAME_H
#define DISPLAYFRAME_H

#include "uDotrel.h"

#include <functional>

QT_BEGIN_NAMESPACE
class QPainter;
QT_END_NAMESPACE

namespace uDotrel {

class TGlyphCache;

/*! Where the cells of a display lie, in widget pixels. */
struct TCellLayout
{
    qint64 left = 0;  // origin of cell (0, 0)
    qint64 top = 0;
    qint64 stepX = 0; // 6 and 8 dot pitches
    qint64 stepY = 0;
    QSize glyph;      // pixel size of one rendering
    int columns = 0;
    int rows = 0;

    friend bool operator==(const TCellLayout &a, const TCellLayout &b)
    {
        return a.left == b.left && a.top == b.top && a.stepX == b.stepX && a.stepY == b.stepY
            && a.glyph == b.glyph && a.columns == b.columns && a.rows == b.rows;
    }

    /*! The cells that meet \a area: columns x0..x1 and rows y0..y1; empty ranges when none. */
    void CellsIn(const QRect &area, qint64 &x0, qint64 &x1, qint64 &y0, qint64 &y1) const;
    QPoint CellOrigin(qint64 x, qint64 y) const { return QPoint(int(left + x * stepX), int(top + y * stepY)); }
};

using TCellRenderingFn = std::function<const TGlyphRendering &(int x, int y)>;

/*! Draws the cells of \a area straight from their renderings onto a panel-coloured background. */
void PaintCells(QPainter &painter, const QRect &area, TColor panel, const TCellLayout &layout,
                const TCellRenderingFn &cellAt, TGlyphCache &cache);

/*! A composed picture of (part of) the display that paint events copy from. Each cell is redrawn
    only when the rendering it should show differs from the one drawn; the picture is kept only
    while it fits a memory bound, otherwise the caller paints straight from the renderings. */
class TDisplayFrame
{
public:
    static constexpr qint64 kBudgetPixels = qint64(4) << 20;

    /*! Copies \a exposed (widget coordinates, within \a widgetSize) to \a painter, composing what
        changed. \a visible is the part of the widget the user can see. Returns false when no
        picture fits the bound. */
    bool Paint(QPainter &painter, const QRect &exposed, const QRect &visible, QSize widgetSize,
               TColor panel, const TCellLayout &layout, const TCellRenderingFn &cellAt,
               TGlyphCache &cache);

    /*! Drops the picture. */
    void Clear();

private:
    QRect ChooseArea(const QRect &exposed, const QRect &visible) const;
    void Rebuild(const QRect &area);

    QImage FImage;
    QRect FArea;
    QSize FWidgetSize;
    TColor FPanel = 0;
    TCellLayout FLayout;
    std::vector<TGlyphRendering> FShown; // per cell; a never-rendered value where nothing is drawn
};

} // namespace uDotrel

#endif // DISPLAYFRAME_H
