#ifndef PICTURE_H
#define PICTURE_H

#include "uDotrelTypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QMargins>
#include <QtCore/QPoint>
#include <QtGui/QImage>

#include <optional>

// What dotrel-render draws: the display's settings and its cells.
struct PictureSettings
{
    int columns = 16;
    int rows = 2;
    int cellSize = 3;
    int cellGap = 1;
    int dotRows = 7;
    QMargins padding;                 // in dot pitches
    uDotrel::TColorScheme colours = uDotrel::kColorSchemes[1];
    const std::array<uDotrel::TTallGlyphImage, 256> *glyphs = nullptr;
    QByteArray cells;                 // columns x rows codes, row after row
    std::optional<QPoint> cursor;
    uDotrel::TTallGlyphImage cursorImage{};
    bool cursorOverlay = false;
    int scale = 1;                    // picture pixels per display pixel
};

// The picture of \a settings; null when it is too large to allocate.
QImage drawPicture(const PictureSettings &settings);

#endif // PICTURE_H
