// SPDX-License-Identifier: MIT
#include "glyphsheet.h"

#include "dotmatrixrenderer.h"

#include <cstring>

namespace uDotrel {

// Keeps one image of the distinct glyphs in step with the state, rebuilding it whole when a key,
// the geometry or the side limit differs. The checks run from cheap to dear: geometry and limit,
// raw bytes, then keys. A rebuild gives equal keys one place, arranges the places in lines that
// fit the limit, then copies each glyph from m_atlas and records its corner in m_origins.
GlyphSheet::Update GlyphSheet::update(const DotMatrixState &state, qreal ratio, int largestSide,
                                      bool glyphsMayDiffer)
{
    // Asked every frame. The renderings are usually the very bytes seen last time: one
    // comparison of memory tells; keys are compared only when that fails.
    const DotGeometry geometry = state.dotGeometry(ratio);
    bool same = geometry == m_geometry && largestSide == m_largestSide;
    if (same && glyphsMayDiffer && std::memcmp(m_renderings.data(), state.glyphs, sizeof m_renderings) != 0) {
        for (int code = 0; same && code < 256; ++code)
            same = m_keys[size_t(code)] == GlyphKey::of(state.glyphs[code]);
        // The bytes differed but no key did, so the new bytes are remembered and the next call
        // passes on memcmp alone.
        if (same)
            std::memcpy(m_renderings.data(), state.glyphs, sizeof m_renderings);
    }
    if (same && state.cursorShown)
        same = m_keys[kCursor] == GlyphKey::of(state.cursor);
    if (same && state.secondCursorShown)
        same = m_keys[kSecondCursor] == GlyphKey::of(state.secondCursor);
    // A failed fit is remembered too: the same input returns TooLarge without another layout.
    if (same)
        return m_fits ? Update::Unchanged : Update::TooLarge;
    std::memcpy(m_renderings.data(), state.glyphs, sizeof m_renderings);

    std::array<GlyphKey, kSecondCursor + 1> keys;
    for (int code = 0; code < 256; ++code)
        keys[size_t(code)] = GlyphKey::of(state.glyphs[code]);
    keys[kCursor] = state.cursorShown ? GlyphKey::of(state.cursor) : m_keys[kCursor];
    keys[kSecondCursor] = state.secondCursorShown ? GlyphKey::of(state.secondCursor) : m_keys[kSecondCursor];
    m_geometry = geometry;
    m_largestSide = largestSide;
    m_keys = keys;

    // Codes that look alike share a place: blank codes are many.
    QHash<GlyphKey, int> places;
    places.reserve(kSecondCursor + 1);
    std::array<int, kSecondCursor + 1> placeOf;
    for (size_t index = 0; index < keys.size(); ++index) {
        auto place = places.constFind(keys[index]);
        if (place == places.constEnd())
            place = places.insert(keys[index], int(places.size()));
        placeOf[index] = *place;
    }

    const QSize glyph = geometry.glyphSize();
    const int count = int(places.size());
    const int perLine = glyph.width() > 0 ? std::min(count, largestSide / glyph.width()) : 0;
    // Rounds up: 100 distinct glyphs of 21 x 29 with a side of 256 give 12 per line and 111 / 12 =
    // 9 lines, 261 pixels high, which is too large.
    const int lines = perLine > 0 ? (count + perLine - 1) / perLine : 0;
    m_fits = GlyphAtlas::isCacheable(geometry) && !glyph.isEmpty() && perLine > 0
             && qint64(lines) * glyph.height() <= largestSide;
    if (!m_fits) {
        m_image = QImage();
        return Update::TooLarge;
    }

    m_image = QImage(perLine * glyph.width(), lines * glyph.height(), QImage::Format_RGB32);
    // The last line may have places no glyph fills, and a new QImage's pixels are uninitialised.
    m_image.fill(0);
    m_atlas.setGeometry(geometry);
    std::vector<bool> drawn(size_t(count), false);
    for (size_t index = 0; index < keys.size(); ++index) {
        const int place = placeOf[index];
        const QPoint origin((place % perLine) * glyph.width(), (place / perLine) * glyph.height());
        m_origins[index] = origin;
        if (drawn[size_t(place)])
            continue;
        drawn[size_t(place)] = true;
        // The slot holds only until the next find, which may start the atlas afresh, so its pixels
        // are copied at once.
        const GlyphAtlas::Slot slot = m_atlas.find(keys[index]);
        for (int y = 0; y < glyph.height(); ++y)
            std::memcpy(m_image.scanLine(origin.y() + y) + origin.x() * 4,
                        slot.atlas->constScanLine(slot.rect.y() + y) + slot.rect.x() * 4,
                        size_t(glyph.width()) * 4);
    }
    return Update::Rebuilt;
}

} // namespace uDotrel
