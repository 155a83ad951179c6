#ifndef PICTURE_H
#define PICTURE_H

#include "dotmatrixrenderer.h"

#include <QtCore/QByteArray>
#include <QtCore/QPoint>
#include <QtGui/QImage>

#include <optional>

// What dotrel-render draws: the display's settings and its cells.
struct PictureSettings
{
    uDotrel::DotMatrixState grid;     // size and dot geometry; drawPicture fills in the rest
    uDotrel::TColorScheme colours = uDotrel::kColorSchemes[1];
    const std::array<uDotrel::TTallGlyphImage, 256> *glyphs = nullptr;
    QByteArray cells;                 // columns x rows codes, row after row
    std::optional<QPoint> cursor;
    uDotrel::TTallGlyphImage cursorImage{};
    bool cursorOverlay = false;
    int scale = 1;                    // picture pixels per display pixel
};

// Whether the picture of \a settings is too large to allocate, known before any cells are.
bool pictureTooLarge(const PictureSettings &settings);

// The picture of \a settings; null when it is too large to allocate.
QImage drawPicture(const PictureSettings &settings);

#endif // PICTURE_H
