// SPDX-License-Identifier: MIT
#include "uAppIcon.h"

#include "uDotrel.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>

namespace {

// One 5 x 7 cell whose dot pitch is a fraction of the icon edge; with one padding unit on the left
// and right a single cell is 9 pitches wide and 9 high (the bottom pitch being the cell's own
// empty row plus the bottom margin), so the picture is square: edge = gap + 9 * pitch.
QImage RenderCell(int cellSize, int cellGap)
{
    uDotrel::TDotrel lcd;
    lcd.SetLCDColumns(1);
    lcd.SetLCDRows(1);
    lcd.SetCellSize(quint8(cellSize));
    lcd.SetCellGap(quint8(cellGap));
    lcd.Padding()->SetLeft(1);
    lcd.Padding()->SetRight(1);
    lcd.APrint(0, QByteArrayLiteral("D"));
    return lcd.Bitmap().copy();
}

QPixmap Rounded(const QImage &image)
{
    QPixmap pixmap(image.size());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const qreal radius = image.width() / 8.0;
    path.addRoundedRect(QRectF(image.rect()), radius, radius);
    painter.setClipPath(path);
    painter.drawImage(0, 0, image);
    return pixmap;
}

} // namespace

QIcon DotrelAppIcon()
{
    QIcon icon;
    icon.addPixmap(Rounded(RenderCell(6, 1))); // 64 x 64; QIcon scales it for smaller sizes
    return icon;
}
