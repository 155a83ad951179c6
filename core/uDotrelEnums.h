// SPDX-License-Identifier: MIT
#ifndef UDOTRELENUMS_H
#define UDOTRELENUMS_H

// The enumerations every layer shares, with the namespace's meta-object: it lives in the core
// library so that the model and the chip can use them without widgets.

#include "dotrelcore_export.h"

#include <QtCore/QObject>

/*! \namespace uDotrel
    A character dot-matrix LCD module: its model, its controller chip and its views. */
namespace uDotrel {
Q_NAMESPACE_EXPORT(DOTREL_CORE_EXPORT)

// The enumerations are int underneath, so any int that the property system stores in one is a
// value it can hold; the setters refuse those outside the list.

/*! Colour scheme of the display. lcdcCustom keeps whatever colours are set. */
enum TLCDColor : int {
    lcdcCustom,
    lcdcStandard,
    lcdcWhiteOnBlue,
    lcdcWhiteOnBlack,
    lcdcBlackOnOrange,
    lcdcBlackOnWhite,
    lcdcOledYellow, /*!< a character OLED: self-lit dots on black glass, no backlight */
    lcdcOledGreen,
    lcdcOledWhite,
    lcdcOledBlue,
    lcdcOledRed
};
Q_ENUM_NS(TLCDColor)

/*! Shape of the cursor cell. */
enum TLCDCursorType : int {
    lcduUnderline,
    lcduDoubleUnderLine,
    lcduFullMark,
    lcduFullSpace,
    lcduInsert
};
Q_ENUM_NS(TLCDCursorType)

/*! Where the display places itself inside its parent. */
enum TAlign : int {
    alNone,
    alTop,
    alBottom,
    alLeft,
    alRight,
    alClient,
    alCustom
};
Q_ENUM_NS(TAlign)

} // namespace uDotrel

#endif // UDOTRELENUMS_H
