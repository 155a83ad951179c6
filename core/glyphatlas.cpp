// SPDX-License-Identifier: MIT
#include "glyphatlas.h"

#include <QtGui/QPainter>

#include <algorithm>

namespace uDotrel {

void paintGlyphDots(QPainter &painter, const DotGeometry &geometry, const GlyphKey &glyph,
                    QPoint origin, const QRect &clip)
{
    const int s = geometry.cellSize;
    const int g = geometry.cellGap;
    const int pitch = geometry.pitch();
    const QRect visible = QRect(origin, geometry.glyphSize()) & clip;
    if (visible.isEmpty())
        return;
    if (g > 0)
        painter.fillRect(visible, TColorToQColor(glyph.panel));
    if (s == 0)
        return;
    const QColor fore = TColorToQColor(glyph.fore);
    const QColor back = TColorToQColor(glyph.back);
    for (int r = 0; r < geometry.dotRows; ++r) {
        for (int c = 0; c < 5; ++c) {
            const QRect dot(origin.x() + g + c * pitch, origin.y() + g + r * pitch, s, s);
            const QRect shown = dot & visible;
            if (!shown.isEmpty())
                painter.fillRect(shown, (glyph.image[c] >> r) & 1 ? fore : back);
        }
    }
}

// Hashing sits on the path of every glyph looked up: pack the key into three words, mix once.
size_t qHash(const GlyphKey &key, size_t seed) noexcept
{
    quint64 words[3] = {0, 0, 0};
    for (int c = 0; c < 4; ++c)
        words[0] |= quint64(key.image[c]) << (16 * c);
    words[1] = quint64(key.fore) | quint64(key.back) << 32;
    words[2] = quint64(key.panel) | quint64(key.image[4]) << 32;
    return qHashBits(words, sizeof(words), seed);
}

bool GlyphAtlas::isCacheable(const DotGeometry &geometry)
{
    const QSize size = geometry.glyphSize();
    return qint64(size.width()) * size.height() * 4 <= kLargestCachedImage;
}

void GlyphAtlas::setGeometry(const DotGeometry &geometry)
{
    if (geometry == m_geometry)
        return;
    m_geometry = geometry;
    const QSize glyph = geometry.glyphSize();
    m_blocks.clear();
    if (glyph != m_glyph) {
        // Fresh pages cost more than the pixels: atlases of the same glyph size are reused.
        constexpr qint64 kAtlasBytes = qint64(256) << 10;
        m_glyph = glyph;
        const qint64 glyphBytes = std::max<qint64>(1, qint64(glyph.width()) * glyph.height() * 4);
        m_slotsPerAtlas = int(std::clamp<qint64>(kAtlasBytes / glyphBytes, 1, 64));
        m_atlases.clear();
    }
    reset();
}

void GlyphAtlas::reset()
{
    m_used = 0;
    m_slots.clear();
    m_slots.reserve(512); // a character set and its cursors without growing
}

void GlyphAtlas::clear()
{
    reset();
}

GlyphAtlas::Slot GlyphAtlas::find(const GlyphKey &glyph)
{
    const auto slotRect = [this](int slot) {
        return QRect(QPoint(0, (slot % m_slotsPerAtlas) * m_glyph.height()), m_glyph);
    };
    auto it = m_slots.constFind(glyph);
    if (it != m_slots.constEnd())
        return {&m_atlases[size_t(*it / m_slotsPerAtlas)], slotRect(*it)};

    const qint64 atlasBytes = qint64(m_glyph.width()) * m_glyph.height() * m_slotsPerAtlas * 4;
    if (m_used % m_slotsPerAtlas == 0 && qint64(m_used / m_slotsPerAtlas + 1) * atlasBytes > kBudget)
        reset(); // stale colours pile up after many changes; start afresh
    if (size_t(m_used / m_slotsPerAtlas) == m_atlases.size())
        m_atlases.emplace_back(m_glyph.width(), m_glyph.height() * m_slotsPerAtlas, QImage::Format_RGB32);
    const int slot = m_used++;
    QImage &atlas = m_atlases[size_t(slot / m_slotsPerAtlas)];
    const QRect rect = slotRect(slot);
    if (!atlas.isNull())
        writeGlyph(glyph, reinterpret_cast<QRgb *>(atlas.scanLine(rect.top())));
    m_slots.insert(glyph, slot);
    return {&atlas, rect};
}

// A dot row and the gap above it look the same in every glyph that lights the same columns in
// that row: 32 prepared blocks, one per pattern, turn a glyph into one copy per dot row.
void GlyphAtlas::prepareBlocks(const GlyphKey &style)
{
    m_blockStyle = style;
    const int s = m_geometry.cellSize;
    const int g = m_geometry.cellGap;
    const int width = m_glyph.width();
    m_blockPixels = qsizetype(s + g) * width;
    const QRgb panel = TColorToRgb(style.panel);
    const QRgb fore = TColorToRgb(style.fore);
    const QRgb back = TColorToRgb(style.back);

    m_blocks.assign(size_t(m_blockPixels) * 32 + size_t(g) * width, panel);
    for (int pattern = 0; pattern < 32; ++pattern) {
        QRgb *firstDotLine = m_blocks.data() + pattern * m_blockPixels + qsizetype(g) * width;
        for (int c = 0; c < 5; ++c)
            std::fill_n(firstDotLine + g + c * (s + g), s, (pattern >> c) & 1 ? fore : back);
        for (int line = 1; line < s; ++line)
            std::copy_n(firstDotLine, width, firstDotLine + qsizetype(line) * width);
    }
}

// Atlas slots are whole lines of an image exactly one glyph wide, so a glyph is contiguous.
void GlyphAtlas::writeGlyph(const GlyphKey &glyph, QRgb *pixels)
{
    GlyphKey style = glyph;
    style.image = {};
    if (style != m_blockStyle || m_blocks.empty())
        prepareBlocks(style);
    for (int r = 0; r < m_geometry.dotRows; ++r) {
        int pattern = 0;
        for (int c = 0; c < 5; ++c)
            pattern |= ((glyph.image[c] >> r) & 1) << c;
        pixels = std::copy_n(m_blocks.data() + pattern * m_blockPixels, m_blockPixels, pixels);
    }
    std::copy_n(m_blocks.data() + 32 * m_blockPixels, m_blocks.size() - size_t(32 * m_blockPixels), pixels);
}

} // namespace uDotrel
