// DotMatrixDisplay's picture as the window shows it: the item is made from QML through the Dotrel
// module, its window grabbed and compared with the reference rasteriser of dotreltestutil.h.
// CTest runs it at device pixel ratio 1 and, with QT_SCALE_FACTOR=2, at 2.
#include "dotreltestutil.h"

#include "uDotrelGlyphs.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QMutex>
#include <QtCore/QRegularExpression>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

using namespace uDotrel;
using namespace dotreltest;

namespace {

// A display in a window of its own size, made by the QML engine as an application makes it.
struct Scene
{
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> display;
};

std::unique_ptr<Scene> makeScene(const QVariantMap &properties = {})
{
    auto scene = std::make_unique<Scene>();
    scene->engine.addImportPath(QStringLiteral(DOTREL_QML_DIR));
    QQmlComponent component(&scene->engine);
    component.setData("import Dotrel\nDotMatrixDisplay { cursorBlinking: false }", QUrl());
    QObject *object = component.createWithInitialProperties(properties);
    if (!object) {
        qWarning() << component.errorString();
        return nullptr;
    }
    scene->display.reset(qobject_cast<QQuickItem *>(object));
    scene->display->setParentItem(scene->window.contentItem());
    scene->window.resize(qCeil(scene->display->width()), qCeil(scene->display->height()));
    scene->window.show();
    if (!QTest::qWaitForWindowExposed(&scene->window))
        return nullptr;
    return scene;
}

int deviceScale(const Scene &scene)
{
    return qRound(scene.window.effectiveDevicePixelRatio());
}

// The display's part of the window, in device pixels.
QImage grab(Scene &scene)
{
    const int scale = deviceScale(scene);
    const QRect display(0, 0, qCeil(scene.display->width()) * scale, qCeil(scene.display->height()) * scale);
    QImage shot = scene.window.grabWindow().convertToFormat(QImage::Format_RGB32).copy(display);
    shot.setDevicePixelRatio(1);
    return shot;
}

// The codes of \a rows, one QByteArray per row, written cell by cell: the mapping from text is
// tested on its own.
void writeCodes(QQuickItem *display, const QList<QByteArray> &rows)
{
    for (int y = 0; y < rows.size(); ++y)
        for (int x = 0; x < rows.at(y).size(); ++x)
            QMetaObject::invokeMethod(display, "setCharAt", Q_ARG(int, x), Q_ARG(int, y),
                                      Q_ARG(int, quint8(rows.at(y).at(x))));
}

QHash<quint8, Dots> glyphsOf(const QList<TGlyphEntry> &set)
{
    QHash<quint8, Dots> glyphs;
    for (const TGlyphEntry &entry : set)
        glyphs.insert(entry.code, GlyphImageFromHex(entry.hex));
    return glyphs;
}

// The widget's colours for \a scheme: the item has to show the same.
Reference::Colours schemeColours(int scheme)
{
    TDotrel widget;
    widget.SetLCDColor(TLCDColor(scheme));
    return {rgbOf(widget.LCDForeColor()), rgbOf(widget.LCDBackColor()), rgbOf(widget.LCDPanelColor())};
}

// What a display with these properties shows at \a scale device pixels per pixel.
Reference referenceFor(const QVariantMap &properties, const QList<QByteArray> &codes, int scale)
{
    Reference ref;
    const int columns = properties.value(QStringLiteral("columns"), 16).toInt();
    const int rows = properties.value(QStringLiteral("rows"), 2).toInt();
    for (int y = 0; y < rows; ++y) {
        QByteArray row = y < codes.size() ? codes.at(y) : QByteArray();
        row.resize(columns, '\0');
        ref.codes.append(row);
    }
    ref.cellSize = properties.value(QStringLiteral("cellSize"), 3).toInt() * scale;
    ref.cellGap = properties.value(QStringLiteral("cellGap"), 1).toInt() * scale;
    ref.dotRows = properties.value(QStringLiteral("dotRows"), 7).toInt();
    const int padding = properties.value(QStringLiteral("padding"), 0).toInt();
    ref.padding = QMargins(properties.value(QStringLiteral("leftPadding"), padding).toInt(),
                           properties.value(QStringLiteral("topPadding"), padding).toInt(),
                           properties.value(QStringLiteral("rightPadding"), padding).toInt(),
                           properties.value(QStringLiteral("bottomPadding"), padding).toInt());
    const bool sharp = properties.value(QStringLiteral("characterSet")).toInt() == 1;
    ref.glyphs = glyphsOf(sharp ? SharpPCE500CharacterSet() : BuiltInCharacterSet());
    const Reference::Colours scheme = schemeColours(properties.value(QStringLiteral("colorScheme"), 1).toInt());
    ref.fore = properties.value(QStringLiteral("foregroundColor"), QColor(scheme.fore)).value<QColor>().rgb();
    ref.back = properties.value(QStringLiteral("backgroundColor"), QColor(scheme.back)).value<QColor>().rgb();
    ref.panel = properties.value(QStringLiteral("panelColor"), QColor(scheme.panel)).value<QColor>().rgb();
    if (properties.value(QStringLiteral("cursorVisible")).toBool()) {
        ref.cursorCell = QPoint(properties.value(QStringLiteral("cursorX")).toInt(),
                                properties.value(QStringLiteral("cursorY")).toInt());
        ref.cursor = BuiltInCursorImages()[properties.value(QStringLiteral("cursorShape"), 2).toInt()];
    }
    return ref;
}

// Messages of the display's upload log, caught while a Uploads object lives.
class Uploads
{
public:
    Uploads()
    {
        s_lines.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("dotrel.quick.debug=true"));
        s_previous = qInstallMessageHandler(&Uploads::handler);
    }
    ~Uploads()
    {
        qInstallMessageHandler(s_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    // Textures uploaded by each update since the last call.
    QList<int> texturesPerUpdate()
    {
        QMutexLocker lock(&s_mutex);
        QList<int> counts;
        static const QRegularExpression textures(QStringLiteral("in (\\d+) textures"));
        for (const QString &line : std::as_const(s_lines))
            counts.append(textures.match(line).captured(1).toInt());
        s_lines.clear();
        return counts;
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (qstrcmp(context.category, "dotrel.quick") == 0) {
            QMutexLocker lock(&s_mutex);
            s_lines.append(message);
            return;
        }
        s_previous(type, context, message);
    }

    static inline QMutex s_mutex;
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

class tst_QuickGrab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void picture_data();
    void picture();
    void largerThanNaturalShowsPanel();
    void userGlyphAtEightDotRows();
    void changeUploadsOnlyItsBand();
    void blinkingCursor();
};

void tst_QuickGrab::picture_data()
{
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<QList<QByteArray>>("codes");

    const QList<QByteArray> hello{"Hello, Dotrel!", "\x5C" "100 \xB1\xB2\xB3 \x7E\x7F"};
    const QVariantMap none;
    QTest::newRow("16 x 2, standard scheme") << none << hello;
    QTest::newRow("eight dot rows") << QVariantMap{{"dotRows", 8}} << hello;
    QTest::newRow("white on blue") << QVariantMap{{"colorScheme", 2}} << hello;
    QTest::newRow("white on black") << QVariantMap{{"colorScheme", 3}} << hello;
    QTest::newRow("black on orange") << QVariantMap{{"colorScheme", 4}} << hello;
    QTest::newRow("black on white") << QVariantMap{{"colorScheme", 5}} << hello;
    QTest::newRow("colours of its own")
        << QVariantMap{{"foregroundColor", QColor(Qt::yellow)}, {"backgroundColor", QColor(0x10, 0x20, 0x30)},
                       {"panelColor", QColor(Qt::darkMagenta)}}
        << hello;
    QTest::newRow("no gap, padding on two sides")
        << QVariantMap{{"cellSize", 2}, {"cellGap", 0}, {"leftPadding", 3}, {"bottomPadding", 2}} << hello;
    QTest::newRow("large dots, 40 x 4")
        << QVariantMap{{"columns", 40}, {"rows", 4}, {"cellSize", 5}, {"cellGap", 2}, {"padding", 1}}
        << QList<QByteArray>{"The quick brown fox jumps over the lazy", "", "", "dog. 0123456789"};
    QTest::newRow("cursor, full mark")
        << QVariantMap{{"cursorVisible", true}, {"cursorX", 3}, {"cursorY", 1}} << hello;
    QTest::newRow("cursor, underline over a character")
        << QVariantMap{{"cursorVisible", true}, {"cursorShape", 0}, {"cursorX", 1}} << hello;
    QTest::newRow("SHARP PC-E500 set")
        << QVariantMap{{"characterSet", 1}} << QList<QByteArray>{"ABDGMSVWY ~\x7F", "abfgq{|}"};
}

void tst_QuickGrab::picture()
{
    QFETCH(QVariantMap, properties);
    QFETCH(QList<QByteArray>, codes);

    auto scene = makeScene(properties);
    QVERIFY(scene);
    writeCodes(scene->display.get(), codes);
    const int scale = deviceScale(*scene);
    const QImage expected = referenceFor(properties, codes, scale).image();
    const QString difference = firstDifference(grab(*scene), expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Cells keep their places; the panel colour fills the rest.
void tst_QuickGrab::largerThanNaturalShowsPanel()
{
    auto scene = makeScene({{"width", 500}, {"height", 90}});
    QVERIFY(scene);
    writeCodes(scene->display.get(), {"Wide"});
    const int scale = deviceScale(*scene);
    const QImage expected = referenceFor({}, {"Wide"}, scale).image(QSize(500, 90) * scale);
    const QString difference = firstDifference(grab(*scene), expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// setGlyph takes rows as a character RAM does; the eighth shows at eight dot rows only.
void tst_QuickGrab::userGlyphAtEightDotRows()
{
    const QVariantMap properties{{"dotRows", 8}};
    auto scene = makeScene(properties);
    QVERIFY(scene);
    const QList<int> rows{0x04, 0x0E, 0x1F, 0x00, 0x11, 0x0A, 0x04, 0x1F};
    QMetaObject::invokeMethod(scene->display.get(), "setGlyph", Q_ARG(int, 1), Q_ARG(QList<int>, rows));
    writeCodes(scene->display.get(), {"\x01" "A\x01"});

    const int scale = deviceScale(*scene);
    Reference ref = referenceFor(properties, {"\x01" "A\x01"}, scale);
    ref.glyphs.insert(1, pattern("94A6C7A694")); // the rows above as columns, bit 7 the last row
    QString difference = firstDifference(grab(*scene), ref.image());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    scene->display->setProperty("dotRows", 7);
    ref = referenceFor({}, {"\x01" "A\x01"}, scale);
    ref.glyphs.insert(1, pattern("1426472614"));
    difference = firstDifference(grab(*scene), ref.image());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// A change of a few rows uploads just their bands, drawn over the whole picture; a change of
// most rows uploads the whole picture again, and the bands over it go.
void tst_QuickGrab::changeUploadsOnlyItsBand()
{
    const QVariantMap properties{{"columns", 40}, {"rows", 8}};
    Uploads uploads;
    auto scene = makeScene(properties);
    QVERIFY(scene);
    QList<QByteArray> codes{"first"};
    writeCodes(scene->display.get(), codes);
    grab(*scene);
    uploads.texturesPerUpdate();
    const int scale = deviceScale(*scene);
    const int wholeTextures = 40 * 6 * 4 * scale > 2048 ? 2 : 1; // pieces of at most 2048 pixels

    const auto expectPicture = [&] {
        const QString difference = firstDifference(grab(*scene), referenceFor(properties, codes, scale).image());
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    };
    codes = {"first", "", "", "", "", QByteArray(20, '\0') + 'Z'};
    writeCodes(scene->display.get(), codes);
    expectPicture();
    QCOMPARE(uploads.texturesPerUpdate(), QList<int>{1});

    codes = {"1", "2", "3", "4", "5", "6", "7", "8"};
    scene->display->setProperty("text", QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"));
    expectPicture();
    QCOMPARE(uploads.texturesPerUpdate(), QList<int>{wholeTextures});

    grab(*scene);
    QVERIFY2(uploads.texturesPerUpdate().isEmpty(), "nothing changed, nothing uploaded");
}

// A blinking cursor comes and goes by itself.
void tst_QuickGrab::blinkingCursor()
{
    const QVariantMap properties{{"cursorVisible", true}, {"cursorX", 2}};
    auto scene = makeScene(properties);
    QVERIFY(scene);
    const int scale = deviceScale(*scene);
    const QImage shown = referenceFor(properties, {}, scale).image();
    const QImage hidden = referenceFor({}, {}, scale).image();
    QCOMPARE(grab(*scene), shown);
    scene->display->setProperty("cursorBlinking", true);
    QTRY_COMPARE(grab(*scene), hidden);
    QTRY_COMPARE(grab(*scene), shown);
}

QTEST_MAIN(tst_QuickGrab)
#include "tst_quick_grab.moc"
