// SPDX-License-Identifier: MIT
#ifndef DOTMATRIXPICTURE_H
#define DOTMATRIXPICTURE_H

#include "dotrelcore_export.h"

#include <QtGui/QImage>

namespace uDotrel {

class DotMatrixModel;

/*! Whether the picture of \a model at \a scale picture pixels per display pixel is too large to
    allocate; known from the geometry alone, before any cells are read. */
DOTREL_CORE_EXPORT bool pictureTooLarge(const DotMatrixModel &model, int scale = 1);

/*! The picture of \a model at \a scale picture pixels per display pixel, drawn by the renderer
    every view paints with; null when it is too large to allocate. */
DOTREL_CORE_EXPORT QImage drawPicture(const DotMatrixModel &model, int scale = 1);

} // namespace uDotrel

#endif // DOTMATRIXPICTURE_H
