// SPDX-License-Identifier: MIT
// The program's main block: leak report, application, style, main window, loop.

#include "Unit1.h"
#include "uAppIcon.h"
#include "uStyles.h"

#include <QtWidgets/QApplication>

#ifdef DOTREL_LEAK_CHECK
// 1. The report of memory still allocated at the end: with DOTREL_LEAK_CHECK the program runs
// under LeakSanitizer, which checks at exit and reports every block that nothing points to any
// more. Allocations that libraries outside this project make once and keep for the life of the
// process (font configuration, the X connection, the graphics driver, the message bus) are not
// ours to free; they are listed here so that the report shows only what is.
extern "C" Q_DECL_EXPORT const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libfreetype.so\n"
           "leak:libX11.so\n"
           "leak:libxcb.so\n"
           "leak:libxcb-\n"
           "leak:libxkbcommon\n"
           "leak:libdbus-1.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libGLX\n"
           "leak:libGLdispatch.so\n"
           "leak:libEGL\n"
           "leak:libgallium\n"
           "leak:swrast_dri.so\n"
           "leak:libLLVM\n";
}

// Full stacks in the report (the system's libraries have no frame pointers to walk).
extern "C" Q_DECL_EXPORT const char *__lsan_default_options()
{
    return "fast_unwind_on_malloc=0:malloc_context_size=40";
}
#endif

int main(int argc, char *argv[])
{
    // Pixel sizes as designed: no scaling to other pixel densities.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");

    // 2. Initialise the application object.
    QApplication Application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TDotrel Demo"));
    QApplication::setWindowIcon(DotrelAppIcon());

    // 3. The main window owns the task-bar button: a top-level window without a parent has its
    // own, and closing it ends the program.
    QApplication::setQuitOnLastWindowClosed(true);

    // 4. The visual style; when it cannot be applied, the default look stays.
    TStyleManager::TrySetStyle(QStringLiteral("Slate Classico"));

    // 5. The main window, from its form description.
    TForm1 Form1;
    Form1.show();

    // 6. The message loop, until the main window is closed.
    return QApplication::exec();
}
