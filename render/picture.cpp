/*
 * Draws a character display into an image. Glyphs and cursor become renderings in the chosen
 * colours, which join the cells in a state that DotMatrixRenderer paints. A picture that is too
 * large, or cannot be allocated, comes back null.
 */
#include "picture.h"

#include <QtGui/QPainter>

#include <vector>

using namespace uDotrel;

bool pictureTooLarge(const PictureSettings &settings)
{
    const QSize size = settings.grid.naturalSize();
    // Four bytes a pixel, with 2 GiB as the limit; widening the first factor keeps the product out
    // of int.
    return qint64(size.width()) * size.height() * settings.scale * settings.scale * 4
           >= qint64(1) << 31;
}

QImage drawPicture(const PictureSettings &settings)
{
    // One bit for each dot row shown: 7 rows give 127, which clears the higher bits of a column.
    const quint16 rows = quint16((1u << settings.grid.dotRows) - 1);
    const auto rendering = [&](const TTallGlyphImage &image) {
        TGlyphRendering r;
        for (int c = 0; c < 5; ++c)
            r.image[c] = image[c] & rows;
        r.fore = settings.colours.fore;
        r.back = settings.colours.back;
        r.panel = settings.colours.panel;
        r.cellSize = quint8(settings.grid.cellSize);
        r.cellGap = quint8(settings.grid.cellGap);
        r.dotRows = quint8(settings.grid.dotRows);
        return r;
    };
    std::vector<TGlyphRendering> glyphs;
    for (const TTallGlyphImage &image : *settings.glyphs)
        glyphs.push_back(rendering(image));

    DotMatrixState state = settings.grid;
    state.panel = settings.colours.panel;
    // The state only points at the cells and glyphs, so both have to outlive the painting.
    state.cells = reinterpret_cast<const quint8 *>(settings.cells.constData());
    state.glyphs = glyphs.data();
    if (settings.cursor) {
        state.cursorShown = true;
        state.cursorCell = *settings.cursor;
        TTallGlyphImage image = settings.cursorImage;
        if (settings.cursorOverlay) {
            const TTallGlyphImage &under = glyphs[quint8(settings.cells.at(settings.cursor->y() * settings.grid.columns + settings.cursor->x()))].image;
            for (int c = 0; c < 5; ++c)
                image[c] |= under[c];
        }
        state.cursor = rendering(image);
    }

    const QSize size = state.naturalSize();
    if (pictureTooLarge(settings))
        return QImage();
    QImage picture(size * settings.scale, QImage::Format_RGB32);
    if (picture.isNull())
        return picture;
    // Lets the renderer work in display pixels while the image has scale times as many; it is set
    // back to 1 afterwards.
    picture.setDevicePixelRatio(settings.scale);
    DotMatrixRenderer renderer;
    QPainter painter(&picture);
    renderer.paint(painter, QRect(QPoint(0, 0), size), QRect(QPoint(0, 0), size), size, state);
    painter.end();
    picture.setDevicePixelRatio(1);
    return picture;
}
