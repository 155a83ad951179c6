// SPDX-License-Identifier: MIT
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

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace dotreltest {

using uDotrel::TColor;
using uDotrel::TDotrel;
using uDotrel::TGlyphImage;
using uDotrel::TTallGlyphImage;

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

// The dots of a glyph, up to 16 rows: bit r of a column is row r. Made from either image type, so
// the reference takes the 5-byte patterns of most tests and the tall ones alike.
struct Dots
{
    std::array<quint16, 5> columns{};

    Dots() = default;
    Dots(const TGlyphImage &image)
        : columns{image[0], image[1], image[2], image[3], image[4]}
    {
    }
    Dots(const TTallGlyphImage &image)
        : columns{image[0], image[1], image[2], image[3], image[4]}
    {
    }
    bool lit(int column, int row) const { return columns[size_t(column)] >> row & 1; }
};

// What a display should look like.
struct Reference
{
    // The colours a rendering was made in.
    struct Colours
    {
        QRgb fore;
        QRgb back;
        QRgb panel;
    };

    int cellSize = 3;
    int cellGap = 1;
    int dotRows = 7;  // a cell is 5 dots wide and this many tall, one dot pitch apart vertically
    QMargins padding; // in dot pitches
    QList<QByteArray> text; // one entry per row, '.' for code 0
    QList<QByteArray> codes; // raw codes row by row; when not empty, used in place of text
    QHash<quint8, Dots> glyphs; // codes not listed are all dark
    QRgb fore = kStandardFore;
    QRgb back = kStandardBack;
    QRgb panel = kStandardPanel;
    std::optional<QPoint> cursorCell;
    Dots cursor;
    // Renderings keep the colours of the moment they were made: those that differ from the
    // colours above, by code and for the cursor.
    QHash<quint8, Colours> glyphColours;
    std::optional<Colours> cursorColours;

    int pitch() const { return cellSize + cellGap; }
    const QList<QByteArray> &grid() const { return codes.isEmpty() ? text : codes; }
    int columns() const { return grid().isEmpty() ? 0 : int(grid().first().size()); }
    int rows() const { return int(grid().size()); }
    quint8 codeAt(int x, int y) const
    {
        const char ch = grid().at(y).at(x);
        return codes.isEmpty() && ch == '.' ? 0 : quint8(ch);
    }
    // Capped like any widget size.
    QSize naturalSize() const
    {
        const qint64 p = pitch();
        const auto cap = [](qint64 v) { return int(std::min<qint64>(v, QWIDGETSIZE_MAX)); };
        return QSize(cap(cellGap + p * (6 * columns() + 1) + p * (qint64(padding.left()) + padding.right())),
                     cap(cellGap + p * (qint64(dotRows + 1) * rows() + 1) + p * (qint64(padding.top()) + padding.bottom())));
    }

    // The picture at \a size (the natural size by default), or only its part \a area: panel
    // everywhere, then every cell's rendering, its gaps in the panel colour it was made with
    // and every dot as a cellSize square.
    QImage image(QSize size = QSize(), QRect area = QRect()) const
    {
        const QRect whole(QPoint(0, 0), size.isValid() ? size : naturalSize());
        const QRect canvas = area.isNull() ? whole : area & whole;
        QImage out(canvas.size(), QImage::Format_RGB32);
        out.fill(panel);
        // Fills the part of a rectangle, in 64-bit picture coordinates, that lies on the canvas.
        const auto fill = [&](qint64 left, qint64 top, qint64 width, qint64 height, QRgb colour) {
            const qint64 x0 = std::max<qint64>(left, canvas.left());
            const qint64 x1 = std::min<qint64>(left + width, qint64(canvas.right()) + 1);
            const qint64 y0 = std::max<qint64>(top, canvas.top());
            const qint64 y1 = std::min<qint64>(top + height, qint64(canvas.bottom()) + 1);
            for (qint64 y = y0; y < y1; ++y) {
                QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(int(y - canvas.top())));
                for (qint64 x = x0; x < x1; ++x)
                    line[x - canvas.left()] = colour;
            }
        };
        const qint64 p = pitch();
        const qint64 glyphWidth = 5 * p + cellGap;
        const qint64 glyphHeight = dotRows * p + cellGap;
        for (int y = 0; y < rows(); ++y) {
            const qint64 top = p * (qint64(padding.top()) + 1) + y * (dotRows + 1) * p;
            if (top > canvas.bottom())
                break;
            if (top + glyphHeight <= canvas.top())
                continue;
            for (int x = 0; x < columns(); ++x) {
                const qint64 left = p * (qint64(padding.left()) + 1) + x * 6 * p;
                if (left > canvas.right())
                    break;
                if (left + glyphWidth <= canvas.left())
                    continue;
                const bool atCursor = cursorCell == QPoint(x, y);
                const quint8 code = codeAt(x, y);
                const Dots glyph = atCursor ? cursor : glyphs.value(code);
                const Colours own{fore, back, panel};
                const Colours colours = atCursor ? cursorColours.value_or(own)
                                                 : glyphColours.value(code, own);
                if (cellGap > 0)
                    fill(left, top, glyphWidth, glyphHeight, colours.panel);
                for (int r = 0; r < dotRows; ++r)
                    for (int c = 0; c < 5; ++c)
                        fill(left + cellGap + c * p, top + cellGap + r * p, cellSize, cellSize,
                             glyph.lit(c, r) ? colours.fore : colours.back);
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

// Empty when \a image shows dots of one size on a panel of colour \a panel, holding no colour
// but \a colours and the panel's; otherwise what is wrong. Along every line and column of
// pixels, each run of a dot's colour is one dot (there must be gaps between dots), and each run
// of panel between two dots is a gap within a cell or, between cells, a dot and two gaps.
inline QString unevenDots(const QImage &picture, const QList<QRgb> &colours, QRgb panel)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QRgb c = image.pixel(x, y) & 0xFFFFFF; c != (panel & 0xFFFFFF)
                && std::none_of(colours.begin(), colours.end(), [c](QRgb o) { return (o & 0xFFFFFF) == c; }))
                return QStringLiteral("pixel (%1, %2) is %3, not one of the display's colours")
                    .arg(x).arg(y).arg(colourName(c));

    QList<int> dots, gaps;
    const auto scan = [&](int length, const std::function<QRgb(int)> &at) {
        int start = 0;
        bool afterDot = false;
        for (int i = 1; i <= length; ++i) {
            if (i < length && at(i) == at(start))
                continue;
            const bool dot = (at(start) & 0xFFFFFF) != (panel & 0xFFFFFF);
            if (dot)
                dots.append(i - start);
            else if (afterDot && i < length)
                gaps.append(i - start);
            afterDot = dot;
            start = i;
        }
    };
    for (int y = 0; y < image.height(); ++y)
        scan(image.width(), [&](int x) { return image.pixel(x, y); });
    for (int x = 0; x < image.width(); ++x)
        scan(image.height(), [&](int y) { return image.pixel(x, y); });
    if (dots.isEmpty() || gaps.isEmpty())
        return QStringLiteral("no dots with gaps between them");
    const auto [shortestDot, longestDot] = std::minmax_element(dots.begin(), dots.end());
    if (*shortestDot != *longestDot)
        return QStringLiteral("dots from %1 to %2 pixels").arg(*shortestDot).arg(*longestDot);
    const int gap = *std::min_element(gaps.begin(), gaps.end());
    for (const int g : std::as_const(gaps))
        if (g != gap && g != *shortestDot + 2 * gap)
            return QStringLiteral("a gap of %1 pixels between dots of %2 and gaps of %3")
                .arg(g).arg(*shortestDot).arg(gap);
    return QString();
}

} // namespace dotreltest

#endif // DOTRELTESTUTIL_H
