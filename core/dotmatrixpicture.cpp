// SPDX-License-Identifier: MIT
#include "dotmatrixpicture.h"

#include "dotmatrixmodel.h"
#include "dotmatrixrenderer.h"

#include <QtGui/QPainter>

namespace uDotrel {

bool pictureTooLarge(const DotMatrixModel &model, int scale)
{
    const QSize size = model.naturalSize();
    return qint64(size.width()) * size.height() * scale * scale * 4 >= qint64(1) << 31;
}

QImage drawPicture(const DotMatrixModel &model, int scale)
{
    if (pictureTooLarge(model, scale))
        return QImage();
    const QSize size = model.naturalSize();
    QImage picture(size * scale, QImage::Format_RGB32);
    if (picture.isNull())
        return picture;
    DotMatrixRenderer renderer;
    // Painted as on a high-density screen, so that a scaled picture has the widget's dot shapes.
    picture.setDevicePixelRatio(scale);
    QPainter painter(&picture);
    const QRect whole(QPoint(0, 0), size);
    renderer.paint(painter, whole, whole, size, model.state());
    painter.end();
    picture.setDevicePixelRatio(1);
    return picture;
}

} // namespace uDotrel
