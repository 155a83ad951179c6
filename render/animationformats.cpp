// SPDX-License-Identifier: MIT
#include "animationformats.h"

#ifdef DOTREL_HAVE_GIFLIB
#include "gifwriter.h"
#endif
#ifdef DOTREL_HAVE_WEBPMUX
#include "webpwriter.h"
#endif

// Ties the animation formats to the writers compiled in: both functions test the same macros, so a
// new format belongs in both, or a name listed by one would get a null writer from the other.
std::unique_ptr<AnimationWriter> makeAnimationWriter(const QByteArray &format)
{
#ifdef DOTREL_HAVE_GIFLIB
    if (format == "gif")
        return std::make_unique<GifWriter>();
#endif
#ifdef DOTREL_HAVE_WEBPMUX
    if (format == "webp")
        return std::make_unique<WebpWriter>();
#endif
    Q_UNUSED(format);
    return nullptr;
}

QList<QByteArray> animationFormats()
{
    QList<QByteArray> formats;
#ifdef DOTREL_HAVE_GIFLIB
    formats << QByteArrayLiteral("gif");
#endif
#ifdef DOTREL_HAVE_WEBPMUX
    formats << QByteArrayLiteral("webp");
#endif
    return formats;
}
