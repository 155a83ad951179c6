// SPDX-License-Identifier: MIT
// A clock on a 16 x 2 character LCD. With --print it writes what the display holds and exits.
#include <QtCore/QDateTime>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <uDotrel.h>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    uDotrel::TDotrel display;                       // 16 x 2 cells, standard colours
    display.setWindowTitle(QStringLiteral("Dotrel clock"));
    display.SetLCDColor(uDotrel::lcdcWhiteOnBlue);
    display.LPrint(0, 0, "Hello, Dotrel!");         // bytes are character codes

    const auto showTime = [&display] {
        display.ClearLine(1);
        display.LPrint(4, 1, QTime::currentTime().toString(QStringLiteral("HH:mm:ss")).toLatin1());
    };
    showTime();

    if (app.arguments().contains(QStringLiteral("--print"))) {
        for (int y = 0; y < display.LCDRows(); ++y) {
            QByteArray row;
            for (int x = 0; x < display.LCDColumns(); ++x)
                row += char(display.CharAt(x, y) ? display.CharAt(x, y) : ' ');
            std::printf("|%s|\n", row.constData());
        }
        return 0;
    }

    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, &display, showTime);
    clock.start(1000);
    display.show();
    return app.exec();
}
