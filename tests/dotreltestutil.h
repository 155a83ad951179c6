// Shared by the display's tests: a display that counts repaint requests, a factory for it, and a
// small reference rasteriser that draws what the display should show straight from the geometry
// rules, without any of the component's code.
#ifndef DOTRELTESTUTIL_H
#define DOTRELTESTUTIL_H

#include "uDotrel.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMargins>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <optional>

namespace dotreltest {

using uDotrel::TColor;
using uDotrel::TDotrel;
using uDotrel::TGlyphImage;

// Counts every repaint request.
class CountingDotrel : public TDotrel
{
public:
    using TDotrel::TDotrel;
    void Invalidate() override
    {
        ++invalidations;
        TDotrel::Invalidate();
    }
    int invalidations = 0;
};

using Operation = std::function<void(CountingDotrel &)>;

// A display of columns x rows holding \a text row by row ('.' stands for code 0), with the
// blink timer stopped and the repaint counter at zero.
inline std::unique_ptr<CountingDotrel> makeDisplay(int columns = 16, int rows = 2,
                                                   const QList<QByteArray> &text = {},
                                                   QWidget *parent = nullptr)
{
    auto d = std::make_unique<CountingDotrel>(parent);
    d->findChild<QTimer *>()->stop();
    d->SetLCDColumns(quint8(columns));
    d->SetLCDRows(quint8(rows));
    for (int y = 0; y < text.size(); ++y) {
        QByteArray row = text.at(y);
        row.replace('.', '\0');
        d->LPrint(0, quint8(y), row);
    }
    d->invalidations = 0;
    return d;
}

// The grid read back through CharAt, '.' for code 0, so it compares against makeDisplay's text.
inline QList<QByteArray> gridOf(const TDotrel &d)
{
    QList<QByteArray> rows;
    for (int y = 0; y < d.LCDRows(); ++y) {
        QByteArray row;
        for (int x = 0; x < d.LCDColumns(); ++x) {
            const quint8 code = d.CharAt(quint8(x), quint8(y));
            row.append(code == 0 ? '.' : char(code));
        }
        rows.append(row);
    }
    return rows;
}

// 0x00BBGGRR as Qt's colour.
inline QRgb rgbOf(TColor c)
{
    return qRgb(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
}

// The standard scheme, from its red/green/blue components.
const QRgb kStandardFore = qRgb(32, 48, 48);
const QRgb kStandardBack = qRgb(128, 160, 112);
const QRgb kStandardPanel = qRgb(144, 176, 128);

// Ten hex digits, first byte = leftmost column.
inline TGlyphImage pattern(const char *hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    TGlyphImage image{};
    for (int i = 0; i < 5 && i < bytes.size(); ++i)
        image[i] = quint8(bytes.at(i));
    return image;
}

inline void setFontImage(TDotrel &d, quint8 code, const TGlyphImage &image, bool generate)
{
    d.SetFontImage(code, image[0], image[1], image[2], image[3], image[4], generate);
}

// What a display should look like.
struct Reference
{
    int cellSize = 3;
    int cellGap = 1;
    QMargins padding; // in dot pitches
    QList<QByteArray> text; // one entry per row, '.' for code 0
    QHash<quint8, TGlyphImage> glyphs; // codes not listed are all dark
    QRgb fore = kStandardFore;
    QRgb back = kStandardBack;
    QRgb panel = kStandardPanel;
    std::optional<QPoint> cursorCell;
    TGlyphImage cursor{};

    int pitch() const { return cellSize + cellGap; }
    int columns() const { return text.isEmpty() ? 0 : int(text.first().size()); }
    QSize naturalSize() const
    {
        const int p = pitch();
        return QSize(cellGap + p * (6 * columns() + 1) + p * (padding.left() + padding.right()),
                     cellGap + p * (8 * int(text.size()) + 1) + p * (padding.top() + padding.bottom()));
    }

    // Panel everywhere, then every dot of every cell as a cellSize square.
    QImage image(QSize size = QSize()) const
    {
        QImage out(size.isValid() ? size : naturalSize(), QImage::Format_RGB32);
        out.fill(panel);
        const int p = pitch();
        for (int y = 0; y < text.size(); ++y) {
            for (int x = 0; x < columns(); ++x) {
                const char ch = text.at(y).at(x);
                const quint8 code = ch == '.' ? 0 : quint8(ch);
                const TGlyphImage glyph = cursorCell == QPoint(x, y) ? cursor : glyphs.value(code);
                const int cellLeft = p * (padding.left() + 1) + x * 6 * p + cellGap;
                const int cellTop = p * (padding.top() + 1) + y * 8 * p + cellGap;
                for (int r = 0; r < 7; ++r) {
                    for (int c = 0; c < 5; ++c) {
                        const QRgb colour = glyph[c] & (1 << r) ? fore : back;
                        for (int dy = 0; dy < cellSize; ++dy)
                            for (int dx = 0; dx < cellSize; ++dx) {
                                const QPoint at(cellLeft + c * p + dx, cellTop + r * p + dy);
                                if (out.rect().contains(at))
                                    out.setPixel(at, colour);
                            }
                    }
                }
            }
        }
        return out;
    }
};

inline QString colourName(QRgb c)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// Empty when both images are equal, otherwise where and how they first differ.
inline QString firstDifference(const QImage &actual, const QImage &expected)
{
    if (actual.size() != expected.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width()).arg(actual.height()).arg(expected.width()).arg(expected.height());
    const QImage a = actual.convertToFormat(QImage::Format_RGB32);
    const QImage e = expected.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != e.pixel(x, y))
                return QStringLiteral("pixel (%1, %2) is %3, expected %4")
                    .arg(x).arg(y).arg(colourName(a.pixel(x, y)), colourName(e.pixel(x, y)));
    return QString();
}

} // namespace dotreltest

#endif // DOTRELTESTUTIL_H
