// SPDX-License-Identifier: MIT
#ifndef WEBPWRITER_H
#define WEBPWRITER_H

#include "animation.h"

// An animated WebP through libwebp's animation encoder, lossless, so that every dot keeps its
// colour; the encoder itself keeps only what changed from frame to frame.
class WebpWriter : public AnimationWriter
{
public:
    WebpWriter();
    ~WebpWriter() override;
    bool addFrame(const QImage &frame, qint64 duration) override;
    QByteArray finish() override;

private:
    struct WebPAnimEncoder *m_encoder = nullptr;
    QSize m_size;
    qint64 m_timestamp = 0; // milliseconds at which the next frame starts
};

#endif // WEBPWRITER_H
