// SPDX-License-Identifier: MIT
#ifndef QUICKLOG_H
#define QUICKLOG_H

#include <QtCore/QLoggingCategory>

namespace uDotrel {

// QT_LOGGING_RULES="dotrel.quick.debug=true" tells what each update of the item's nodes does.
Q_DECLARE_LOGGING_CATEGORY(lcDisplay)

// Textures stay within 2048 pixels a side, which the graphics hardware Qt Quick runs on takes.
constexpr int kLargestTexture = 2048;

} // namespace uDotrel

#endif // QUICKLOG_H
