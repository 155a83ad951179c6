// SPDX-License-Identifier: MIT
// Reads a picture file for the shell-driven demo tests:
//   dotrel_pngprobe FILE          prints its size as WIDTHxHEIGHT
//   dotrel_pngprobe FILE X Y ...  prints the colour of each pixel (X, Y) as #rrggbb, one a line

#include <QtCore/QCoreApplication>
#include <QtCore/QTextStream>
#include <QtGui/QImage>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.size() < 2 || args.size() % 2 != 0) {
        err << "usage: " << args.value(0) << " FILE [X Y]...\n";
        return 2;
    }
    const QImage image(args.at(1));
    if (image.isNull()) {
        err << args.at(1) << ": not a picture\n";
        return 1;
    }
    if (args.size() == 2) {
        out << image.width() << 'x' << image.height() << '\n';
        return 0;
    }
    for (int i = 2; i < args.size(); i += 2) {
        const QPoint at(args.at(i).toInt(), args.at(i + 1).toInt());
        if (!image.rect().contains(at)) {
            err << at.x() << ',' << at.y() << ": outside the picture\n";
            return 1;
        }
        out << QColor(image.pixel(at)).name() << '\n';
    }
    return 0;
}
