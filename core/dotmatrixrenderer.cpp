// SPDX-License-Identifier: MIT
#include "dotmatrixrenderer.h"

#include "glyphatlas.h"

#include <QtCore/QtMath>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>

#include <algorithm>
#include <cstring>

namespace uDotrel {

namespace {

// The largest size a QWidget takes, QWIDGETSIZE_MAX, without depending on widgets.
constexpr qint64 kLargestSide = (qint64(1) << 24) - 1;

int clampToWidgetSize(qint64 value)
{
    return int(std::clamp<qint64>(value, 0, kLargestSide));
}

// The composed picture is made at the resolution of the device painted on. At a whole multiple
// of the natural one every length of the layout scales with the dot pitch; at any other, dots
// and gaps are rounded to whole device pixels (DotMatrixState::dotGeometry), never scaled as a
// picture, so every dot comes out the same size. The device is the engine's: a widget rendered
// into an image of another ratio (grab(), render()) is painted there, not on its screen.
qreal ratioOf(QPainter &painter)
{
    const QPaintEngine *engine = painter.paintEngine();
    const QPaintDevice *device = engine && engine->paintDevice() ? engine->paintDevice() : painter.device();
    const qreal ratio = device ? device->devicePixelRatio() : 1.0;
    return ratio > 0 ? ratio : 1.0;
}

// The whole ratio \a ratio is, or 0.
int wholeScale(qreal ratio)
{
    const int scale = qRound(ratio);
    return scale >= 1 && qFuzzyCompare(ratio, qreal(scale)) ? scale : 0;
}

// The device pixels that \a r (in pixels) covers, whole or in part.
QRect scaledRect(const QRect &r, qreal ratio)
{
    if (const int scale = wholeScale(ratio))
        return QRect(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale);
    return QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio).toAlignedRect();
}

QSize scaledSize(QSize size, qreal ratio)
{
    if (const int scale = wholeScale(ratio))
        return size * scale;
    return QSize(qCeil(size.width() * ratio), qCeil(size.height() * ratio));
}

// The pixels that \a r (in device pixels) touches.
QRect unscaledRect(const QRect &r, qreal ratio)
{
    if (const int scale = wholeScale(ratio); scale == 1)
        return r;
    return QRectF(r.x() / ratio, r.y() / ratio, r.width() / ratio, r.height() / ratio).toAlignedRect();
}

// Both images are RGB32; what falls outside \a target is left out.
void copyPixels(QImage &target, QPoint at, const QImage &source, const QRect &from)
{
    const QRect placed = QRect(at, from.size()) & target.rect();
    if (placed.isEmpty())
        return;
    const int sourceX = from.left() + placed.left() - at.x();
    const int sourceY = from.top() + placed.top() - at.y();
    const size_t bytes = size_t(placed.width()) * 4;
    const qsizetype toStride = target.bytesPerLine();
    const qsizetype inStride = source.bytesPerLine();
    uchar *to = target.bits() + qsizetype(placed.top()) * toStride + placed.left() * 4;
    const uchar *in = source.constBits() + qsizetype(sourceY) * inStride + sourceX * 4;
    // Glyph lines are short: copies of a fixed size, which the compiler keeps inline, beat a
    // call per line.
    for (int line = 0; line < placed.height(); ++line) {
        size_t done = 0;
        for (; done + 16 <= bytes; done += 16)
            std::memcpy(to + done, in + done, 16);
        for (; done < bytes; done += 4)
            std::memcpy(to + done, in + done, 4);
        to += toStride;
        in += inStride;
    }
}

} // namespace

void CellLayout::cellsIn(const QRect &area, qint64 &x0, qint64 &x1, qint64 &y0, qint64 &y1) const
{
    x0 = y0 = 0;
    x1 = y1 = -1;
    if (area.isEmpty() || glyph.isEmpty() || columns <= 0 || rows <= 0)
        return;
    // The first cell whose right (bottom) edge lies beyond the area's start, the last that starts
    // before its end.
    const auto first = [](qint64 from, qint64 origin, qint64 step, qint64 extent) {
        return from < origin + extent ? 0 : (from - origin - extent) / step + 1;
    };
    const auto last = [](qint64 to, qint64 origin, qint64 step, qint64 count) {
        return to < origin ? -1 : std::min<qint64>(count - 1, (to - origin) / step);
    };
    x0 = first(area.left(), left, stepX, glyph.width());
    y0 = first(area.top(), top, stepY, glyph.height());
    x1 = last(area.right(), left, stepX, columns);
    y1 = last(area.bottom(), top, stepY, rows);
}

QSize DotMatrixState::naturalSize() const
{
    const qint64 p = pitch();
    const qint64 w = cellGap + p * (6 * qint64(columns) + 1) + p * (qint64(padding.left()) + padding.right());
    const qint64 h = cellGap + p * (qint64(dotRows + 1) * rows + 1)
                     + p * (qint64(padding.top()) + padding.bottom());
    return QSize(clampToWidgetSize(w), clampToWidgetSize(h));
}

// Any ratio that is not whole gives every dot and every gap the same whole number of device
// pixels, as near its share as a pitch of at most ratio times the natural one allows: the
// picture then never outgrows the display. The gap gives way first; a dot keeps one pixel.
DotGeometry DotMatrixState::dotGeometry(qreal ratio) const
{
    if (const int scale = wholeScale(ratio))
        return dotGeometry().scaled(scale);
    if (pitch() == 0)
        return dotGeometry();
    const int devicePitch = std::max(1, qFloor(pitch() * ratio));
    const int leastDot = cellSize > 0 ? 1 : 0;
    const int leastGap = cellGap > 0 ? 1 : 0;
    const int dot = std::max(leastDot, qRound(cellSize * ratio));
    const int gap = std::min(std::max(leastGap, qRound(cellGap * ratio)), std::max(leastGap, devicePitch - dot));
    return {std::min(dot, std::max(leastDot, devicePitch - gap)), gap, dotRows};
}

CellLayout DotMatrixState::layout(qreal ratio) const
{
    CellLayout layout;
    const DotGeometry dots = dotGeometry(ratio);
    const qint64 p = dots.pitch();
    layout.glyph = dots.glyphSize();
    layout.stepX = 6 * p;
    layout.stepY = (dotRows + 1) * p;
    layout.left = p * (qint64(padding.left()) + 1);
    layout.top = p * (qint64(padding.top()) + 1);
    layout.columns = columns;
    layout.rows = rows;
    if (!wholeScale(ratio)) {
        // Rounded dots leave a few device pixels of the natural size over: half on each side.
        const QSize natural = naturalSize();
        const qint64 width = dots.cellGap + p * (6 * qint64(columns) + 1 + padding.left() + padding.right());
        const qint64 height = dots.cellGap + p * (qint64(dotRows + 1) * rows + 1 + padding.top() + padding.bottom());
        layout.left += std::max<qint64>(0, (qRound64(natural.width() * ratio) - width) / 2);
        layout.top += std::max<qint64>(0, (qRound64(natural.height() * ratio) - height) / 2);
    }
    return layout;
}

// The composed picture and what it shows, and the atlases its glyphs are copied from.
class DotMatrixRendererPrivate
{
public:
    void paintDirect(QPainter &painter, const QRect &area, const DotMatrixState &state,
                     const CellLayout &layout, GlyphAtlas &atlas);
    bool prepareFrame(const QRect &exposed, const QRect &visible, QSize size, qreal ratio,
                      const DotMatrixState &state, bool *filled = nullptr);
    void composeCells(const QRect &exposed, const DotMatrixState &state, QRegion *changed = nullptr);
    bool showsAlready(const DotMatrixState &state) const;
    void composeChanges(const QRect &exposed, const DotMatrixState &state, QRegion *changed = nullptr);
    GlyphAtlas &atlasFor(qreal ratio, const DotMatrixState &state);
    void clear();

    GlyphAtlas m_atlas;        // for pictures at the natural resolution
    GlyphAtlas m_scaledAtlas;  // for high-density screens
    QImage m_frame;
    QRect m_area;              // what m_frame covers, in device pixels
    qreal m_ratio = 0;
    qint64 m_budgetPixels = DotMatrixRenderer::kBudgetPixels;
    QSize m_size;
    TColor m_panel = 0;
    CellLayout m_layout;       // in device pixels
    std::vector<GlyphKey> m_shown; // per cell; GlyphKey::none() where nothing is drawn
    quint64 m_composed = 0;    // serial of the state all of m_frame shows; 0 when unknown
};

DotMatrixRenderer::DotMatrixRenderer()
    : d(std::make_unique<DotMatrixRendererPrivate>())
{
}

DotMatrixRenderer::~DotMatrixRenderer() = default;
DotMatrixRenderer::DotMatrixRenderer(DotMatrixRenderer &&other) noexcept = default;
DotMatrixRenderer &DotMatrixRenderer::operator=(DotMatrixRenderer &&other) noexcept = default;

void DotMatrixRenderer::setBudgetPixels(qint64 pixels)
{
    d->m_budgetPixels = pixels;
}

const QImage &DotMatrixRenderer::frame() const
{
    return d->m_frame;
}

QRect DotMatrixRenderer::frameArea() const
{
    return d->m_area;
}

GlyphAtlas &DotMatrixRendererPrivate::atlasFor(qreal ratio, const DotMatrixState &state)
{
    GlyphAtlas &atlas = ratio == 1 ? m_atlas : m_scaledAtlas;
    atlas.setGeometry(state.dotGeometry(ratio));
    return atlas;
}

// Without a composed picture: the panel, then every cell that meets the area.
void DotMatrixRendererPrivate::paintDirect(QPainter &painter, const QRect &area, const DotMatrixState &state,
                                           const CellLayout &layout, GlyphAtlas &atlas)
{
    painter.fillRect(area, TColorToQColor(state.panel));
    const bool cacheable = GlyphAtlas::isCacheable(atlas.geometry());
    qint64 x0, x1, y0, y1;
    layout.cellsIn(area, x0, x1, y0, y1);
    for (qint64 y = y0; y <= y1; ++y) {
        for (qint64 x = x0; x <= x1; ++x) {
            const GlyphKey glyph = GlyphKey::of(state.renderingAt(int(x), int(y)));
            const QPoint origin = layout.cellOrigin(x, y);
            if (cacheable) {
                const GlyphAtlas::Slot slot = atlas.find(glyph);
                painter.drawImage(origin, *slot.atlas, slot.rect);
            } else {
                paintGlyphDots(painter, atlas.geometry(), glyph, origin, area);
            }
        }
    }
}

void DotMatrixRenderer::render(QImage &image, const DotMatrixState &state)
{
    if (image.isNull())
        return;
    QPainter painter(&image);
    d->paintDirect(painter, image.rect(), state, state.layout(1), d->atlasFor(1, state));
}

bool DotMatrixRendererPrivate::prepareFrame(const QRect &exposed, const QRect &visible, QSize size,
                                            qreal ratio, const DotMatrixState &state, bool *filled)
{
    const QRect whole(QPoint(0, 0), scaledSize(size, ratio));
    const QRect wanted = scaledRect(exposed, ratio) & whole;
    // The state the picture shows already has its layout and panel: nothing to work out again.
    if (showsAlready(state) && size == m_size && ratio == m_ratio && m_area.contains(wanted))
        return true;
    const CellLayout layout = state.layout(ratio);
    if (size != m_size || ratio != m_ratio || state.panel != m_panel || !(layout == m_layout)) {
        // A new panel colour comes with a new scheme: the old scheme's glyphs would only pile up.
        if (state.panel != m_panel) {
            m_atlas.clear();
            m_scaledAtlas.clear();
        }
        m_size = size;
        m_ratio = ratio;
        m_panel = state.panel;
        m_layout = layout;
        m_area = QRect();
        m_composed = 0;
    }
    if (m_area.contains(wanted))
        return true;

    // The budget counts the display's pixels: on a screen of twice the density the window's own
    // buffer is four times larger too, and a picture cut to the exposed part would be redrawn
    // on every paint.
    const qint64 budget = qint64(qreal(m_budgetPixels) * ratio * ratio);
    const auto fits = [budget](const QRect &r) {
        return !r.isEmpty() && qint64(r.width()) * r.height() <= budget;
    };
    QRect area = whole;
    if (!fits(area))
        area = scaledRect(visible | exposed, ratio) & whole;
    if (!fits(area))
        area = wanted;
    if (!fits(area)) {
        clear();
        return false;
    }
    if (m_frame.size() != area.size())
        m_frame = QImage(area.size(), QImage::Format_RGB32);
    if (m_frame.isNull()) {
        clear();
        return false;
    }
    // Painted 1:1 in device pixels where the ratio is not whole (see paint()).
    const int scale = wholeScale(ratio);
    m_frame.setDevicePixelRatio(scale ? scale : 1);
    m_area = area;
    m_frame.fill(TColorToRgb(m_panel));
    m_shown.assign(size_t(layout.columns) * size_t(layout.rows), GlyphKey::none());
    m_composed = 0;
    if (filled)
        *filled = true;
    return true;
}

// Redraws, in the composed picture, the cells of \a exposed (device pixels) whose glyph changed,
// and adds to \a changed one rectangle per row from its first redrawn cell to its last.
void DotMatrixRendererPrivate::composeCells(const QRect &exposed, const DotMatrixState &state,
                                            QRegion *changed)
{
    GlyphAtlas &atlas = atlasFor(m_ratio, state);
    const bool cacheable = GlyphAtlas::isCacheable(atlas.geometry());
    qint64 x0, x1, y0, y1;
    m_layout.cellsIn(exposed, x0, x1, y0, y1);
    QPainter dotPainter;
    for (qint64 y = y0; y <= y1; ++y) {
        qint64 first = -1;
        qint64 last = -1;
        for (qint64 x = x0; x <= x1; ++x) {
            const GlyphKey wanted = GlyphKey::of(state.renderingAt(int(x), int(y)));
            GlyphKey &shown = m_shown[size_t(y * m_layout.columns + x)];
            if (shown == wanted)
                continue;
            if (first < 0)
                first = x;
            last = x;
            const QPoint origin = m_layout.cellOrigin(x, y) - m_area.topLeft();
            if (cacheable) {
                const GlyphAtlas::Slot slot = atlas.find(wanted);
                copyPixels(m_frame, origin, *slot.atlas, slot.rect);
            } else {
                if (!dotPainter.isActive()) {
                    dotPainter.begin(&m_frame);
                    const qreal scale = m_frame.devicePixelRatio();
                    dotPainter.scale(1.0 / scale, 1.0 / scale); // back to device pixels
                }
                paintGlyphDots(dotPainter, atlas.geometry(), wanted, origin, m_frame.rect());
            }
            shown = wanted;
        }
        if (changed && first >= 0) {
            const QPoint from = m_layout.cellOrigin(first, y);
            const QPoint to = m_layout.cellOrigin(last, y);
            *changed += QRect(from, QSize(to.x() - from.x() + m_layout.glyph.width(),
                                          m_layout.glyph.height())) & m_area;
        }
    }
}

bool DotMatrixRendererPrivate::showsAlready(const DotMatrixState &state) const
{
    return state.serial != 0 && state.serial == m_composed;
}

// A state seen before costs nothing here: a paint with no change is a copy of the picture. A new
// one with a serial brings the whole picture up to date at once, so that the paints after it
// are copies too; one without is compared where exposed, each time.
void DotMatrixRendererPrivate::composeChanges(const QRect &exposed, const DotMatrixState &state,
                                              QRegion *changed)
{
    if (showsAlready(state))
        return;
    if (state.serial == 0) {
        composeCells(exposed, state, changed);
        return;
    }
    composeCells(m_area, state, changed);
    m_composed = state.serial;
}

bool DotMatrixRenderer::needsVisibleArea(QSize size, qreal ratio) const
{
    const QSize device = scaledSize(size, ratio);
    return qint64(device.width()) * device.height() > qint64(qreal(d->m_budgetPixels) * ratio * ratio);
}

void DotMatrixRenderer::paint(QPainter &painter, const QRect &exposed, const QRect &visible,
                              QSize size, const DotMatrixState &state)
{
    const QRect area = exposed & QRect(QPoint(0, 0), size);
    if (area.isEmpty())
        return;
    const qreal ratio = ratioOf(painter);
    if (!d->prepareFrame(area, visible, size, ratio, state)) {
        d->paintDirect(painter, area, state, state.layout(1), d->atlasFor(1, state));
        return;
    }
    const QRect device = scaledRect(area, ratio) & d->m_area;
    d->composeChanges(device, state);
    if (wholeScale(ratio)) {
        painter.drawImage(QPointF(area.topLeft()), d->m_frame, QRectF(device.translated(-d->m_area.topLeft())));
        return;
    }
    // Pixel for pixel: any scaling here would make dots of unequal sizes again.
    painter.save();
    painter.setWorldTransform(QTransform::fromScale(1.0 / ratio, 1.0 / ratio), true);
    painter.drawImage(device.topLeft(), d->m_frame, device.translated(-d->m_area.topLeft()));
    painter.restore();
}

QRegion DotMatrixRenderer::compose(const QRect &visible, QSize size, qreal ratio,
                                   const DotMatrixState &state)
{
    // What has to be current: the whole display while its picture fits, else what is visible.
    const QRect whole(QPoint(0, 0), size);
    const QSize device = scaledSize(size, ratio);
    const bool fits = qint64(device.width()) * qint64(device.height()) <= d->m_budgetPixels;
    const QRect wanted = fits ? whole : visible & whole;
    bool filled = false;
    if (wanted.isEmpty() || !d->prepareFrame(wanted, wanted, size, ratio, state, &filled))
        return QRegion();
    // The whole picture is kept current, not only what is visible now: the front-end shows
    // all of it.
    QRegion changed;
    d->composeChanges(d->m_area, state, filled ? nullptr : &changed);
    return filled ? QRegion(d->m_area) : changed;
}

QRegion DotMatrixRenderer::changedRegion(const DotMatrixState &state, QSize size) const
{
    const QRect whole(QPoint(0, 0), size);
    if (d->showsAlready(state) && size == d->m_size)
        return QRegion();
    if (d->m_area.isNull() || size != d->m_size || state.panel != d->m_panel
        || !(state.layout(d->m_ratio) == d->m_layout))
        return whole;
    // One rectangle per row, from its first changed cell to its last: where the painted layout
    // put them in device pixels, back in pixels.
    const CellLayout &layout = d->m_layout;
    QRegion changed;
    for (int y = 0; y < state.rows; ++y) {
        int first = -1;
        int last = -1;
        for (int x = 0; x < state.columns; ++x) {
            if (GlyphKey::of(state.renderingAt(x, y)) != d->m_shown[size_t(y) * size_t(state.columns) + size_t(x)]) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        if (first >= 0) {
            const QPoint from = layout.cellOrigin(first, y);
            const QPoint to = layout.cellOrigin(last, y);
            const QRect cells(from, QSize(to.x() - from.x() + layout.glyph.width(), layout.glyph.height()));
            changed += unscaledRect(cells, d->m_ratio) & whole;
        }
    }
    return changed;
}

void DotMatrixRendererPrivate::clear()
{
    m_frame = QImage();
    m_area = QRect();
    m_composed = 0;
    m_shown.clear();
    m_shown.shrink_to_fit();
}
void DotMatrixRenderer::clear()
{
    d->clear();
}

} // namespace uDotrel
