#include "lcdwindow.h"

#include "lcdmodule.h"
#include "uDotrel.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QStatusBar>

using namespace uDotrel;

LcdWindow::LcdWindow(int columns, int rows, QWidget *parent)
    : QMainWindow(parent)
{
    auto *central = new QWidget(this);
    auto *layout = new QHBoxLayout(central);
    m_display = new TDotrel(central);
    layout->addWidget(m_display, 0, Qt::AlignCenter);
    setCentralWidget(central);

    m_module = new LcdModule(columns, rows, m_display->Model(), this);
    connect(m_module, &LcdModule::beepRequested, this, [] { QApplication::beep(); });
    connect(m_module, &LcdModule::statusChanged, statusBar(),
            [this](const QString &status) { statusBar()->showMessage(status); });
    setWindowTitle(QStringLiteral("dotrel-lcd %1x%2").arg(columns).arg(rows));
}

LcdWindow::~LcdWindow() = default;
