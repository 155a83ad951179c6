// SPDX-License-Identifier: MIT
#ifndef LCDWINDOW_H
#define LCDWINDOW_H

#include <QtWidgets/QMainWindow>

namespace uDotrel {
class TDotrel;
}

namespace uDotrel { class Keypad; }

namespace DotrelLcd {

using uDotrel::Keypad;
class KeypadBar;
class LcdModule;

// The module on screen: a display widget showing the module's model, the module's keys under
// it, and a status bar saying who drives it.
class LcdWindow : public QMainWindow
{
    Q_OBJECT

public:
    LcdWindow(int columns, int rows, QWidget *parent = nullptr);
    ~LcdWindow() override;

    uDotrel::TDotrel *display() const { return m_display; }
    LcdModule *module() const { return m_module; }
    Keypad *keypad() const;
    KeypadBar *keypadBar() const { return m_keypadBar; }

private:
    uDotrel::TDotrel *m_display;
    LcdModule *m_module;
    KeypadBar *m_keypadBar;
};

} // namespace DotrelLcd

#endif // LCDWINDOW_H
