#include "picture.h"

#include "dotmatrixrenderer.h"

#include <QtGui/QPainter>

#include <vector>

using namespace uDotrel;

QImage drawPicture(const PictureSpec &spec)
{
    const quint16 rows = quint16((1u << spec.dotRows) - 1);
    const auto rendering = [&](const TTallGlyphImage &image) {
        TGlyphRendering r;
        for (int c = 0; c < 5; ++c)
            r.image[c] = image[c] & rows;
        r.fore = spec.colours.fore;
        r.back = spec.colours.back;
        r.panel = spec.colours.panel;
        r.cellSize = quint8(spec.cellSize);
        r.cellGap = quint8(spec.cellGap);
        r.dotRows = quint8(spec.dotRows);
        return r;
    };
    std::vector<TGlyphRendering> glyphs;
    for (const TTallGlyphImage &image : *spec.glyphs)
        glyphs.push_back(rendering(image));

    DotMatrixState state;
    state.columns = spec.columns;
    state.rows = spec.rows;
    state.cellSize = spec.cellSize;
    state.cellGap = spec.cellGap;
    state.dotRows = spec.dotRows;
    state.padding = spec.padding;
    state.panel = spec.colours.panel;
    state.cells = reinterpret_cast<const quint8 *>(spec.cells.constData());
    state.glyphs = glyphs.data();
    if (spec.cursor) {
        state.cursorShown = true;
        state.cursorCell = *spec.cursor;
        TTallGlyphImage image = spec.cursorImage;
        if (spec.cursorOverlay) {
            const TTallGlyphImage &under = glyphs[quint8(spec.cells.at(spec.cursor->y() * spec.columns + spec.cursor->x()))].image;
            for (int c = 0; c < 5; ++c)
                image[c] |= under[c];
        }
        state.cursor = rendering(image);
    }

    const QSize size = state.naturalSize();
    if (qint64(size.width()) * size.height() * spec.scale * spec.scale * 4 >= qint64(1) << 31)
        return QImage();
    QImage picture(size * spec.scale, QImage::Format_RGB32);
    if (picture.isNull())
        return picture;
    picture.setDevicePixelRatio(spec.scale);
    DotMatrixRenderer renderer;
    QPainter painter(&picture);
    renderer.paint(painter, QRect(QPoint(0, 0), size), QRect(QPoint(0, 0), size), size, state);
    painter.end();
    picture.setDevicePixelRatio(1);
    return picture;
}
