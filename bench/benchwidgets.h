// SPDX-License-Identifier: MIT
#ifndef BENCHWIDGETS_H
#define BENCHWIDGETS_H

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include "uDotrel.h"

// The physical limit: a widget whose paint only copies one finished frame.
class BlitWidget : public QWidget
{
public:
    explicit BlitWidget(const QImage &frame);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_frame;
};

// What simple LCD widgets do: every dot filled on every paint.
class NaiveLcdWidget : public QWidget
{
public:
    explicit NaiveLcdWidget(const uDotrel::TDotrel &source);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const uDotrel::TDotrel &m_source;
    std::array<uDotrel::TGlyphImage, 256> m_glyphs{};
};

#endif // BENCHWIDGETS_H
