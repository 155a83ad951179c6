// SPDX-License-Identifier: MIT
#ifndef UDOTRELTYPES_H
#define UDOTRELTYPES_H

// The value types every layer of Dotrel shares: colours, glyph images and renderings. Nothing
// here knows about widgets.

#include "dotrelcore_export.h"

#include <QtGui/QColor>
#include <QtGui/QRgb>

#include <array>

namespace uDotrel {

/*! A colour laid out 0x00BBGGRR: red in the low byte, then green, then blue. */
using TColor = quint32;

/*! Converts a TColor to the QRgb Qt paints with. */
inline QRgb TColorToRgb(TColor c)
{
    return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

/*! Converts a TColor to an opaque QColor. */
inline QColor TColorToQColor(TColor c)
{
    return QColor(TColorToRgb(c));
}

/*! Converts a QColor to a TColor; its alpha is dropped. */
inline TColor QColorToTColor(const QColor &c)
{
    const QRgb rgb = c.rgb();
    return TColor(qRed(rgb)) | TColor(qGreen(rgb)) << 8 | TColor(qBlue(rgb)) << 16;
}

/*! The three colours of a scheme. */
struct TColorScheme
{
    TColor fore;  /*!< lit dots */
    TColor back;  /*!< unlit dots */
    TColor panel; /*!< the panel around and between dots */
};

/*! The colours of scheme \a scheme, a TLCDColor: lcdcCustom (all zero here) keeps whatever
    colours are set, then standard, white on blue, white on black, black on orange, black on
    white, and the OLEDs in yellow, green, white, blue and red. All zero outside the list. */
DOTREL_CORE_EXPORT TColorScheme ColorSchemeColors(int scheme);
/*! How many schemes ColorSchemeColors knows, lcdcCustom included. */
DOTREL_CORE_EXPORT int ColorSchemeCount();

/*! The colour schemes as a table, indexed by TLCDColor, for code written against the table: it
    holds no data, each look-up asks ColorSchemeColors. */
struct TColorSchemeTable
{
    TColorScheme operator[](int scheme) const { return ColorSchemeColors(scheme); }
    int size() const { return ColorSchemeCount(); }
};
inline constexpr TColorSchemeTable kColorSchemes{};

/*! Five column bytes of a dot pattern; bit r of a byte is the dot in row r (0 = top). A cell
    of 7 dot rows ignores bit 7; one of 8 rows shows it as its last row. */
using TGlyphImage = std::array<quint8, 5>;

/*! Five columns of a dot pattern of up to 16 rows; bit r of a column is the dot in row r
    (0 = top). Patterns taller than 8 rows, such as the 5 x 10 font with its cursor line, need it. */
using TTallGlyphImage = std::array<quint16, 5>;

/*! Widens a five-byte pattern: the same dots, nothing below row 8. */
constexpr TTallGlyphImage TallGlyphImage(const TGlyphImage &image)
{
    return {image[0], image[1], image[2], image[3], image[4]};
}

/*! The first eight rows of a tall pattern, as five column bytes. */
constexpr TGlyphImage ShortGlyphImage(const TTallGlyphImage &image)
{
    return {quint8(image[0]), quint8(image[1]), quint8(image[2]), quint8(image[3]),
            quint8(image[4])};
}

/*! The fewest and most dot rows a cell can have. */
constexpr int kMinDotRows = 1;
constexpr int kMaxDotRows = 16;

/*! What a rendering of one glyph was made from: its pattern, colours and dot geometry. */
struct TGlyphRendering
{
    TTallGlyphImage image{}; /*!< the dot pattern, rows below dotRows cleared */
    TColor fore = 0;         /*!< colour of lit dots */
    TColor back = 0;         /*!< colour of unlit dots */
    TColor panel = 0;        /*!< colour of the gaps */
    quint8 cellSize = 0;     /*!< edge of one dot in pixels */
    quint8 cellGap = 0;      /*!< gap between dots in pixels */
    quint8 dotRows = 7;      /*!< dot rows of the cell */

    friend bool operator==(const TGlyphRendering &a, const TGlyphRendering &b)
    {
        return a.image == b.image && a.fore == b.fore && a.back == b.back && a.panel == b.panel
            && a.cellSize == b.cellSize && a.cellGap == b.cellGap && a.dotRows == b.dotRows;
    }
    friend bool operator!=(const TGlyphRendering &a, const TGlyphRendering &b) { return !(a == b); }
};

} // namespace uDotrel

#endif // UDOTRELTYPES_H
