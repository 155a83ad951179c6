// SPDX-License-Identifier: MIT
#ifndef UAPPICON_H
#define UAPPICON_H

#include <QtGui/QIcon>

/*! The demo's application icon: a capital D on a single LCD cell, drawn by TDotrel itself. */
QIcon DotrelAppIcon();

#endif // UAPPICON_H
