// SPDX-License-Identifier: MIT
// Peak resident memory of a process that shows a 255 x 255 display through an 800 x 600 viewport.
//   bench_memory default   default dot geometry
//   bench_memory huge      CellSize 255, CellGap 255
#include <QtCore/QFile>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include "uDotrel.h"

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool huge = argc > 1 && std::strcmp(argv[1], "huge") == 0;

    QScrollArea area;
    area.setFrameShape(QFrame::NoFrame);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.resize(800, 600);
    auto *display = new uDotrel::TDotrel;
    display->SetLCDColumns(255);
    display->SetLCDRows(255);
    if (huge) {
        display->SetCellSize(255);
        display->SetCellGap(255);
    }
    for (int row = 0; row < 255; ++row)
        display->LPrint(0, quint8(row), QByteArray(255, char('A' + row % 26)));
    display->SetShowCursor(true);
    area.setWidget(display);
    area.show();

    // Paint the viewport at a few scroll positions, as a user scrolling through would.
    for (int step = 0; step <= 4; ++step) {
        area.horizontalScrollBar()->setValue(area.horizontalScrollBar()->maximum() * step / 4);
        area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum() * step / 4);
        area.viewport()->repaint();
        QCoreApplication::processEvents();
    }

    // VmHWM, not getrusage: a child's ru_maxrss also counts the parent it was forked from.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            std::printf("%s\n", line.mid(6).trimmed().split(' ').first().constData()); // kilobytes
            return 0;
        }
    }
    return 1;
}
