// SPDX-License-Identifier: MIT
#include "app/lcdwindow.h"

#include "app/keypadbar.h"
#include "lcdmodule.h"
#include "uDotrel.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QVBoxLayout>

namespace DotrelLcd {

using namespace uDotrel;

// Builds the window around one module. The display widget comes first, as the module is
// constructed on its model; the key bar follows, as it needs the module's keypad, with the window
// as its keyboard source. From then on the module's signals drive the bar's visibility, the beep
// and the status bar.
LcdWindow::LcdWindow(int columns, int rows, QWidget *parent)
    : QMainWindow(parent)
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    m_display = new TDotrel(central);
    layout->addWidget(m_display, 0, Qt::AlignCenter);
    setCentralWidget(central);

    m_module = new LcdModule(columns, rows, m_display->Model(), this);
    // The buttons go with the central widget, before the module and its keypad.
    m_keypadBar = new KeypadBar(m_module->keypad(), this, central);
    // The signal connected below tells of changes, so the starting state is set here.
    m_keypadBar->setVisible(m_module->hasKeys());
    layout->addWidget(m_keypadBar, 0, Qt::AlignHCenter);
    connect(m_module, &LcdModule::hasKeysChanged, m_keypadBar, &QWidget::setVisible);
    connect(m_module, &LcdModule::beepRequested, this, [] { QApplication::beep(); });
    connect(m_module, &LcdModule::statusChanged, statusBar(),
            [this](const QString &status) { statusBar()->showMessage(status); });
    setWindowTitle(QStringLiteral("dotrel-lcd %1x%2").arg(columns).arg(rows));
}

// Display, module and key bar have the window or its central widget as parent, so Qt deletes them.
LcdWindow::~LcdWindow() = default;

Keypad *LcdWindow::keypad() const
{
    return m_module->keypad();
}

} // namespace DotrelLcd
