// SPDX-License-Identifier: MIT
// Saves a form the way Qt Designer does: Designer's own form editor, the display created by the
// plugin's widget factory and edited through the form window's cursor (the property editor's
// path), then the form window's contents(), which is what Designer writes to disk.
// Before it saves, it checks the property editor's view of the display: the colours are QColor
// properties (a colour picker), and their TColor twins are not offered as numbers.
// Usage: saveform OUTPUT.ui, with the plugin's directory on QT_PLUGIN_PATH (…/plugins/designer).

#include <QtCore/QFile>
#include <QtCore/QTextStream>
#include <QtDesigner/QDesignerComponents>
#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QDesignerFormWindowCursorInterface>
#include <QtDesigner/QDesignerFormWindowInterface>
#include <QtDesigner/QDesignerFormWindowManagerInterface>
#include <QtDesigner/QDesignerIntegration>
#include <QtDesigner/QDesignerPropertySheetExtension>
#include <QtDesigner/QExtensionManager>
#include <QtDesigner/QDesignerWidgetFactoryInterface>
#include <QtDesigner/QDesignerWidgetBoxInterface>
#include <QtWidgets/QApplication>

#include "uDotrel.h"

namespace {

// An empty widget form, as File > New > Widget makes it.
const char kEmptyForm[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>SavedForm</class>
 <widget class="QWidget" name="SavedForm">
  <property name="geometry">
   <rect><x>0</x><y>0</y><width>300</width><height>120</height></rect>
  </property>
 </widget>
</ui>
)";

int fail(const QString &message)
{
    QTextStream(stderr) << "saveform: " << message << Qt::endl;
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2)
        return fail(QStringLiteral("usage: saveform OUTPUT.ui"));

    QDesignerFormEditorInterface *core = QDesignerComponents::createFormEditor(&app);
    QDesignerComponents::initializeResources();
    QDesignerComponents::initializePlugins(core);
    core->setWidgetBox(QDesignerComponents::createWidgetBox(core, nullptr));
    core->setPropertyEditor(QDesignerComponents::createPropertyEditor(core, nullptr));
    core->setIntegration(new QDesignerIntegration(core, &app));
    QDesignerComponents::createTaskMenu(core, &app);

    // The display as the widget box offers it, under the name it drops it with.
    QString className;
    const QDesignerWidgetBoxInterface *box = core->widgetBox();
    for (int category = 0; category < box->categoryCount(); ++category) {
        for (int i = 0; i < box->widgetCount(category); ++i) {
            const QString name = box->widget(category, i).name();
            if (name.contains(QLatin1String("Dotrel")))
                className = name;
        }
    }
    if (className.isEmpty())
        return fail(QStringLiteral("the Dotrel plugin is not in the widget box (QT_PLUGIN_PATH?)"));

    QDesignerFormWindowManagerInterface *manager = core->formWindowManager();
    QDesignerFormWindowInterface *form = manager->createFormWindow();
    if (!form->setContents(QString::fromLatin1(kEmptyForm)))
        return fail(QStringLiteral("Designer did not take the empty form"));
    manager->setActiveFormWindow(form);

    QWidget *display = core->widgetFactory()->createWidget(className, form->mainContainer());
    if (!display || !display->inherits("uDotrel::TDotrel"))
        return fail(QStringLiteral("the widget factory did not make a display"));
    display->setObjectName(QStringLiteral("display"));
    display->setGeometry(10, 10, 280, 100);
    form->manageWidget(display);
    form->clearSelection(false);
    form->selectWidget(display, true);

    const auto *sheet =
        qt_extension<QDesignerPropertySheetExtension *>(core->extensionManager(), display);
    if (!sheet)
        return fail(QStringLiteral("Designer has no property sheet for the display"));
    for (const char *name : {"foregroundColor", "backgroundColor", "panelColor"}) {
        const int index = sheet->indexOf(QLatin1String(name));
        if (index < 0 || !sheet->isVisible(index))
            return fail(QStringLiteral("the property editor does not offer %1").arg(QLatin1String(name)));
        if (sheet->property(index).metaType() != QMetaType::fromType<QColor>())
            return fail(QStringLiteral("the property editor types %1 as %2, not QColor")
                            .arg(QLatin1String(name),
                                 QLatin1String(sheet->property(index).metaType().name())));
    }
    for (const char *name : {"LCDForeColor", "LCDBackColor", "LCDPanelColor"}) {
        const int index = sheet->indexOf(QLatin1String(name));
        if (index >= 0 && sheet->isVisible(index))
            return fail(QStringLiteral("the property editor offers %1 as a number")
                            .arg(QLatin1String(name)));
    }

    // Edited as in the property editor: an integer, an enumeration (the chosen entry of its
    // drop-down list), a colour from the picker and the text.
    QDesignerFormWindowCursorInterface *cursor = form->cursor();
    cursor->setWidgetProperty(display, QStringLiteral("LCDColumns"), 20);
    cursor->setWidgetProperty(display, QStringLiteral("LCDRows"), 4);
    cursor->setWidgetProperty(display, QStringLiteral("LCDColor"), int(uDotrel::lcdcWhiteOnBlue));
    cursor->setWidgetProperty(display, QStringLiteral("CursorType"),
                              int(uDotrel::lcduInsert));
    cursor->setWidgetProperty(display, QStringLiteral("foregroundColor"), QColor(0x56, 0x34, 0x12));
    cursor->setWidgetProperty(display, QStringLiteral("text"),
                              QStringLiteral("Hello,\nDotrel \u00A5"));

    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(out.errorString());
    out.write(form->contents().toUtf8());
    return out.error() == QFileDevice::NoError ? 0 : fail(out.errorString());
}
