// SPDX-License-Identifier: MIT
#ifndef ANIMATION_H
#define ANIMATION_H

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <memory>

// An animated picture made frame by frame by one of Debian's libraries: giflib for GIF,
// libwebp's animation encoder for WebP. Every frame has the first one's size. The writers this
// build has are in animationformats.h.
class AnimationWriter
{
public:
    virtual ~AnimationWriter() = default;
    // Adds \a frame, shown for \a duration milliseconds; false with errorString() set.
    virtual bool addFrame(const QImage &frame, qint64 duration) = 0;
    // The whole file, looping for ever; null with errorString() set if it could not be made.
    virtual QByteArray finish() = 0;
    QString errorString() const { return m_error; }

protected:
    QString m_error;
};

#endif // ANIMATION_H
