// SPDX-License-Identifier: MIT
#ifndef ANIMATIONFORMATS_H
#define ANIMATIONFORMATS_H

#include "animation.h"

#include <QtCore/QList>

// The writers this build has, apart from the writers' common base so that neither includes the
// other.

// A writer for \a format ("gif" or "webp"), or null if this build has none for it.
std::unique_ptr<AnimationWriter> makeAnimationWriter(const QByteArray &format);
// The formats makeAnimationWriter() takes in this build.
QList<QByteArray> animationFormats();

#endif // ANIMATIONFORMATS_H
