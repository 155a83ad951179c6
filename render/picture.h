#ifndef PICTURE_H
#define PICTURE_H

#include <QtGui/QImage>

namespace uDotrel {
class DotMatrixModel;
}

// Whether the picture of \a model at \a scale picture pixels per display pixel is too large to
// allocate; known from the geometry alone, before any cells are read.
bool pictureTooLarge(const uDotrel::DotMatrixModel &model, int scale);

// The picture of \a model at \a scale picture pixels per display pixel, drawn by the renderer
// the widget paints with; null when it is too large to allocate.
QImage drawPicture(const uDotrel::DotMatrixModel &model, int scale);

#endif // PICTURE_H
