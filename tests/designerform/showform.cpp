// SPDX-License-Identifier: MIT
// The form saveform wrote, compiled by uic: shown offscreen, with the values Designer saved.
#include <QtWidgets/QApplication>
#include <QtCore/QTextStream>

#include "ui_savedform.h"

// Builds the form, runs its pending events, then checks the display's properties against fixed
// values and turns the result into the exit status.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget form;
    Ui::SavedForm ui;
    ui.setupUi(&form);
    form.show();
    app.processEvents();

    uDotrel::TDotrel *display = ui.display;
    // The saved foreground is red 0x56, green 0x34, blue 0x12; TColor keeps red in the low byte,
    // hence 0x123456. The yen sign follows the seven characters "Dotrel " on the second line, so
    // it sits at column 7, row 1, as code 0x5C.
    const bool right = display->isVisible() && display->LCDColumns() == 20
        && display->LCDRows() == 4 && display->CursorType() == uDotrel::lcduInsert
        && display->LCDColor() == uDotrel::lcdcCustom && display->LCDForeColor() == 0x123456u
        && display->text() == QStringLiteral("Hello,\nDotrel \u00A5")
        && display->CharAt(7, 1) == 0x5C;
    // Printed before returning, match or not, so a failed run still shows the values.
    QTextStream(stdout) << "columns " << display->LCDColumns() << ", rows " << display->LCDRows()
                        << ", cursor " << display->CursorType() << ", scheme "
                        << display->LCDColor() << ", foreground " << Qt::hex
                        << display->LCDForeColor() << ", text " << display->text() << Qt::endl;
    return right ? 0 : 1;
}
