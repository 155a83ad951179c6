// SPDX-License-Identifier: MIT
// This file defines a class TDotrel of its own; the global name uDotrel.h gives would clash.
#define DOTREL_NO_GLOBAL_TDOTREL
#include "dotreldesignerplugin.h"

#include "uDotrel.h"

#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QDesignerPromotionInterface>
#include <QtDesigner/QDesignerWidgetDataBaseInterface>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>

// What Designer makes for the widget box's entry: Designer writes a widget's class as its
// QMetaObject names it, and a form must say TDotrel (see uDotrel.h), so the class says so too.
class TDotrel : public uDotrel::TDotrel
{
    Q_OBJECT

public:
    using uDotrel::TDotrel::TDotrel;
};

namespace {

const QString kClassName = QStringLiteral("TDotrel");
const QString kOldClassName = QStringLiteral("uDotrel::TDotrel");

// Designer writes the display's enumeration properties with the namespace as their scope
// (uDotrel::lcdcWhiteOnBlue), and pyuic6 looks such a scope up among the form's custom classes.
// So the namespace is a class in Designer's database, the display's base, which Designer writes
// into every form holding a display. uic passes it over; for pyuic6 it is "from uDotrel import
// uDotrel", which the Python package answers. Designer makes the entry as for a promoted class:
// it is not in the widget box, and nothing is ever made of it.
const QString kNamespace = QStringLiteral("uDotrel");

void registerNamespace(QDesignerFormEditorInterface *core)
{
    if (core->widgetDataBase()->indexOfClassName(kNamespace, false) != -1)
        return;
    QString error;
    if (!core->promotion()->addPromotedClass(QStringLiteral("QWidget"), kNamespace,
                                             QStringLiteral("uDotrel.h"), &error))
        qWarning("Dotrel: %s", qPrintable(error));
}

} // namespace

TDotrelDesignerPlugins::TDotrelDesignerPlugins(QObject *parent)
    : QObject(parent)
{
    m_widgets << new TDotrelDesignerPlugin(kClassName, this)
              << new TDotrelDesignerPlugin(kOldClassName, this);
}

QList<QDesignerCustomWidgetInterface *> TDotrelDesignerPlugins::customWidgets() const
{
    return m_widgets;
}

TDotrelDesignerPlugin::TDotrelDesignerPlugin(const QString &className, QObject *parent)
    : QObject(parent),
      m_className(className)
{
}

QString TDotrelDesignerPlugin::name() const
{
    return m_className;
}

QString TDotrelDesignerPlugin::group() const
{
    return QStringLiteral("Display Widgets");
}

QString TDotrelDesignerPlugin::toolTip() const
{
    return QStringLiteral("Character dot-matrix LCD");
}

QString TDotrelDesignerPlugin::whatsThis() const
{
    return QStringLiteral("A character dot-matrix LCD module: a grid of 5 x 7-dot cells, "
                          "a 256-glyph character generator and a cursor.");
}

QString TDotrelDesignerPlugin::includeFile() const
{
    return QStringLiteral("uDotrel.h");
}

// The icon is the widget itself: two cells showing an arrow and a block cursor.
QIcon TDotrelDesignerPlugin::icon() const
{
    uDotrel::TDotrel display;
    display.SetLCDColumns(2);
    display.SetLCDRows(1);
    display.SetCellSize(2);
    display.SetCellGap(1);
    display.APrint(0, QByteArray("\x7E\x00", 2));
    display.SetFontImage(0, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, true);
    return QIcon(QPixmap::fromImage(display.Bitmap()));
}

bool TDotrelDesignerPlugin::isContainer() const
{
    return false;
}

QWidget *TDotrelDesignerPlugin::createWidget(QWidget *parent)
{
    if (m_className == kClassName)
        return new TDotrel(parent);
    return new uDotrel::TDotrel(parent);
}

bool TDotrelDesignerPlugin::isInitialized() const
{
    return m_initialized;
}

void TDotrelDesignerPlugin::initialize(QDesignerFormEditorInterface *core)
{
    if (m_initialized)
        return;
    registerNamespace(core);
    m_initialized = true;
}

// Dropped at its natural size for the default 16 x 2 cells, a subclass of the namespace's entry
// (see registerNamespace). The old name has no XML, which keeps it out of the widget box.
QString TDotrelDesignerPlugin::domXml() const
{
    if (m_className != kClassName)
        return QString();
    const QSize natural = uDotrel::TDotrel().NaturalSize();
    return QStringLiteral(R"(<ui language="c++">
 <widget class="%1" name="dotrel">
  <property name="geometry">
   <rect><x>0</x><y>0</y><width>%2</width><height>%3</height></rect>
  </property>
 </widget>
 <customwidgets>
  <customwidget>
   <class>%1</class>
   <extends>%4</extends>
  </customwidget>
 </customwidgets>
</ui>
)").arg(kClassName).arg(natural.width()).arg(natural.height()).arg(kNamespace);
}

#include "dotreldesignerplugin.moc"
