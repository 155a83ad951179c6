// SPDX-License-Identifier: MIT
#include <QtTest>

#include <QtCore/QPluginLoader>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>
#include <QtUiTools/QUiLoader>

#include "uDotrel.h"
#include "ui_colourform.h"

using namespace uDotrel;

namespace {

// The install check points this at the installed plugin instead of the built one.
QString pluginPath()
{
    // The quoted name is an environment variable; the bare one is a macro of the same spelling
    // that must expand to a string literal. The macro's path is used only when the variable is
    // unset: a variable set to nothing yields an empty path.
    return qEnvironmentVariable("DOTREL_DESIGNER_PLUGIN", QStringLiteral(DOTREL_DESIGNER_PLUGIN));
}

// Pixels of a display with 'A' in cell (0, 0), 3-pixel dots and 1-pixel gaps.
struct Probe
{
    const char *what;
    QPoint at;
};
// A dot and its gap make a pitch of 4 pixels, and the frame is one pitch wide, so cell (0, 0)
// starts with a gap at (4, 4) and its first dot at (5, 5). The dot below that starts at y = 5 + 4
// = 9. 'A' lights the left column there but leaves the top left corner dark.
const Probe kLitDot{"lit dot", QPoint(5, 9)};
const Probe kUnlitDot{"unlit dot", QPoint(5, 5)};
const Probe kGapInCell{"gap inside a cell", QPoint(4, 4)};
const Probe kPanel{"panel around the cells", QPoint(0, 0)};

// Returns a null string on a match and the whole failure message otherwise, so that the test can
// check it in its own body. A QVERIFY in here would return from the helper only and let the test
// run on.
QString wrongPixel(const QImage &image, const Probe &probe, TColor colour)
{
    // The mask drops the alpha byte, so only red, green and blue are compared.
    const QRgb actual = image.pixel(probe.at) & 0xFFFFFF;
    const QRgb expected = TColorToRgb(colour) & 0xFFFFFF;
    if (actual == expected)
        return QString();
    return QStringLiteral("%1 at (%2, %3) is #%4, expected #%5")
        .arg(QLatin1String(probe.what)).arg(probe.at.x()).arg(probe.at.y())
        .arg(actual, 6, 16, QLatin1Char('0')).arg(expected, 6, 16, QLatin1Char('0'));
}

} // namespace

// Needed for Probe to be a column of test data. The macro has to be used outside any namespace and
// before the first addColumn<Probe>() or QFETCH of one.
Q_DECLARE_METATYPE(Probe)

class tst_DesignerPlugin : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once, first, and runs none of the tests if it fails, so they use m_plugin
    // without a null check. A slot ending in _data fills the table for its namesake.
    void initTestCase();
    void describesTheWidget();
    void createsWorkingDisplayAtNaturalSize();
    void propertiesAreEditable_data();
    void propertiesAreEditable();
    void coloursArePickedAsQColor_data();
    void coloursArePickedAsQColor();
    void demoFormLoadsThroughPlugin();
    void formColoursReachDots_data();
    void formColoursReachDots();
    void editedColourShowsAtOnce_data();
    void editedColourShowsAtOnce();

private:
    // Belongs to the loaded plugin, so the tests never delete it.
    QDesignerCustomWidgetInterface *m_plugin = nullptr;
};

void tst_DesignerPlugin::initTestCase()
{
    // Destroying a QPluginLoader does not unload the library; only unload() does. That is why
    // m_plugin can outlive this local.
    QPluginLoader loader(pluginPath());
    QObject *instance = loader.instance();
    QVERIFY2(instance, qPrintable(loader.errorString()));
    auto *collection = qobject_cast<QDesignerCustomWidgetCollectionInterface *>(instance);
    QVERIFY(collection);
    // The widget box's entry comes first; the second serves forms saved under uDotrel::TDotrel.
    QCOMPARE(collection->customWidgets().size(), 2);
    m_plugin = collection->customWidgets().first();
}

void tst_DesignerPlugin::describesTheWidget()
{
    QCOMPARE(m_plugin->name(), QStringLiteral("TDotrel"));
    QCOMPARE(m_plugin->group(), QStringLiteral("Display Widgets"));
    QCOMPARE(m_plugin->includeFile(), QStringLiteral("uDotrel.h"));
    QVERIFY(!m_plugin->toolTip().isEmpty());
    QVERIFY(!m_plugin->icon().isNull());
    QVERIFY(!m_plugin->isContainer());
}

void tst_DesignerPlugin::createsWorkingDisplayAtNaturalSize()
{
    QWidget form;
    auto *display = qobject_cast<TDotrel *>(m_plugin->createWidget(&form));
    QVERIFY(display);
    // The display has to take the parent it is given: the form then deletes it, and nothing here
    // does.
    QCOMPARE(display->parentWidget(), &form);
    // 16 columns lie 24 pixels apart and a cell is 21 wide, so the width is 15 * 24 + 21 + 2 * 4
    // of frame = 389. Two rows 32 apart and 29 high give 32 + 29 + 8 = 69.
    QVERIFY(m_plugin->domXml().contains(QStringLiteral("<width>389</width><height>69</height>")));

    display->APrint(0, "Hi");
    QCOMPARE(display->CharAt(1, 0), quint8('i'));
    QVERIFY(!display->Bitmap().isNull());
}

// Designer edits properties through QObject::setProperty; each must reach the widget.
void tst_DesignerPlugin::propertiesAreEditable_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QSize>("naturalSize");

    // A gap of 2 makes the pitch 5: cells are 5 * 3 + 6 * 2 = 27 wide and 30 apart, so 15 * 30 +
    // 27 + 2 * 5 = 487.
    QTest::newRow("CellGap") << QByteArray("CellGap") << QVariant(2) << QSize(487, 87);
    QTest::newRow("CellSize") << QByteArray("CellSize") << QVariant(1) << QSize(195, 35);
    QTest::newRow("LCDColumns") << QByteArray("LCDColumns") << QVariant(20) << QSize(485, 69);
    QTest::newRow("LCDRows") << QByteArray("LCDRows") << QVariant(4) << QSize(389, 133);
    // Padding counts in pitches, not pixels: 2 adds 8 to the width, and 1 below adds 4 to the
    // height.
    QTest::newRow("PaddingLeft") << QByteArray("PaddingLeft") << QVariant(2) << QSize(397, 69);
    QTest::newRow("PaddingBottom") << QByteArray("PaddingBottom") << QVariant(1) << QSize(389, 73);
    QTest::newRow("LCDColor as enum") << QByteArray("LCDColor")
                                      << QVariant::fromValue(lcdcWhiteOnBlue) << QSize(389, 69);
    QTest::newRow("CursorType as enum") << QByteArray("CursorType")
                                        << QVariant::fromValue(lcduInsert) << QSize(389, 69);
    QTest::newRow("ShowCursor") << QByteArray("ShowCursor") << QVariant(true) << QSize(389, 69);
    // One more dot row adds a pitch to both text rows: 69 + 2 * 4 = 77.
    QTest::newRow("DotRows") << QByteArray("DotRows") << QVariant(8) << QSize(389, 77);
}

void tst_DesignerPlugin::propertiesAreEditable()
{
    QFETCH(QByteArray, name);
    QFETCH(QVariant, value);
    QFETCH(QSize, naturalSize);

    // Made without a parent, so the test owns the widget and has to delete it.
    std::unique_ptr<QWidget> widget(m_plugin->createWidget(nullptr));
    const QMetaObject *meta = widget->metaObject();
    // An unknown name gives index -1 and then an invalid property, which the next check reports.
    const QMetaProperty property = meta->property(meta->indexOfProperty(name));
    QVERIFY(property.isValid());
    QVERIFY(property.isDesignable());
    QVERIFY(property.isWritable());
    if (value.metaType().flags() & QMetaType::IsEnumeration)
        QVERIFY2(property.isEnumType(), "enumerations are offered as drop-down lists");

    // setProperty() returns false for a name the class does not declare, although it stores the
    // value as a dynamic property. Reading the value back would not reveal that by itself.
    QVERIFY(widget->setProperty(name, value));
    // Comparing as int lets numbers, enumerations and booleans share one check; true reads as 1.
    QCOMPARE(widget->property(name).toInt(), value.toInt());
    QCOMPARE(qobject_cast<TDotrel *>(widget.get())->NaturalSize(), naturalSize);
}

// Designer offers a colour picker for a QColor property and a number for a TColor one, so only
// the QColor twins are designable; the TColor ones still load from existing forms.
void tst_DesignerPlugin::coloursArePickedAsQColor_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("twin");

    QTest::newRow("foregroundColor") << QByteArray("foregroundColor") << QByteArray("LCDForeColor");
    QTest::newRow("backgroundColor") << QByteArray("backgroundColor") << QByteArray("LCDBackColor");
    QTest::newRow("panelColor") << QByteArray("panelColor") << QByteArray("LCDPanelColor");
}

void tst_DesignerPlugin::coloursArePickedAsQColor()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, twin);

    std::unique_ptr<QWidget> widget(m_plugin->createWidget(nullptr));
    const QMetaObject *meta = widget->metaObject();
    const QMetaProperty colour = meta->property(meta->indexOfProperty(name));
    QVERIFY(colour.isValid());
    QCOMPARE(colour.metaType(), QMetaType::fromType<QColor>());
    QVERIFY(colour.isDesignable());
    QVERIFY(colour.isWritable());
    const QMetaProperty number = meta->property(meta->indexOfProperty(twin));
    QVERIFY(number.isValid());
    QVERIFY(!number.isDesignable());
    QVERIFY(number.isScriptable());

    QVERIFY(widget->setProperty(name, QColor(0x56, 0x34, 0x12)));
    // TColor keeps red in the lowest byte, so red 0x56, green 0x34 and blue 0x12 make 0x123456.
    // Three different bytes expose a swapped channel.
    QCOMPARE(widget->property(twin).value<TColor>(), TColor(0x123456));
}

void tst_DesignerPlugin::demoFormLoadsThroughPlugin()
{
#ifndef DOTREL_DEMO_FORM
    QSKIP("the demo form is not part of this build");
#else
    QUiLoader loader;
    // Without the default paths, only the plugin under test can supply the widget, not another
    // copy installed on the machine.
    loader.clearPluginPaths();
    loader.addPluginPath(QFileInfo(pluginPath()).absolutePath());
    QVERIFY(loader.availableWidgets().contains(QStringLiteral("uDotrel::TDotrel")));

    QFile form(QStringLiteral(DOTREL_DEMO_FORM));
    QVERIFY(form.open(QIODevice::ReadOnly));
    std::unique_ptr<QWidget> window(loader.load(&form));
    QVERIFY2(window, qPrintable(loader.errorString()));
    auto *display = window->findChild<QWidget *>(QStringLiteral("Dotrel"));
    QVERIFY(display);
    QCOMPARE(display->metaObject()->className(), "uDotrel::TDotrel");
    QCOMPARE(display->size(), QSize(389, 69));
#endif
}

// forms/colourform.ui: a 2 x 1 display with red dots on green in a blue panel, showing "A".
void tst_DesignerPlugin::formColoursReachDots_data()
{
    QTest::addColumn<bool>("compiled");

    QTest::newRow("compiled by uic") << true;
    QTest::newRow("loaded by QUiLoader through the plugin") << false;
}

void tst_DesignerPlugin::formColoursReachDots()
{
    QFETCH(bool, compiled);

    std::unique_ptr<QWidget> form;
    if (compiled) {
        form = std::make_unique<QWidget>();
        // Holds only pointers; the widgets are children of the form and survive the end of this
        // block.
        Ui::ColourForm ui;
        ui.setupUi(form.get());
    } else {
        QUiLoader loader;
        loader.clearPluginPaths();
        loader.addPluginPath(QFileInfo(pluginPath()).absolutePath());
        QFile file(QStringLiteral(DOTREL_COLOUR_FORM));
        QVERIFY(file.open(QIODevice::ReadOnly));
        form.reset(loader.load(&file));
        QVERIFY2(form, qPrintable(loader.errorString()));
    }
    auto *display = form->findChild<TDotrel *>(QStringLiteral("display"));
    QVERIFY(display);
    QCOMPARE(display->text(), QStringLiteral("A"));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    // The two images are checked separately: grab() renders the widget, while Bitmap() is the
    // display's own picture.
    const QImage painted = display->grab().toImage();
    const QImage &bitmap = display->Bitmap();
    // With red in the low byte, 0x0000FF is red and 0xFF0000 is blue. Gaps between dots take the
    // panel's colour, not that of unlit dots.
    for (const auto &[probe, colour] : {std::pair{kLitDot, TColor(0x0000FF)},
                                        std::pair{kUnlitDot, TColor(0x00FF00)},
                                        std::pair{kGapInCell, TColor(0xFF0000)},
                                        std::pair{kPanel, TColor(0xFF0000)}}) {
        QString wrong = wrongPixel(painted, probe, colour);
        QVERIFY2(wrong.isEmpty(), qPrintable("painted: " + wrong));
        wrong = wrongPixel(bitmap, probe, colour);
        QVERIFY2(wrong.isEmpty(), qPrintable("Bitmap: " + wrong));
    }
}

// Designer's property editor writes through QObject::setProperty on the widget the plugin made;
// its form shows the new colour straight away.
void tst_DesignerPlugin::editedColourShowsAtOnce_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<Probe>("probe");

    // Both values are the same colour, so every row can expect 0x123456 at its probe.
    const QVariant number = QVariant::fromValue(TColor(0x123456));
    const QVariant colour = QVariant(QColor(0x56, 0x34, 0x12));
    QTest::newRow("LCDForeColor") << QByteArray("LCDForeColor") << number << kLitDot;
    QTest::newRow("LCDBackColor") << QByteArray("LCDBackColor") << number << kUnlitDot;
    QTest::newRow("LCDPanelColor") << QByteArray("LCDPanelColor") << number << kGapInCell;
    QTest::newRow("foregroundColor") << QByteArray("foregroundColor") << colour << kLitDot;
    QTest::newRow("backgroundColor") << QByteArray("backgroundColor") << colour << kUnlitDot;
    QTest::newRow("panelColor") << QByteArray("panelColor") << colour << kGapInCell;
}

void tst_DesignerPlugin::editedColourShowsAtOnce()
{
    QFETCH(QByteArray, name);
    QFETCH(QVariant, value);
    QFETCH(Probe, probe);

    QWidget form;
    form.resize(400, 100);
    auto *display = qobject_cast<TDotrel *>(m_plugin->createWidget(&form));
    QVERIFY(display);
    // Without an 'A' in the first cell, kLitDot would fall on an unlit dot.
    display->LPrint(0, 0, "A");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // Created after the window is exposed and before the edit, so earlier paints are not counted.
    QSignalSpy paints(display, &TDotrel::OnPaint);
    const TColor edited = 0x123456;
    QVERIFY(display->setProperty(name, value));
    // Nothing here asks for a repaint, so the setter has to. The wait must come before grab(),
    // which paints the widget itself.
    QTRY_VERIFY(paints.count() > 0);
    QString wrong = wrongPixel(display->grab().toImage(), probe, edited);
    QVERIFY2(wrong.isEmpty(), qPrintable("painted: " + wrong));
    wrong = wrongPixel(display->Bitmap(), probe, edited);
    QVERIFY2(wrong.isEmpty(), qPrintable("Bitmap: " + wrong));
}

QTEST_MAIN(tst_DesignerPlugin)
#include "tst_designerplugin.moc"
