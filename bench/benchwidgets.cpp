// SPDX-License-Identifier: MIT
#include "benchwidgets.h"

#include "uDotrelGlyphs.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

using namespace uDotrel;

BlitWidget::BlitWidget(const QImage &frame)
    : m_frame(frame)
{
    // An image of 200 x 100 pixels at ratio 2 gives a widget of 100 x 50.
    resize(frame.deviceIndependentSize().toSize());
}

// A frame made for a high-density screen is copied pixel for pixel, not scaled.
void BlitWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect r = event->rect();
    const qreal ratio = m_frame.devicePixelRatio();
    // The target is in widget pixels, the source in image pixels: at ratio 2 an exposed 20 x 10 at
    // (10, 5) reads 40 x 20 at (20, 10).
    painter.drawImage(QPointF(r.topLeft()), m_frame,
                      QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
}

NaiveLcdWidget::NaiveLcdWidget(const TDotrel &source)
    : m_source(source)
{
    for (const TGlyphEntry &entry : BuiltInCharacterSet())
        m_glyphs[entry.code] = GlyphImageFromHex(entry.hex);
    // The size is taken once and not followed later; the source is held by reference, so it must
    // outlive this widget.
    resize(source.size());
}

void NaiveLcdWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), TColorToQColor(m_source.LCDPanelColor()));
    const QColor fore(TColorToRgb(m_source.LCDForeColor()));
    const QColor back(TColorToRgb(m_source.LCDBackColor()));
    const int s = m_source.CellSize();
    const int p = s + m_source.CellGap();
    for (int y = 0; y < m_source.LCDRows(); ++y) {
        for (int x = 0; x < m_source.LCDColumns(); ++x) {
            const TGlyphImage &glyph = m_glyphs[m_source.CharAt(x, y)];
            // Dots of 3 with gaps of 1 make p 4, so the cell at x = 1 starts at 4 + 24 + 1 = 29.
            const int left = p + x * 6 * p + m_source.CellGap();
            const int top = p + y * 8 * p + m_source.CellGap();
            // Bit r of column c is the dot in row r, counted from the top.
            for (int c = 0; c < 5; ++c)
                for (int r = 0; r < 7; ++r)
                    painter.fillRect(left + c * p, top + r * p, s, s,
                                     (glyph[c] >> r) & 1 ? fore : back);
        }
    }
}
