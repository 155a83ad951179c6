// SPDX-License-Identifier: MIT
#include "app/keypadbar.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>

namespace DotrelLcd {

// Joins a row of push buttons and another widget's key events to one keypad. Presses and filtered
// keyboard events go into the keypad, and its keyChanged signal comes back to set how each button
// looks, so the buttons follow the keypad whichever way a key was pressed.
KeypadBar::KeypadBar(Keypad *keypad, QWidget *keyboardSource, QWidget *parent)
    : QWidget(parent)
    , m_keypad(keypad)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The index doubles as the Keypad::Key value below, so the labels must stand in that enum's
    // order.
    const QString labels[Keypad::KeyCount] = {
        QStringLiteral("\u2190"), QStringLiteral("\u2192"), QStringLiteral("\u2191"),
        QStringLiteral("\u2193"), QStringLiteral("Enter"), QStringLiteral("Esc")};
    for (int i = 0; i < Keypad::KeyCount; ++i) {
        const auto key = Keypad::Key(i);
        auto *button = new QPushButton(labels[i], this);
        button->setObjectName(QStringLiteral("key") + Keypad::nameOf(key));
        button->setToolTip(Keypad::nameOf(key));
        button->setAccessibleName(Keypad::nameOf(key));
        // The window keeps the focus, so that the keyboard goes on pressing keys.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::pressed, keypad, [keypad, key] { keypad->press(key); });
        connect(button, &QPushButton::released, keypad, [keypad, key] { keypad->release(key); });
        layout->addWidget(button);
        m_buttons[i] = button;
    }
    // setDown() emits neither pressed() nor released(), so mirroring a key here does not press it
    // again.
    connect(keypad, &Keypad::keyChanged, this, [this](Keypad::Key key, bool down) {
        if (m_buttons[key]->isDown() != down)
            m_buttons[key]->setDown(down);
    });
    if (keyboardSource)
        keyboardSource->installEventFilter(this);
}

bool KeypadBar::keyFor(int keyboardKey, Keypad::Key &key)
{
    return Keypad::keyFromKeyboard(keyboardKey, key);
}

bool KeypadBar::eventFilter(QObject *watched, QEvent *event)
{
    // A handled event stops here and does not reach the watched widget.
    if (m_keypad->handleKeyEvent(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

} // namespace DotrelLcd
