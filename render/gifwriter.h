// SPDX-License-Identifier: MIT
#ifndef GIFWRITER_H
#define GIFWRITER_H

#include "animation.h"

// An animated GIF through giflib. A frame holds only the rectangle that changed since the one
// before, in a palette of its own made of the colours it has (an LCD has few); over 256 colours
// are quantised. Delays are in hundredths of a second, rounded so that their sum keeps to the
// total in milliseconds.
class GifWriter : public AnimationWriter
{
public:
    GifWriter();
    ~GifWriter() override;
    bool addFrame(const QImage &frame, qint64 duration) override;
    QByteArray finish() override;

private:
    bool start(QSize size);
    bool putFrame(const QImage &frame, const QRect &part, int delay);
    bool fail(const QString &what, int code);

    struct GifFileType *m_gif = nullptr;
    QByteArray m_out;
    QImage m_previous;
    qint64 m_elapsed = 0;       // milliseconds of the frames so far
    qint64 m_writtenDelay = 0;  // their delays, in hundredths of a second
};

#endif // GIFWRITER_H
