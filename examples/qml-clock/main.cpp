// SPDX-License-Identifier: MIT
// A clock and a scrolling ticker on two DotMatrixDisplay items, from the QML module Dotrel.
// With --grab FILE it saves the window's picture once it is shown, prints what the displays
// hold and exits.
#include <QtCore/QCommandLineParser>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlApplicationEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption grab(QStringLiteral("grab"), QStringLiteral("Save the window's picture to <file> and quit."),
                                  QStringLiteral("file"));
    parser.addOption(grab);
    parser.process(app);

    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/QmlClock/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 1;

    if (parser.isSet(grab)) {
        // A few ticker steps in, so the picture shows it moving.
        QTimer::singleShot(600, window, [&] {
            const bool saved = window->grabWindow().save(parser.value(grab));
            for (const char *name : {"clock", "ticker"}) {
                const auto *display = window->findChild<QQuickItem *>(QLatin1String(name));
                const QStringList rows = display ? display->property("text").toString().split(QLatin1Char('\n'))
                                                 : QStringList();
                for (const QString &row : rows)
                    std::printf("%s |%s|\n", name, row.toUtf8().constData());
            }
            app.exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}
