// SPDX-License-Identifier: MIT
#ifndef DOTMATRIXRENDERER_H
#define DOTMATRIXRENDERER_H

#include "dotmatrixstate.h"
#include "dotrelcore_export.h"

#include <QtCore/QMargins>
#include <QtCore/QPoint>
#include <QtGui/QImage>
#include <QtGui/QRegion>

#include <memory>

QT_BEGIN_NAMESPACE
class QPainter;
QT_END_NAMESPACE

namespace uDotrel {

class DotMatrixRendererPrivate;

/*! Turns a DotMatrixState into pixels for every front-end. It keeps rasterised glyphs and a
    composed picture that it updates cell by cell, so a paint costs about one copy of the exposed
    pixels and a change costs what it changes. */
class DOTREL_CORE_EXPORT DotMatrixRenderer
{
public:
    /*! The composed picture is kept while it covers at most this many pixels of the display
        (at the natural resolution; ratio times ratio as many device pixels). */
    static constexpr qint64 kBudgetPixels = qint64(4) << 20;

    DotMatrixRenderer();
    ~DotMatrixRenderer();
    DotMatrixRenderer(DotMatrixRenderer &&other) noexcept;
    DotMatrixRenderer &operator=(DotMatrixRenderer &&other) noexcept;

    /*! Paints \a exposed of a display of \a size (both in the painter's coordinates) from the
        composed picture, at the resolution of the painter's device. \a visible is the part the
        user can see; the picture covers only that much when the whole display does not fit. */
    void paint(QPainter &painter, const QRect &exposed, const QRect &visible, QSize size,
               const DotMatrixState &state);
    /*! Draws the whole display into \a image at its size, one pixel per picture pixel. */
    void render(QImage &image, const DotMatrixState &state);
    /*! The part of a display of \a size whose picture differs from what was painted last. */
    QRegion changedRegion(const DotMatrixState &state, QSize size) const;
    /*! Brings the composed picture of a display of \a size up to date at \a ratio device
        pixels per pixel, for front-ends that show the picture itself: it covers the whole
        display while that fits the budget, otherwise \a visible. Returns the part that changed
        since the last call, in device pixels of the display; empty when nothing did or when not
        even \a visible fits (frame() is null then). */
    QRegion compose(const QRect &visible, QSize size, qreal ratio, const DotMatrixState &state);
    /*! Whether the composed picture of a display of \a size at \a ratio would exceed the
        budget, so that a paint needs to know the visible part of it. */
    bool needsVisibleArea(QSize size, qreal ratio) const;
    /*! How many pixels the composed picture may hold (default kBudgetPixels). */
    void setBudgetPixels(qint64 pixels);
    /*! The composed picture, at frameArea(). */
    const QImage &frame() const;
    /*! The part of the display the composed picture covers, in device pixels. */
    QRect frameArea() const;
    /*! Forgets the composed picture. */
    void clear();

private:
    std::unique_ptr<DotMatrixRendererPrivate> d;
#ifdef DOTREL_ABI_BREAK_SELFTEST
    // Breaks the ABI on purpose: tests/packages/abi_check_bites.sh builds the library with it
    // and expects the ABI check to fail.
    int m_abiBreak = 0;
#endif
};

} // namespace uDotrel

#endif // DOTMATRIXRENDERER_H
