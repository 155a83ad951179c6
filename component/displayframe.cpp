/*
 * Draws a grid of character cells, either straight onto a painter or through a picture kept
 * between paints. Paint drops the picture when size, panel colour or layout changed, rebuilds it
 * when it lacks the exposed part, redraws the exposed cells whose rendering differs and then
 * copies the exposed pixels. When it returns false it has painted nothing, and PaintCells can draw
 * the same cells without a picture. Both ways share the cell range arithmetic and the glyph cache.
 */
#include "displayframe.h"

#include "glyphraster.h"

#include <QtGui/QPainter>

#include <algorithm>

namespace uDotrel {

namespace {

// Colours are kept to 24 bits in renderings, so this one is never asked for.
TGlyphRendering nothingDrawn()
{
    TGlyphRendering rendering;
    rendering.fore = 0xFF000000u;
    return rendering;
}

void drawCell(QPainter &painter, const TGlyphRendering &rendering, QPoint origin, const QRect &clip,
              TGlyphCache &cache)
{
    if (TGlyphCache::IsCacheable(rendering)) {
        const TGlyphCache::TSlot slot = cache.Find(rendering);
        painter.drawImage(origin, *slot.atlas, slot.rect);
    } else
        PaintGlyph(painter, rendering, origin, clip);
}

} // namespace

void TCellLayout::CellsIn(const QRect &area, qint64 &x0, qint64 &x1, qint64 &y0, qint64 &y1) const
{
    x0 = y0 = 0;
    x1 = y1 = -1;
    if (area.isEmpty() || glyph.isEmpty() || columns <= 0 || rows <= 0)
        return;
    // The first cell whose right (bottom) edge lies beyond the area's start, the last that starts
    // before its end.
    const auto first = [](qint64 from, qint64 origin, qint64 step, qint64 extent) {
        // With origin 4, step 24 and extent 20, cell 0 covers 4 to 23: from = 23 gives 0, from =
        // 24 gives 0 / 24 + 1 = 1. The result is not capped, so an area past the last cell ends up
        // with first > last, an empty range.
        return from < origin + extent ? 0 : (from - origin - extent) / step + 1;
    };
    const auto last = [](qint64 to, qint64 origin, qint64 step, qint64 count) {
        // Division truncates towards zero, so without the test an area ending just before the
        // origin would claim cell 0.
        return to < origin ? -1 : std::min<qint64>(count - 1, (to - origin) / step);
    };
    x0 = first(area.left(), left, stepX, glyph.width());
    y0 = first(area.top(), top, stepY, glyph.height());
    x1 = last(area.right(), left, stepX, columns);
    y1 = last(area.bottom(), top, stepY, rows);
}

void PaintCells(QPainter &painter, const QRect &area, TColor panel, const TCellLayout &layout,
                const TCellRenderingFn &cellAt, TGlyphCache &cache)
{
    painter.fillRect(area, QColor(TColorToRgb(panel)));
    qint64 x0, x1, y0, y1;
    layout.CellsIn(area, x0, x1, y0, y1);
    for (qint64 y = y0; y <= y1; ++y)
        for (qint64 x = x0; x <= x1; ++x)
            drawCell(painter, cellAt(int(x), int(y)), layout.CellOrigin(x, y), area, cache);
}

bool TDisplayFrame::Paint(QPainter &painter, const QRect &exposed, const QRect &visible,
                          QSize widgetSize, TColor panel, const TCellLayout &layout,
                          const TCellRenderingFn &cellAt, TGlyphCache &cache)
{
    if (widgetSize != FWidgetSize || panel != FPanel || !(layout == FLayout)) {
        FWidgetSize = widgetSize;
        FPanel = panel;
        FLayout = layout;
        // An empty FArea contains nothing, which forces the rebuild below.
        FArea = QRect();
    }
    if (!FArea.contains(exposed)) {
        const QRect area = ChooseArea(exposed, visible);
        if (area.isEmpty()) {
            Clear();
            return false;
        }
        Rebuild(area);
        // Rebuild leaves FArea empty when the image could not be allocated.
        if (FArea.isEmpty())
            return false;
    }

    qint64 x0, x1, y0, y1;
    layout.CellsIn(exposed, x0, x1, y0, y1);
    QPainter framePainter;
    for (qint64 y = y0; y <= y1; ++y) {
        for (qint64 x = x0; x <= x1; ++x) {
            const TGlyphRendering &wanted = cellAt(int(x), int(y));
            // The index runs over the whole grid, even when the picture covers only part of the
            // widget.
            TGlyphRendering &shown = FShown[size_t(y * layout.columns + x)];
            if (shown == wanted)
                continue;
            // The painter starts at the first differing cell, so a paint without changes is only a
            // copy.
            if (!framePainter.isActive()) {
                framePainter.begin(&FImage);
                framePainter.translate(-FArea.topLeft());
            }
            drawCell(framePainter, wanted, layout.CellOrigin(x, y), FArea, cache);
            shown = wanted;
        }
    }
    if (framePainter.isActive())
        framePainter.end();
    painter.drawImage(exposed.topLeft(), FImage, exposed.translated(-FArea.topLeft()));
    return true;
}

QRect TDisplayFrame::ChooseArea(const QRect &exposed, const QRect &visible) const
{
    const auto fits = [](const QRect &r) {
        // The product is taken in 64 bits, as two large sides would overflow an int; 2048 x 2048
        // just fits.
        return !r.isEmpty() && qint64(r.width()) * r.height() <= kBudgetPixels;
    };
    const QRect whole(QPoint(0, 0), FWidgetSize);
    if (fits(whole))
        return whole;
    const QRect seen = (visible | exposed) & whole;
    if (fits(seen))
        return seen;
    return fits(exposed) ? exposed : QRect();
}

void TDisplayFrame::Rebuild(const QRect &area)
{
    if (FImage.size() != area.size())
        FImage = QImage(area.size(), QImage::Format_RGB32);
    if (FImage.isNull()) {
        Clear();
        return;
    }
    FImage.fill(TColorToRgb(FPanel));
    FArea = area;
    // The fill wiped every cell, so each must compare as different until it is drawn again.
    FShown.assign(size_t(FLayout.columns) * size_t(FLayout.rows), nothingDrawn());
}

void TDisplayFrame::Clear()
{
    FImage = QImage();
    FArea = QRect();
    FShown.clear();
    FShown.shrink_to_fit();
}

} // namespace uDotrel
