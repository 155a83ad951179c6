// SPDX-License-Identifier: MIT
#ifndef GRIDTEXT_H
#define GRIDTEXT_H

#include "dotrelcore_export.h"

#include <QtCore/QString>

namespace uDotrel {

class TCharacterMap;

/*! The \a columns x \a rows codes (row after row) as text through \a map: rows separated by "\n",
    each without its trailing blanks, without trailing empty rows. Every view reads its text so. */
DOTREL_CORE_EXPORT QString GridText(const quint8 *codes, int columns, int rows,
                                    const TCharacterMap &map);

} // namespace uDotrel

#endif // GRIDTEXT_H
