// SPDX-License-Identifier: MIT
#ifndef QMLKEYPAD_H
#define QMLKEYPAD_H

#include "keypad.h"

#include <QtQml/qqmlregistration.h>

namespace uDotrel {

/*! The module's six keys in QML: a DotMatrixDisplay whose keypad it is presses them from the
    keyboard while it has the active focus; buttons call press() and release(). */
class QmlKeypad : public Keypad
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Keypad)

public:
    using Keypad::Keypad;

    // QML sees the keys by number; a key out of range is refused.
    Q_INVOKABLE bool press(int key) { return validKey(key) && Keypad::press(Key(key)); }
    Q_INVOKABLE bool release(int key) { return validKey(key) && Keypad::release(Key(key)); }

private:
    static bool validKey(int key) { return key >= 0 && key < KeyCount; }
};

} // namespace uDotrel

#endif // QMLKEYPAD_H
