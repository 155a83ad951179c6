// SPDX-License-Identifier: MIT
#ifndef KEYPADBAR_H
#define KEYPADBAR_H

#include "keypad.h"

#include <QtWidgets/QWidget>

QT_BEGIN_NAMESPACE
class QPushButton;
QT_END_NAMESPACE

namespace DotrelLcd {

using uDotrel::Keypad;

// The module's six keys under its display. The buttons press the keypad's keys while held down,
// and so do the arrows, Return and Escape while \a keyboardSource (the window) has the focus; a
// key pressed from elsewhere shows as a button held down.
class KeypadBar : public QWidget
{
    Q_OBJECT

public:
    KeypadBar(Keypad *keypad, QWidget *keyboardSource, QWidget *parent = nullptr);

    QPushButton *button(Keypad::Key key) const { return m_buttons[key]; }

    // The keypad's key for a key of the keyboard; false if it has none.
    static bool keyFor(int keyboardKey, Keypad::Key &key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Keypad *m_keypad;
    QPushButton *m_buttons[Keypad::KeyCount] = {};
};

} // namespace DotrelLcd

#endif // KEYPADBAR_H
