// SPDX-License-Identifier: MIT
// One content, three front-ends: the widget's Bitmap(), the Qt Quick item as its window shows it
// (device pixel ratio 1) and the picture dotrel-render writes must be the same pixels. They share
// one model and one renderer, so any difference is a front-end setting something up its own way.
#include "dotmatrixmodel.h"
#include "uDotrel.h"
#include "uDotrelCharMap.h"
#include "uDotrelNames.h"
#include "uHD44780.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

using namespace uDotrel;

namespace {

// All three front-ends are set to this grid. screenCodes() must give as many rows as kRows, and
// the cursor positions in the table have to lie within it.
constexpr int kColumns = 20;
constexpr int kRows = 4;
// The QML sources of the two chip tests write this size and the gap below as plain 3 and 1, so a
// change here has to be made there too.
constexpr int kCellSize = 3;
constexpr int kCellGap = 1;
// Left, top, right, bottom. All four differ, so a front-end that swaps two sides moves the picture
// and is caught.
const QMargins kPadding(2, 1, 0, 3);

// Codes, not text: each front-end maps text on its own, and that is tested elsewhere. Katakana
// and symbols above 0x7F, and blanks written as spaces so no front-end's idea of an empty cell
// matters.
QList<QByteArray> screenCodes()
{
    // The literal is split after \x5C because a hex escape takes every hex digit that follows:
    // unsplit, the digits 100 would become part of it.
    QList<QByteArray> rows{"Hello, Dotrel!", "\x5C" "100 \xB1\xB2\xB3 \x7E\x7F", "\xA2\xB6\xC5\xDF \xC0\xD4\xDD\xA5",
                           "0123456789 {|}_"};
    // leftJustified() pads but does not cut. A row longer than kColumns would stay longer and push
    // the later rows out of place in rawText(), which runs the rows together.
    for (QByteArray &row : rows)
        row = row.leftJustified(kColumns, ' ');
    return rows;
}

// One description for all three front-ends. Scheme and shape are plain ints because QML properties
// and the test's columns take them so; the widget casts them and dotrel-render gets their names.
// The cursor is column and row, counted from 0.
struct Look
{
    int dotRows = 7;
    int scheme = lcdcStandard;
    int cursorShape = lcduFullMark;
    QPoint cursor;
};

QImage widgetPicture(const Look &look, const QList<QByteArray> &codes)
{
    TDotrel widget;
    widget.SetLCDColumns(kColumns);
    widget.SetLCDRows(kRows);
    widget.SetCellSize(kCellSize);
    widget.SetCellGap(kCellGap);
    widget.SetDotRows(quint8(look.dotRows));
    widget.Padding()->SetLeft(kPadding.left());
    widget.Padding()->SetTop(kPadding.top());
    widget.Padding()->SetRight(kPadding.right());
    widget.Padding()->SetBottom(kPadding.bottom());
    widget.SetLCDColor(TLCDColor(look.scheme));
    // A blinking cursor would make the picture depend on the moment it is taken. The QML source
    // turns blinking off as well.
    widget.SetCursorBlink(false);
    widget.SetCursorType(TLCDCursorType(look.cursorShape));
    widget.CursorPos()->SetX(quint8(look.cursor.x()));
    widget.CursorPos()->SetY(quint8(look.cursor.y()));
    widget.SetShowCursor(true);
    for (int y = 0; y < codes.size(); ++y)
        widget.LPrint(0, quint8(y), codes.at(y));
    // Each front-end's picture is brought to the same format, so that the comparison sees colours
    // and not differences in how they are stored.
    return widget.Bitmap().convertToFormat(QImage::Format_RGB32);
}

// The window's picture of \a display, at its own size in pixels.
QImage windowPicture(QQuickWindow &window, QQuickItem *display)
{
    // An item is drawn only within a window's item tree. This sets the visual parent and not the
    // owner, so the caller still has to delete the item.
    display->setParentItem(window.contentItem());
    // The item's size is fractional by type; rounding up keeps a last partial pixel inside the
    // window.
    window.resize(qCeil(display->width()), qCeil(display->height()));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return {};
    // At any other ratio one unit of the item covers more or less than one pixel, and no pixel
    // could be compared with the widget's. The null image makes the caller's check fail.
    if (window.effectiveDevicePixelRatio() != 1.0) {
        qWarning("the window's device pixel ratio is %g, not 1", window.effectiveDevicePixelRatio());
        return {};
    }
    return window.grabWindow().convertToFormat(QImage::Format_RGB32).copy(0, 0, window.width(), window.height());
}

// Engine, component, item and window are declared in that order so that they go in reverse: the
// window first, and the engine only after the item that needs it.
QImage quickPicture(const Look &look, const QList<QByteArray> &codes)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral(DOTREL_QML_DIR));
    QQmlComponent component(&engine);
    component.setData("import Dotrel\nDotMatrixDisplay { cursorBlinking: false; cursorVisible: true }", QUrl());
    // These are set while the item is being created, before its creation completes. Each name must
    // be spelled as the QML property is, since the compiler cannot check it.
    const QVariantMap properties{{"columns", kColumns},
                                 {"rows", kRows},
                                 {"cellSize", kCellSize},
                                 {"cellGap", kCellGap},
                                 {"dotRows", look.dotRows},
                                 {"leftPadding", kPadding.left()},
                                 {"topPadding", kPadding.top()},
                                 {"rightPadding", kPadding.right()},
                                 {"bottomPadding", kPadding.bottom()},
                                 {"colorScheme", look.scheme},
                                 {"cursorShape", look.cursorShape},
                                 {"cursorX", look.cursor.x()},
                                 {"cursorY", look.cursor.y()}};
    std::unique_ptr<QQuickItem> display(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties)));
    // Null both when creation failed and when the object made is not an item.
    if (!display) {
        qWarning() << component.errorString();
        return {};
    }
    // The item's C++ type is not used here, so the call goes by name. The cast to quint8 matters
    // where char is signed: 0xB1 would otherwise arrive as -79 instead of 177.
    for (int y = 0; y < codes.size(); ++y)
        for (int x = 0; x < codes.at(y).size(); ++x)
            QMetaObject::invokeMethod(display.get(), "setCharAt", Q_ARG(int, x), Q_ARG(int, y),
                                      Q_ARG(int, quint8(codes.at(y).at(x))));
    QQuickWindow window;
    return windowPicture(window, display.get());
}

// dotrel-render's picture, written to \a dir.
QImage renderPicture(const QStringList &options, const QString &dir)
{
    const QString path = dir + QStringLiteral("/dotrel-render.png");
    // The file has the same name on every call. Without this, a picture left by an earlier row
    // could be taken for this one's.
    QFile::remove(path);
    QProcess process;
    process.start(QStringLiteral(DOTREL_RENDER), options + QStringList{QStringLiteral("-o"), path});
    // waitForFinished() is also false when the program could not be started, so a wrong path ends
    // here too and not just a run past 30 seconds.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << "dotrel-render failed:" << process.readAllStandardError();
        return {};
    }
    // If nothing readable was written, the image is null and stays null through the conversion,
    // which the caller checks.
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// Every code becomes \x and two hex digits, a space \x20, so no code needs quoting. There is no
// separator between rows: 4 rows of 20 give 80 escapes, and each row must be padded to its full
// width for the next to start in the right place.
QString rawText(const QList<QByteArray> &codes)
{
    QString text;
    for (const QByteArray &row : codes)
        for (const char code : row)
            text += QStringLiteral("\\x%1").arg(quint8(code), 2, 16, QLatin1Char('0'));
    return text;
}

// The same settings as widgetPicture() makes, put as command-line options. A new field in Look has
// to be added here and in both other pictures, or one front-end keeps its default and the
// comparison fails.
QStringList renderOptions(const Look &look, const QList<QByteArray> &codes)
{
    return {QStringLiteral("--size"), QStringLiteral("%1x%2").arg(kColumns).arg(kRows),
            QStringLiteral("--cell-size"), QString::number(kCellSize),
            QStringLiteral("--cell-gap"), QString::number(kCellGap),
            QStringLiteral("--dot-rows"), QString::number(look.dotRows),
            QStringLiteral("--padding"), QStringLiteral("%1,%2,%3,%4").arg(kPadding.left()).arg(kPadding.top())
                                             .arg(kPadding.right()).arg(kPadding.bottom()),
            QStringLiteral("--scheme"), NameOf(TNameKind::ColorScheme, look.scheme),
            QStringLiteral("--cursor"), QStringLiteral("%1,%2").arg(look.cursor.x()).arg(look.cursor.y()),
            QStringLiteral("--cursor-shape"), NameOf(TNameKind::CursorShape, look.cursorShape),
            QStringLiteral("--raw"), rawText(codes)};
}

QString colourName(QRgb c)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

} // namespace

// The widget's picture is the reference in each test, and difference() compares the others with
// it. samePixels() sets the front-ends up by their own properties, while the other two let an
// HD44780 fill the display on both sides.
class tst_QuickFrontendsAgree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void samePixels_data();
    void samePixels();
    void chipInQmlAsOnWidget();
    void secondCursorAsOnWidget();

private:
    // Empty when \a a and \a b are the same pixels; otherwise where they first differ, with both
    // pictures kept in the temporary directory.
    QString difference(const QImage &a, const QString &aName, const QImage &b, const QString &bName);

    // Holds dotrel-render's output and, after a failure, the pictures that differ. It is removed
    // at the end unless difference() has kept it.
    QTemporaryDir m_dir;
};

void tst_QuickFrontendsAgree::initTestCase()
{
    // QtTest runs this slot first and skips the tests if it fails, so they can count on the
    // directory.
    QVERIFY(m_dir.isValid());
}

QString tst_QuickFrontendsAgree::difference(const QImage &a, const QString &aName, const QImage &b, const QString &bName)
{
    QString found;
    // The sizes come first because pixel() must not be asked for a point outside an image, and the
    // loops below run over the size of a only.
    if (a.size() != b.size()) {
        found = QStringLiteral("%1 is %2x%3, %4 %5x%6")
                    .arg(aName).arg(a.width()).arg(a.height()).arg(bName).arg(b.width()).arg(b.height());
    } else {
        // Goes row by row from the top. The test of found in both conditions ends the search at
        // the first difference.
        for (int y = 0; y < a.height() && found.isEmpty(); ++y)
            for (int x = 0; x < a.width() && found.isEmpty(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    found = QStringLiteral("pixel (%1, %2): %3 shows %4, %5 %6")
                                .arg(x).arg(y).arg(aName, colourName(a.pixel(x, y)), bName, colourName(b.pixel(x, y)));
    }
    if (found.isEmpty())
        return found;
    // The row's name keeps the pictures of several failing rows apart.
    QString tag = QString::fromUtf8(QTest::currentDataTag());
    // "7 dot rows, standard, full mark" becomes "7-dot-rows-standard-full-mark", which can be part
    // of a file name.
    tag.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    // A test without a table has no row name, so its tag is empty and another word takes its
    // place.
    const QString prefix = m_dir.path() + QLatin1Char('/') + (tag.isEmpty() ? QStringLiteral("chip") : tag);
    a.save(prefix + QLatin1Char('-') + aName + QStringLiteral(".png"));
    b.save(prefix + QLatin1Char('-') + bName + QStringLiteral(".png"));
    // The message names files in this directory, so it has to outlive the test object. A run
    // without differences still cleans up.
    m_dir.setAutoRemove(false);
    return found + QStringLiteral("; both saved as %1-*.png").arg(prefix);
}

// The rows go through each number of dot rows in at least one scheme, and each of the five cursor
// shapes. The cursor stands at (0, 0) and at (19, 3) in two of them, the first and the last cell
// of the grid, where an offset by one would show.
void tst_QuickFrontendsAgree::samePixels_data()
{
    QTest::addColumn<int>("dotRows");
    QTest::addColumn<int>("scheme");
    QTest::addColumn<int>("cursorShape");
    QTest::addColumn<QPoint>("cursor");

    QTest::newRow("7 dot rows, standard, full mark") << 7 << int(lcdcStandard) << int(lcduFullMark) << QPoint(3, 1);
    QTest::newRow("7 dot rows, white on blue, underline")
        << 7 << int(lcdcWhiteOnBlue) << int(lcduUnderline) << QPoint(0, 0);
    QTest::newRow("8 dot rows, standard, double underline")
        << 8 << int(lcdcStandard) << int(lcduDoubleUnderLine) << QPoint(5, 2);
    QTest::newRow("8 dot rows, white on blue, insert") << 8 << int(lcdcWhiteOnBlue) << int(lcduInsert) << QPoint(19, 3);
    QTest::newRow("11 dot rows, standard, full space") << 11 << int(lcdcStandard) << int(lcduFullSpace) << QPoint(7, 1);
    QTest::newRow("11 dot rows, white on blue, underline")
        << 11 << int(lcdcWhiteOnBlue) << int(lcduUnderline) << QPoint(8, 2);
    QTest::newRow("8 dot rows, yellow OLED, underline")
        << 8 << int(lcdcOledYellow) << int(lcduUnderline) << QPoint(2, 0);
}

void tst_QuickFrontendsAgree::samePixels()
{
    QFETCH(int, dotRows);
    QFETCH(int, scheme);
    QFETCH(int, cursorShape);
    QFETCH(QPoint, cursor);
    // Three ints in a row: their order must be that of Look's fields, as a swap would still
    // compile.
    const Look look{dotRows, scheme, cursorShape, cursor};
    const QList<QByteArray> codes = screenCodes();

    const QImage widget = widgetPicture(look, codes);
    QVERIFY(!widget.isNull());
    const QImage quick = quickPicture(look, codes);
    QVERIFY(!quick.isNull());
    const QImage rendered = renderPicture(renderOptions(look, codes), m_dir.path());
    QVERIFY(!rendered.isNull());

    // Both others are compared with the widget. When both agree with it, they agree with each
    // other, so a third comparison is not needed.
    QString found = difference(widget, QStringLiteral("widget"), quick, QStringLiteral("qml"));
    QVERIFY2(found.isEmpty(), qPrintable(found));
    found = difference(widget, QStringLiteral("widget"), rendered, QStringLiteral("dotrel-render"));
    QVERIFY2(found.isEmpty(), qPrintable(found));
}

// A chip declared in QML and shown by the item, and a THD44780 driving the widget, sent the same
// instructions and text: the same picture, which dotrel-render draws from the ROM's codes too.
void tst_QuickFrontendsAgree::chipInQmlAsOnWidget()
{
    // The clear, 0x01, comes last and also sets the address to 0, so the text that follows starts
    // in the top left cell.
    const QList<int> setup{0x38, 0x0C, 0x06, 0x01}; // two lines, display on, cursor off
    // Sent after the text, so the cursor appears where writing stopped.
    const QList<int> cursorOn{0x0E};               // steady underline cursor
    // Text and not codes this time: the QML chip's print() maps it on its own and the widget's
    // side goes through the A00 map, so the two mappings have to agree as well.
    const QString top = QStringLiteral("Dotrel \u00A5100 \uFF71\uFF72\uFF73");
    const QString bottom = QStringLiteral("\u00B0C \u2192 ok");

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral(DOTREL_QML_DIR));
    QQmlComponent component(&engine);
    // Neither this item nor the widget below is given columns or rows, so their default sizes must
    // be the same.
    component.setData("import Dotrel\n"
                      "DotMatrixDisplay { cellSize: 3; cellGap: 1; controller: Hd44780 { rom: Hd44780.A00 } }",
                      QUrl());
    std::unique_ptr<QQuickItem> display(qobject_cast<QQuickItem *>(component.create()));
    QVERIFY2(display, qPrintable(component.errorString()));
    QObject *chip = display->property("controller").value<QObject *>();
    QVERIFY(chip);

    TDotrel widget;
    widget.SetCellSize(kCellSize);
    widget.SetCellGap(kCellGap);
    // Declared after the widget it drives, so it is destroyed before it.
    THD44780 widgetChip(&widget);
    // Must be the ROM that the QML source names, and the one whose map encodes the text below.
    widgetChip.SetRom(romA00);
    const TCharacterMap &map = TCharacterMap::HD44780A00();

    // Both chips are fed through this and the next lambda, value by value, so they cannot be given
    // different sequences.
    const auto instructions = [&](const QList<int> &values) {
        for (const int value : values) {
            QMetaObject::invokeMethod(chip, "writeInstruction", Q_ARG(int, value));
            widgetChip.WriteInstruction(quint8(value));
        }
    };
    const auto print = [&](const QString &text) {
        QMetaObject::invokeMethod(chip, "print", Q_ARG(QString, text));
        for (const char code : map.Encode(text))
            widgetChip.WriteData(quint8(code));
    };
    instructions(setup);
    print(top);
    // 0x80 sets the display address and 0x40 is where the second line starts, which together make
    // 0xC0.
    instructions({0xC0});
    print(bottom);
    instructions(cursorOn);

    QQuickWindow window;
    const QImage quick = windowPicture(window, display.get());
    QVERIFY(!quick.isNull());
    const QImage onWidget = widget.Bitmap().convertToFormat(QImage::Format_RGB32);
    QString found = difference(onWidget, QStringLiteral("widget"), quick, QStringLiteral("qml"));
    QVERIFY2(found.isEmpty(), qPrintable(found));

    // The same codes through the A00 set, the chip's cursor its underline.
    QList<QByteArray> codes{map.Encode(top).leftJustified(16, ' '), map.Encode(bottom).leftJustified(16, ' ')};
    // The chip's cursor is left one cell after the bottom text, so its column is the number of
    // codes: seven characters at one code each give "7,1". Grid, cell size and gap are not passed,
    // so dotrel-render's defaults must match the widget's 16 columns and the 3 and 1 set above.
    const QImage rendered = renderPicture(
        {QStringLiteral("--charset"), NameOf(TNameKind::CharacterSet, csA00), QStringLiteral("--cursor"),
         QStringLiteral("%1,1").arg(map.Encode(bottom).size()), QStringLiteral("--cursor-shape"),
         NameOf(TNameKind::CursorShape, lcduUnderline), QStringLiteral("--raw"), rawText(codes)},
        m_dir.path());
    QVERIFY(!rendered.isNull());
    found = difference(onWidget, QStringLiteral("widget"), rendered, QStringLiteral("dotrel-render"));
    QVERIFY2(found.isEmpty(), qPrintable(found));
}

// The lower half's controller of a module with two shows its cursor as the model's second one:
// the item draws it where the widget does.
void tst_QuickFrontendsAgree::secondCursorAsOnWidget()
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral(DOTREL_QML_DIR));
    QQmlComponent component(&engine);
    // No ROM is named for this chip and none is set on the widget's, so both draw the letters from
    // their default.
    component.setData("import Dotrel\n"
                      "DotMatrixDisplay { cellSize: 3; cellGap: 1; controller: Hd44780 {} }",
                      QUrl());
    std::unique_ptr<QQuickItem> display(qobject_cast<QQuickItem *>(component.create()));
    QVERIFY2(display, qPrintable(component.errorString()));
    QObject *qmlChip = display->property("controller").value<QObject *>();
    QVERIFY(qmlChip);
    // The THD44780 is found as a child object of the QML one. With it the test can call SetPart()
    // directly and treat both chips alike in the loop below.
    THD44780 *chip = qmlChip->findChild<THD44780 *>();
    QVERIFY(chip);

    TDotrel widget;
    widget.SetCellSize(kCellSize);
    widget.SetCellGap(kCellGap);
    THD44780 widgetChip(&widget);
    for (THD44780 *each : {chip, &widgetChip}) {
        // The part is chosen before any instruction, so that the cursor turned on next is already
        // the lower half's.
        each->SetPart(THD44780::LowerHalf);
        // Display on with a steady underline cursor, after three letters.
        for (const quint8 value : {0x38, 0x0E, 0x06, 0x01})
            each->WriteInstruction(value);
        // Each letter moves the address on by one, so after three the cursor stands at column 3 of
        // the half, away from where the clear left it.
        for (const char letter : {'a', 'b', 'c'})
            each->WriteData(quint8(letter));
    }
    // Without this the test could pass for nothing: if neither side showed a second cursor, the
    // pictures would still be equal.
    QVERIFY(widget.Model()->secondCursorVisible());

    QQuickWindow window;
    const QImage quick = windowPicture(window, display.get());
    QVERIFY(!quick.isNull());
    const QImage onWidget = widget.Bitmap().convertToFormat(QImage::Format_RGB32);
    // Only widget and item are compared here; dotrel-render takes no part in this test.
    const QString found = difference(onWidget, QStringLiteral("widget"), quick, QStringLiteral("qml"));
    QVERIFY2(found.isEmpty(), qPrintable(found));
}

// The widget, the QML engine and the window all need an application object, which this main makes
// before the tests run.
QTEST_MAIN(tst_QuickFrontendsAgree)
#include "tst_quick_frontends_agree.moc"
