// SPDX-License-Identifier: MIT
#ifndef DOTRELCORE_EXPORT_H
#define DOTRELCORE_EXPORT_H

#include <QtCore/qglobal.h>

/*! \def DOTREL_CORE_EXPORT
    Marks the names that the Dotrel core library (no widgets) exports; everything else stays
    hidden. DOTREL_STATIC is defined when the libraries are built or used as static archives. */
#if defined(DOTREL_STATIC)
#  define DOTREL_CORE_EXPORT
#elif defined(DOTREL_BUILDING_CORE)
#  define DOTREL_CORE_EXPORT Q_DECL_EXPORT
#else
#  define DOTREL_CORE_EXPORT Q_DECL_IMPORT
#endif

#endif // DOTRELCORE_EXPORT_H
