#include "dotreldesignerplugin.h"

#include "uDotrel.h"

#include <QtGui/QIcon>
#include <QtGui/QPixmap>

using namespace uDotrel;

TDotrelDesignerPlugin::TDotrelDesignerPlugin(QObject *parent)
    : QObject(parent)
{
}

QString TDotrelDesignerPlugin::name() const
{
    return QStringLiteral("uDotrel::TDotrel");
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
    TDotrel display;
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
    return new TDotrel(parent);
}

bool TDotrelDesignerPlugin::isInitialized() const
{
    return m_initialized;
}

void TDotrelDesignerPlugin::initialize(QDesignerFormEditorInterface *)
{
    m_initialized = true;
}

// Dropped at its natural size for the default 16 x 2 cells.
QString TDotrelDesignerPlugin::domXml() const
{
    const QSize natural = TDotrel().NaturalSize();
    return QStringLiteral(R"(<ui language="c++">
 <widget class="uDotrel::TDotrel" name="dotrel">
  <property name="geometry">
   <rect><x>0</x><y>0</y><width>%1</width><height>%2</height></rect>
  </property>
 </widget>
</ui>
)").arg(natural.width()).arg(natural.height());
}
