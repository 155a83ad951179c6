// SPDX-License-Identifier: MIT
#ifndef DOTREL_EXPORT_H
#define DOTREL_EXPORT_H

#include <QtCore/qglobal.h>

/*! \def DOTREL_EXPORT
    Marks the names that the Dotrel library exports; everything else stays hidden.
    DOTREL_STATIC is defined when the library is built or used as a static archive. */
#if defined(DOTREL_STATIC)
#  define DOTREL_EXPORT
#elif defined(DOTREL_BUILDING_LIBRARY)
#  define DOTREL_EXPORT Q_DECL_EXPORT
#else
#  define DOTREL_EXPORT Q_DECL_IMPORT
#endif

#endif // DOTREL_EXPORT_H
