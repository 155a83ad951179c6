// SPDX-License-Identifier: MIT
// DotMatrixDisplay's picture as the window shows it: the item is made from QML through the Dotrel
// module, its window grabbed and compared with the reference rasteriser of dotreltestutil.h.
// CTest runs it at device pixel ratio 1 and, with QT_SCALE_FACTOR=2, at 2, offscreen (a composed
// picture), and through OpenGL under Xvfb (quads of a glyph texture).
#include "dotreltestutil.h"

#include "uDotrelGlyphs.h"
#include "uHD44780Rom.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QMutex>
#include <QtCore/QRegularExpression>
#include <QtGui/QPainter>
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
    // What each update since the last call renewed: textures of the composed picture, or rows
    // of cells; and how often a glyph sheet went up.
    struct Log
    {
        QList<int> renewed;
        int sheets = 0;
        bool cells = false; // drawn as quads of a glyph sheet rather than as a picture
    };
    Log take()
    {
        QMutexLocker lock(&s_mutex);
        Log log;
        static const QRegularExpression renewed(QStringLiteral("in (\\d+) textures|rewrote (\\d+) of"));
        for (const QString &line : std::as_const(s_lines)) {
            log.cells |= line.startsWith(QLatin1String("cells:"));
            if (line.contains(QLatin1String("glyph sheet"))) {
                ++log.sheets;
                continue;
            }
            const QRegularExpressionMatch match = renewed.match(line);
            log.renewed.append((match.captured(1) + match.captured(2)).toInt());
        }
        s_lines.clear();
        return log;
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
    void smallerThanNaturalShowsWhatFits();
    void changeRenewsOnlyItsRows();
    void blinkingCursor();
    void movedCursorLeavesNoTrace();
    void halfOpacityShowsWhatIsBehind();
    void defaultsKeepDotsOffTheEdge();
    void evenDotsAtFractionalRatio_data();
    void evenDotsAtFractionalRatio();
    void chipShownInQml();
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
    // Too large for the glyph sheet of a graphics API: shown as a composed picture there too.
    QTest::newRow("dots too large for one texture of glyphs")
        << QVariantMap{{"columns", 3}, {"rows", 1}, {"cellSize", 40}, {"cellGap", 3}, {"cursorVisible", true},
                       {"cursorX", 2}}
        << QList<QByteArray>{"Ag"};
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

// Cells cut at the item's edges, nothing drawn beyond them.
void tst_QuickGrab::smallerThanNaturalShowsWhatFits()
{
    auto scene = makeScene();
    QVERIFY(scene);
    scene->window.setColor(Qt::white);
    scene->display->setSize(QSizeF(50, 21));
    writeCodes(scene->display.get(), {"Edge"});
    const int scale = deviceScale(*scene);
    QImage shot = scene->window.grabWindow().convertToFormat(QImage::Format_RGB32);
    shot.setDevicePixelRatio(1);
    QImage expected(shot.size(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    QPainter(&expected).drawImage(0, 0, referenceFor({}, {"Edge"}, scale).image(QSize(50, 21) * scale));
    const QString difference = firstDifference(shot, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// A change renews what shows its rows only: their bands of the composed picture, or their quads
// of the glyph sheet. Nothing changed, nothing renewed; new colours take a new glyph sheet.
void tst_QuickGrab::changeRenewsOnlyItsRows()
{
    const QVariantMap properties{{"columns", 40}, {"rows", 8}};
    Uploads uploads;
    auto scene = makeScene(properties);
    QVERIFY(scene);
    QList<QByteArray> codes{"first"};
    writeCodes(scene->display.get(), codes);
    grab(*scene);
    const bool cells = uploads.take().cells;
    const int scale = deviceScale(*scene);

    const auto expectPicture = [&] {
        const QString difference = firstDifference(grab(*scene), referenceFor(properties, codes, scale).image());
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    };
    codes = {"first", "", "", "", "", QByteArray(20, '\0') + 'Z'};
    writeCodes(scene->display.get(), codes);
    expectPicture();
    Uploads::Log log = uploads.take();
    QCOMPARE(log.renewed, QList<int>{1});
    QCOMPARE(log.sheets, 0);

    // Text that runs on into the next row renews both.
    codes[0] = "first" + QByteArray(33, '\0') + "ab";
    codes[1] = "cd";
    QMetaObject::invokeMethod(scene->display.get(), "printAt", Q_ARG(int, 38), Q_ARG(QString, QStringLiteral("abcd")));
    expectPicture();
    QCOMPARE(uploads.take().renewed, QList<int>{2});

    codes = {"1", "2", "3", "4", "5", "6", "7", "8"};
    scene->display->setProperty("text", QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"));
    expectPicture();
    QCOMPARE(uploads.take().renewed, QList<int>{8});

    grab(*scene);
    QVERIFY2(uploads.take().renewed.isEmpty(), "nothing changed, nothing renewed");

    if (!cells)
        return;
    scene->display->setProperty("colorScheme", 3);
    const QString difference = firstDifference(
        grab(*scene), referenceFor({{"columns", 40}, {"rows", 8}, {"colorScheme", 3}}, codes, scale).image());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    log = uploads.take();
    QCOMPARE(log.sheets, 1);
    QCOMPARE(log.renewed, QList<int>{8});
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

// The cell the cursor leaves shows its character again, in another row too.
void tst_QuickGrab::movedCursorLeavesNoTrace()
{
    QVariantMap properties{{"cursorVisible", true}, {"cursorX", 3}, {"cursorY", 1}};
    auto scene = makeScene(properties);
    QVERIFY(scene);
    const QList<QByteArray> codes{"Hello", "world"};
    writeCodes(scene->display.get(), codes);
    const int scale = deviceScale(*scene);
    QCOMPARE(grab(*scene), referenceFor(properties, codes, scale).image());
    for (const QPoint cell : {QPoint(5, 0), QPoint(6, 0), QPoint(1, 1)}) {
        scene->display->setProperty("cursorX", cell.x());
        scene->display->setProperty("cursorY", cell.y());
        properties["cursorX"] = cell.x();
        properties["cursorY"] = cell.y();
        const QString difference = firstDifference(grab(*scene), referenceFor(properties, codes, scale).image());
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("cursor at (%1, %2): %3")
                                                      .arg(cell.x()).arg(cell.y()).arg(difference)));
    }
}

// A faded display blends with the window behind it, as any item does, also where a change
// added new pieces to the picture or where quads meet the panel.
void tst_QuickGrab::halfOpacityShowsWhatIsBehind()
{
    auto scene = makeScene({{"opacity", 0.5}});
    QVERIFY(scene);
    scene->window.setColor(Qt::white);
    const auto expectFaded = [&](const QVariantMap &properties) {
        const QImage shot = grab(*scene);
        const QImage reference = referenceFor(properties, {"Fade"}, deviceScale(*scene)).image();
        const auto near = [](int a, int b) { return qAbs(a - (b + 255) / 2) <= 2; };
        for (int y = 0; y < reference.height(); ++y) {
            for (int x = 0; x < reference.width(); ++x) {
                const QRgb actual = shot.pixel(x, y);
                const QRgb shown = reference.pixel(x, y);
                if (!near(qRed(actual), qRed(shown)) || !near(qGreen(actual), qGreen(shown))
                    || !near(qBlue(actual), qBlue(shown)))
                    return QStringLiteral("pixel (%1, %2) is %3, not halfway from %4 to white")
                        .arg(x).arg(y).arg(colourName(actual), colourName(shown));
            }
        }
        return QString();
    };
    writeCodes(scene->display.get(), {"Fade"});
    QString difference = expectFaded({});
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    scene->display->setProperty("columns", 12);
    difference = expectFaded({{"columns", 12}});
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// As the widget: no padding of its own, and one dot pitch and a gap of panel round the dots.
void tst_QuickGrab::defaultsKeepDotsOffTheEdge()
{
    auto scene = makeScene();
    QVERIFY(scene);
    TDotrel widget;
    QCOMPARE(QSize(qCeil(scene->display->implicitWidth()), qCeil(scene->display->implicitHeight())),
             widget.NaturalSize());
    const QMargins widgetPadding(widget.Padding()->Left(), widget.Padding()->Top(), widget.Padding()->Right(),
                                 widget.Padding()->Bottom());
    const QMargins padding(scene->display->property("leftPadding").toInt(), scene->display->property("topPadding").toInt(),
                           scene->display->property("rightPadding").toInt(),
                           scene->display->property("bottomPadding").toInt());
    QCOMPARE(padding, widgetPadding);

    const int scale = deviceScale(*scene);
    const QImage shot = grab(*scene);
    const int border = (4 + 1) * scale; // a pitch of 3 + 1, then a gap
    const QRgb panel = schemeColours(1).panel;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (x < border || y < border || x >= shot.width() - border || y >= shot.height() - border)
                QVERIFY2(shot.pixel(x, y) == panel, qPrintable(QStringLiteral("pixel (%1, %2) is %3, not the panel")
                                                                   .arg(x).arg(y).arg(colourName(shot.pixel(x, y)))));
}

void tst_QuickGrab::evenDotsAtFractionalRatio_data()
{
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<QPoint>("position");

    QTest::newRow("defaults") << QVariantMap() << QPoint();
    QTest::newRow("4 + 1") << QVariantMap{{"cellSize", 4}} << QPoint();
    QTest::newRow("2 + 1, padded") << QVariantMap{{"cellSize", 2}, {"padding", 2}} << QPoint();
    QTest::newRow("5 + 2, padded") << QVariantMap{{"cellSize", 5}, {"cellGap", 2}, {"padding", 1}} << QPoint();
    QTest::newRow("4 + 1, between device pixels") << QVariantMap{{"cellSize", 4}} << QPoint(3, 5);
}

// At a fractional device pixel ratio (CTest runs this with QT_SCALE_FACTOR=1.5) every dot and
// every gap is the same whole number of device pixels, in the display's colours only.
void tst_QuickGrab::evenDotsAtFractionalRatio()
{
    QFETCH(QVariantMap, properties);
    QFETCH(QPoint, position);

    auto scene = makeScene(properties);
    QVERIFY(scene);
    const qreal ratio = scene->window.effectiveDevicePixelRatio();
    if (qFuzzyCompare(ratio, qreal(qRound(ratio))))
        QSKIP("needs a fractional device pixel ratio, such as QT_SCALE_FACTOR=1.5");
    const Reference::Colours colours = schemeColours(1);
    scene->window.setColor(QColor(colours.panel));
    scene->display->setPosition(position);
    scene->window.resize(qCeil(scene->display->width()) + 2 * position.x(),
                         qCeil(scene->display->height()) + 2 * position.y());
    writeCodes(scene->display.get(), {"Hello, Dotrel!", "\x5C" "100 \xB1\xB2\xB3 \x7E\x7F"});
    QTRY_VERIFY(scene->window.size() == QSize(qCeil(scene->display->width()) + 2 * position.x(),
                                               qCeil(scene->display->height()) + 2 * position.y()));
    const QImage shot = scene->window.grabWindow();
    const QString uneven = unevenDots(shot, {colours.fore, colours.back}, colours.panel);
    QVERIFY2(uneven.isEmpty(), qPrintable(uneven));
}

// An HD44780 declared in QML draws through the display what it was sent: its ROM's glyphs in
// the cells and its cursor, which lights the bottom dot row under the character.
void tst_QuickGrab::chipShownInQml()
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral(DOTREL_QML_DIR));
    QQmlComponent component(&engine);
    component.setData("import Dotrel\nDotMatrixDisplay { controller: Hd44780 {} }", QUrl());
    std::unique_ptr<QQuickItem> display(qobject_cast<QQuickItem *>(component.create()));
    QVERIFY2(display, qPrintable(component.errorString()));
    QObject *chip = display->property("controller").value<QObject *>();
    QVERIFY(chip);
    QQuickWindow window;
    display->setParentItem(window.contentItem());
    window.resize(qCeil(display->width()), qCeil(display->height()));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const auto instruction = [chip](int value) {
        QMetaObject::invokeMethod(chip, "writeInstruction", Q_ARG(int, value));
    };
    const auto print = [chip](const QString &text) {
        QMetaObject::invokeMethod(chip, "print", Q_ARG(QString, text));
    };
    for (const int value : {0x38, 0x0E, 0x06, 0x01}) // two lines; display and steady cursor on
        instruction(value);
    print(QStringLiteral("Hello \u00A5"));
    instruction(0xC0);
    print(QStringLiteral("ab"));

    const int scale = qRound(window.effectiveDevicePixelRatio());
    QList<QByteArray> codes{QByteArray("Hello \x5C") + QByteArray(9, ' '), QByteArray("ab") + QByteArray(14, ' ')};
    Reference ref = referenceFor({}, codes, scale);
    const std::array<TTallGlyphImage, 256> &rom = HD44780RomImages(romA00);
    ref.glyphs.clear();
    for (const QByteArray &row : std::as_const(codes))
        for (const char code : row)
            ref.glyphs.insert(quint8(code), rom[quint8(code)]);
    ref.cursorCell = QPoint(2, 1);
    TTallGlyphImage underline{};
    underline.fill(0x40);
    ref.cursor = underline;

    const QRect area(0, 0, qCeil(display->width()) * scale, qCeil(display->height()) * scale);
    QImage shot = window.grabWindow().convertToFormat(QImage::Format_RGB32).copy(area);
    shot.setDevicePixelRatio(1);
    const QString difference = firstDifference(shot, ref.image());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

QTEST_MAIN(tst_QuickGrab)
#include "tst_quick_grab.moc"
