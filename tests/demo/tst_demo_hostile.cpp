// SPDX-License-Identifier: MIT
// The demo given input nobody types by hand: memo text with emoji, combining marks, kanji, very
// long lines and 100,000 lines; spin fields given text outside their ranges; the clipboard
// command when the display's picture cannot be allocated.
#include "../dotreltestutil.h"
#include "formtestutil.h"
#include "uAnsiCodePage.h"
#include "uDotrel.h"
#include "uStyles.h"

#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QtTest>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include <climits>
#include <functional>
#include <memory>

using namespace uDotrel;
using formtest::TIdleCountingForm;

namespace {

using DisplayValue = std::function<int(const TDotrel &)>;

QString lines(int count)
{
    QStringList numbers;
    for (int i = 1; i <= count; ++i)
        numbers << QString::number(i);
    return numbers.join(u'\n');
}

} // namespace

Q_DECLARE_METATYPE(DisplayValue)

class tst_DemoHostile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void memoText_data();
    void memoText();
    void kanjiUnderJapaneseLocale();
    void spinFieldsGivenTextOutsideTheirRange_data();
    void spinFieldsGivenTextOutsideTheirRange();
    void clipboardKeptWhenThePictureIsNull();

private:
    void showForm();
    void print(const QString &memo, const char *button);
    TDotrel *display() const { return FForm->control<TDotrel>("Dotrel"); }

    std::unique_ptr<TIdleCountingForm> FForm;
};

void tst_DemoHostile::initTestCase()
{
    QVERIFY(TStyleManager::TrySetStyle(QStringLiteral("Slate Classico")));
}

void tst_DemoHostile::init()
{
    FForm = std::make_unique<TIdleCountingForm>();
}

void tst_DemoHostile::cleanup()
{
    FForm.reset();
}

void tst_DemoHostile::showForm()
{
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    QVERIFY(FForm->waitForIdle());
}

// Puts \a memo into the memo as a paste would and presses a button.
void tst_DemoHostile::print(const QString &memo, const char *button)
{
    FForm->control<QPlainTextEdit>("Memo1")->setPlainText(memo);
    QTest::mouseClick(FForm->control<QPushButton>(button), Qt::LeftButton);
}

// Outside Japanese locales the memo converts to code page 1252: a character it cannot hold is
// one '?', however many UTF-16 units it takes.
void tst_DemoHostile::memoText_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QList<QByteArray>>("shown");

    const QString longLine(100000, u'W');
    QTest::newRow("emoji") << QString::fromUtf8("A\U0001F600B\n\U0001F600") << QByteArray("btnLPrint")
                           << QList<QByteArray>{"A?B.............", "?..............."};
    QTest::newRow("combining mark after its letter")
        << QString::fromUtf8("e\u0301t") << QByteArray("btnLPrint")
        << QList<QByteArray>{"e?t.............", "................"};
    QTest::newRow("line of 100,000 characters, LPrint") << longLine + QStringLiteral("\nXY")
        << QByteArray("btnLPrint") << QList<QByteArray>{"WWWWWWWWWWWWWWWW", "XY.............."};
    QTest::newRow("line of 100,000 characters, APrint") << longLine << QByteArray("btnAPrint")
        << QList<QByteArray>{"WWWWWWWWWWWWWWWW", "WWWWWWWWWWWWWWWW"};
    QTest::newRow("100,000 lines, LPrint") << lines(100000) << QByteArray("btnLPrint")
        << QList<QByteArray>{"1...............", "2..............."};
    QTest::newRow("100,000 lines, APrint runs on over the line breaks")
        << lines(100000) << QByteArray("btnAPrint")
        << QList<QByteArray>{"1\r\n2\r\n3\r\n4\r\n5\r\n6", "\r\n7\r\n8\r\n9\r\n10\r\n1"};
}

void tst_DemoHostile::memoText()
{
    QFETCH(QString, memo);
    QFETCH(QByteArray, button);
    QFETCH(QList<QByteArray>, shown);

    if (uAnsiCodePage::SystemCodePage() != 1252)
        QSKIP("the system's ANSI code page is not 1252");
    showForm();
    print(memo, button.constData());
    QCOMPARE(dotreltest::gridOf(*display()), shown);
}

void tst_DemoHostile::kanjiUnderJapaneseLocale()
{
    // CTest runs it once more with LANG=ja_JP.UTF-8.
    if (uAnsiCodePage::SystemCodePage() != 932)
        QSKIP("the system's ANSI code page is not 932 (not a Japanese locale)");
    showForm();
    // Two bytes per kanji in code page 932; an emoji is not in it.
    print(QString::fromUtf8("\u6F22\u5B57\U0001F600A\n\uFF71"), "btnLPrint");
    QCOMPARE(dotreltest::gridOf(*display()),
             QList<QByteArray>({"\x8A\xBF\x8E\x9A?A..........", "\xB1..............."}));
}

void tst_DemoHostile::spinFieldsGivenTextOutsideTheirRange_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<DisplayValue>("shown");

    const DisplayValue columns = [](const TDotrel &d) { return int(d.LCDColumns()); };
    const DisplayValue rows = [](const TDotrel &d) { return int(d.LCDRows()); };
    const DisplayValue cellSize = [](const TDotrel &d) { return int(d.CellSize()); };
    const DisplayValue cellGap = [](const TDotrel &d) { return int(d.CellGap()); };
    const DisplayValue paddingLeft = [](const TDotrel &d) { return d.Padding()->Left(); };
    const DisplayValue paddingBottom = [](const TDotrel &d) { return d.Padding()->Bottom(); };
    const DisplayValue cursorX = [](const TDotrel &d) { return int(d.CursorPos()->X()); };
    const DisplayValue cursorY = [](const TDotrel &d) { return int(d.CursorPos()->Y()); };

    QTest::newRow("columns beyond 40") << QByteArray("udColumns") << "999" << columns;
    QTest::newRow("rows below 1") << QByteArray("udRows") << "0" << rows;
    QTest::newRow("rows emptied") << QByteArray("udRows") << "" << rows;
    QTest::newRow("cell size beyond 10") << QByteArray("udCellSize") << "11" << cellSize;
    QTest::newRow("cell gap negative") << QByteArray("udCellGap") << "-5" << cellGap;
    QTest::newRow("padding as letters") << QByteArray("udPaddingLeft") << "abc" << paddingLeft;
    QTest::newRow("padding beyond any int")
        << QByteArray("udPaddingBottom") << "99999999999999999999" << paddingBottom;
    QTest::newRow("cursor beyond the last column") << QByteArray("udPosX") << "99" << cursorX;
    QTest::newRow("cursor beyond the last row") << QByteArray("udPosY") << "7" << cursorY;
}

// The field keeps a value within its range and the display follows it.
void tst_DemoHostile::spinFieldsGivenTextOutsideTheirRange()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, typed);
    QFETCH(DisplayValue, shown);

    showForm();
    auto *spin = FForm->control<QSpinBox>(field.constData());
    formtest::typeIntoField(spin, typed);
    QVERIFY(FForm->waitForIdle());
    QVERIFY2(spin->value() >= spin->minimum() && spin->value() <= spin->maximum(),
             qPrintable(QStringLiteral("%1 outside %2..%3")
                            .arg(spin->value()).arg(spin->minimum()).arg(spin->maximum())));
    QCOMPARE(shown(*display()), spin->value());
}

// A picture too large to allocate is null; copying it must not wipe what the clipboard holds.
void tst_DemoHostile::clipboardKeptWhenThePictureIsNull()
{
    showForm();
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("kept"));
    // The panel puts its own padding back at the next idle moment; the command runs before that.
    display()->Padding()->SetRight(INT_MAX);
    display()->Padding()->SetBottom(INT_MAX);
    QVERIFY(display()->Bitmap().isNull());

    FForm->control<QAction>("N1")->trigger();
    QCOMPARE(clipboard->text(), QStringLiteral("kept"));
}

QTEST_MAIN(tst_DemoHostile)
#include "tst_demo_hostile.moc"
