#include <QtTest>

#include <QtCore/QPluginLoader>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>
#include <QtUiTools/QUiLoader>

#include "uDotrel.h"

using namespace uDotrel;

class tst_DesignerPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void describesTheWidget();
    void createsWorkingDisplayAtNaturalSize();
    void propertiesAreEditable_data();
    void propertiesAreEditable();
    void demoFormLoadsThroughPlugin();

private:
    QDesignerCustomWidgetInterface *m_plugin = nullptr;
};

void tst_DesignerPlugin::initTestCase()
{
    // The install check points this at the installed plugin instead of the built one.
    const QString path = qEnvironmentVariable("DOTREL_DESIGNER_PLUGIN", QStringLiteral(DOTREL_DESIGNER_PLUGIN));
    QPluginLoader loader(path);
    QObject *instance = loader.instance();
    QVERIFY2(instance, qPrintable(loader.errorString()));
    m_plugin = qobject_cast<QDesignerCustomWidgetInterface *>(instance);
    QVERIFY(m_plugin);
}

void tst_DesignerPlugin::describesTheWidget()
{
    QCOMPARE(m_plugin->name(), QStringLiteral("uDotrel::TDotrel"));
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
    QCOMPARE(display->parentWidget(), &form);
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

    QTest::newRow("CellGap") << QByteArray("CellGap") << QVariant(2) << QSize(487, 87);
    QTest::newRow("CellSize") << QByteArray("CellSize") << QVariant(1) << QSize(195, 35);
    QTest::newRow("LCDColumns") << QByteArray("LCDColumns") << QVariant(20) << QSize(485, 69);
    QTest::newRow("LCDRows") << QByteArray("LCDRows") << QVariant(4) << QSize(389, 133);
    QTest::newRow("PaddingLeft") << QByteArray("PaddingLeft") << QVariant(2) << QSize(397, 69);
    QTest::newRow("PaddingBottom") << QByteArray("PaddingBottom") << QVariant(1) << QSize(389, 73);
    QTest::newRow("LCDColor as enum") << QByteArray("LCDColor")
                                      << QVariant::fromValue(lcdcWhiteOnBlue) << QSize(389, 69);
    QTest::newRow("CursorType as enum") << QByteArray("CursorType")
                                        << QVariant::fromValue(lcduInsert) << QSize(389, 69);
    QTest::newRow("LCDForeColor") << QByteArray("LCDForeColor") << QVariant(0x123456u)
                                  << QSize(389, 69);
    QTest::newRow("ShowCursor") << QByteArray("ShowCursor") << QVariant(true) << QSize(389, 69);
    QTest::newRow("DotRows") << QByteArray("DotRows") << QVariant(8) << QSize(389, 77);
}

void tst_DesignerPlugin::propertiesAreEditable()
{
    QFETCH(QByteArray, name);
    QFETCH(QVariant, value);
    QFETCH(QSize, naturalSize);

    std::unique_ptr<QWidget> widget(m_plugin->createWidget(nullptr));
    const QMetaObject *meta = widget->metaObject();
    const QMetaProperty property = meta->property(meta->indexOfProperty(name));
    QVERIFY(property.isValid());
    QVERIFY(property.isDesignable());
    QVERIFY(property.isWritable());
    if (value.metaType().flags() & QMetaType::IsEnumeration)
        QVERIFY2(property.isEnumType(), "enumerations are offered as drop-down lists");

    QVERIFY(widget->setProperty(name, value));
    QCOMPARE(widget->property(name).toInt(), value.toInt());
    QCOMPARE(qobject_cast<TDotrel *>(widget.get())->NaturalSize(), naturalSize);
}

void tst_DesignerPlugin::demoFormLoadsThroughPlugin()
{
#ifndef DOTREL_DEMO_FORM
    QSKIP("the demo form is not part of this build");
#else
    QUiLoader loader;
    loader.clearPluginPaths();
    loader.addPluginPath(QFileInfo(QStringLiteral(DOTREL_DESIGNER_PLUGIN)).absolutePath());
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

QTEST_MAIN(tst_DesignerPlugin)
#include "tst_designerplugin.moc"
