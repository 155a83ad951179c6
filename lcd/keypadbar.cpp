/*
 * Shows a row of buttons for the module's keys and feeds mouse and keyboard presses into one
 * shared Keypad. Button signals call press() and release() directly, while keyboard events reach
 * the same calls through an event filter on keyboardSource. The keypad's keyChanged comes back to
 * set the button, so a key held on the keyboard shows as a pressed button too.
 */
#include "keypadbar.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>

KeypadBar::KeypadBar(Keypad *keypad, QWidget *keyboardSource, QWidget *parent)
    : QWidget(parent)
    , m_keypad(keypad)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The labels must stand in the order of the Keypad::Key values, because i selects both the
    // label and the key.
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
    // setDown() emits neither pressed() nor released(), so following the keypad here does not call
    // back into it.
    connect(keypad, &Keypad::keyChanged, this, [this](Keypad::Key key, bool down) {
        if (m_buttons[key]->isDown() != down)
            m_buttons[key]->setDown(down);
    });
    if (keyboardSource)
        keyboardSource->installEventFilter(this);
}

// On false, key is left untouched; eventFilter() passes an uninitialised one and may read it only
// after true.
bool KeypadBar::keyFor(int keyboardKey, Keypad::Key &key)
{
    switch (keyboardKey) {
    case Qt::Key_Left:
        key = Keypad::Left;
        return true;
    case Qt::Key_Right:
        key = Keypad::Right;
        return true;
    case Qt::Key_Up:
        key = Keypad::Up;
        return true;
    case Qt::Key_Down:
        key = Keypad::Down;
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        key = Keypad::Enter;
        return true;
    case Qt::Key_Escape:
        key = Keypad::Escape;
        return true;
    default:
        return false;
    }
}

bool KeypadBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        Keypad::Key key;
        if (keyFor(keyEvent->key(), key)) {
            // The module repeats a held key itself; the keyboard's repeats would double it.
            if (!keyEvent->isAutoRepeat()) {
                if (event->type() == QEvent::KeyPress)
                    m_keypad->press(key);
                else
                    m_keypad->release(key);
            }
            // A mapped key is swallowed, repeats included, so the watched object never sees it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
