#ifndef ANIMATION_H
#define ANIMATION_H

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <memory>

// An animated picture made frame by frame by one of Debian's libraries: giflib for GIF,
// libwebp's animation encoder for WebP. Every frame has the first one's size.
class AnimationWriter
{
public:
    virtual ~AnimationWriter() = default;
    // Adds \a frame, shown for \a duration milliseconds; false with errorString() set.
    virtual bool addFrame(const QImage &frame, qint64 duration) = 0;
    // The whole file, looping for ever; null with errorString() set if it could not be made.
    virtual QByteArray finish() = 0;
    QString errorString() const { return m_error; }

    // A writer for \a format ("gif" or "webp"), or null if this build has none for it.
    static std::unique_ptr<AnimationWriter> create(const QByteArray &format);
    // The formats create() takes in this build.
    static QList<QByteArray> formats();

protected:
    QString m_error;
};

#endif // ANIMATION_H
