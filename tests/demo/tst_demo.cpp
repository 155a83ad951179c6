// SPDX-License-Identifier: MIT
// The demo's main window through its real form: controls are found by
// name and driven with QTest clicks and key presses; what reaches the display is read back from it.

#include "Unit1.h"
#include "uAnsiCodePage.h"
#include "uCharacterSets.h"
#include "uDotrel.h"
#include "uDotrelGlyphs.h"
#include "uStyles.h"

#include <QtCore/QFileInfo>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QFontInfo>
#include <QtGui/QScreen>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStyle>


#include <memory>

using namespace uDotrel;

namespace {

// The real main window, counting its idle-time updates so that a test can wait for the next one.
class TCountingForm : public TForm1
{
public:
    // Grows by one with each idle update of this form. idleCostsNothing reads it before and after
    // a fixed stretch of time and works with the difference, so the updates of the first showing
    // don't count.
    int idleUpdates = 0;
    // The loop that the next idle update ends. It points at a local of waitForIdle, so it is set
    // only while that loop runs and is null the rest of the time.
    QEventLoop *waiting = nullptr;

protected:
    void UpdateActions() override
    {
        // The form's own update comes first: by the time the waiting loop is told to quit, the
        // panel's values have already been handed to the display and the test can read them back.
        TForm1::UpdateActions();
        ++idleUpdates;
        if (waiting)
            waiting->quit();
    }
};

// Takes ints because codes such as 0xB1 don't fit a signed char and would be refused as narrowing
// in a list of chars. The cast keeps the low eight bits; tests turn a byte back into 177 rather
// than -79 by going through quint8.
QByteArray Bytes(std::initializer_list<int> codes)
{
    QByteArray bytes;
    for (int code : codes)
        bytes.append(char(code));
    return bytes;
}

} // namespace

// Each private slot is one test that Qt Test calls by itself, with init before it and cleanup
// after it, so tests share no form and may run alone or in any order. A slot ending in _data fills
// the table of the slot it is named after, which then runs once per row. The style set in
// initTestCase is the state that all of them share.
class tst_Demo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void styleSlateClassico();
    void unknownStyleKeepsTheLook();
    void window();
    void storedControls_data();
    void storedControls();
    void storedLabels_data();
    void storedLabels();
    void scrollBoxAndDisplay();
    void tabOrder();
    void valuesAfterFirstShowing();
    void formShowRunsOnce();
    void columnsReachTheDisplayWhenIdle();
    void cursorPulledBackWhenColumnsShrink();
    void panelDrivesGeometryPaddingAndCursor();
    void idleCostsNothing();
    void aprintTwoLines();
    void lprintTwoLines();
    void emptyMemoLeavesDisplayBlank();
    void lprintEightLinesOnFourByEight();
    void memoLinesAndText();
    void colorSchemeList();
    void cursorTypeList();
    void characterSetTables();
    void characterSetSwitch();
    void popupMenuSavesToClipboard();
    void katakanaThroughTheForm();
    void widerThanTheBoxScrolls();

private:
    template <typename T>
    T *control(const char *name) const
    {
        // Searches the whole tree below the form, by object name and by class. A missing name or a
        // wrong class ends the test program through qFatal, so callers use the returned pointer
        // without checking it.
        T *widget = FForm->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    TDotrel *display() const { return control<TDotrel>("Dotrel"); }
    void showForm();
    void waitForIdle();
    void setField(const char *name, int value);
    void typeIntoMemo(const QString &text);
    void choose(const char *list, int index);
    TGlyphImage glyphShownAt(int x, int y);

    // Built anew for each test and destroyed after it, so pointers taken from control() or
    // display() are valid only within one test.
    std::unique_ptr<TCountingForm> FForm;
};

void tst_Demo::initTestCase()
{
    // As the main block does: the application runs in the demo's own look.
    QVERIFY(TStyleManager::TrySetStyle(QStringLiteral("Slate Classico")));
}

void tst_Demo::init()
{
    // The clipboard outlives the form. Clearing it keeps popupMenuSavesToClipboard from passing on
    // a picture that was there before the test.
    QGuiApplication::clipboard()->clear();
    // The form is created but not shown. Tests that check stored values rely on this, as the first
    // showing changes several of them; the others call showForm first.
    FForm = std::make_unique<TCountingForm>();
}

void tst_Demo::cleanup()
{
    FForm.reset();
}

void tst_Demo::showForm()
{
    // The order matters: a window must be exposed before it can be activated, and the focus and
    // tab checks need an active window. The closing wait lets the first idle update pass, so tests
    // start with panel and display in step.
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    FForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
    waitForIdle();
}

// Runs the event loop until its queue has run empty and the window has copied its panel to the
// display. (QTest's own waiting processes events without ever blocking, so it never gets there.)
void tst_Demo::waitForIdle()
{
    QEventLoop loop;
    FForm->waiting = &loop;
    // The update's quit() makes exec() return 0 and this timeout makes it return 1, which is how
    // the two are told apart. Passing the loop as context drops the timer's call once the loop is
    // gone, so an early return leaves nothing that could touch a dead local.
    QTimer::singleShot(5000, &loop, [&loop] { loop.exit(1); });
    const int result = loop.exec();
    // Must be cleared before the function returns, or the next idle update would call quit() on a
    // destroyed loop.
    FForm->waiting = nullptr;
    QCOMPARE(result, 0);
}

// Types a number into a spin field as a user would: focus, select all, type, confirm.
void tst_Demo::setField(const char *name, int value)
{
    // Changes the panel only; the display follows at the next idle update, so callers use
    // waitForIdle before they look at it. The value has to lie within the field's present range:
    // udPosX, for example, takes 15 while there are 16 columns, but not after they shrink to 10.
    auto *field = control<QSpinBox>(name);
    field->setFocus(Qt::TabFocusReason);
    // With the old text selected the digits replace it; otherwise 20 typed into a field showing 16
    // could end up joined to the old number.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QString::number(value));
    QTest::keyClick(field, Qt::Key_Enter);
    // A number that the field refused or clamped shows up here instead of as a puzzling mismatch
    // later in the test.
    QCOMPARE(field->value(), value);
}

// Types text into the memo; '\n' is the Enter key.
void tst_Demo::typeIntoMemo(const QString &text)
{
    auto *memo = control<QPlainTextEdit>("Memo1");
    memo->setFocus(Qt::TabFocusReason);
    // Enter is pressed between the parts, not after each one. "AB\nCD\n" splits into "AB", "CD"
    // and an empty part, which gives two Enter presses with nothing typed after the second; an
    // empty text presses no key at all.
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(memo, Qt::Key_Return);
        for (const QChar c : lines.at(i)) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(memo, c.toLatin1());
            } else {
                // A key that types a character beyond ASCII, like the kana keys of a JIS keyboard.
                QTest::sendKeyEvent(QTest::Press, memo, Qt::Key_unknown, QString(c), Qt::NoModifier);
                QTest::sendKeyEvent(QTest::Release, memo, Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
        }
    }
}

// Chooses an item of a drop-down list with the keyboard, as a user would.
void tst_Demo::choose(const char *list, int index)
{
    auto *combo = control<QComboBox>(list);
    combo->setFocus(Qt::TabFocusReason);
    // Home gives a known start, so the index equals the number of Down presses. The items on the
    // way are selected in passing: choosing 5 goes through 0 to 4 first. Choosing 0 goes there
    // straight from the current item.
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentIndex(), index);
}

// Reads the 5 x 7 dot pattern that the display shows in cell (x, y) from its picture.
TGlyphImage tst_Demo::glyphShownAt(int x, int y)
{
    TDotrel *lcd = display();
    const QImage picture = lcd->Bitmap().copy();
    // One dot takes a pitch of size plus gap, and a cell is 6 pitches wide and 8 high: 5 x 7 dots
    // and a blank column and row. With size 3 and gap 1 the pitch is 4, so without padding cell
    // (1, 0) starts at x = 4 + 24 = 28. The extra 1 is a border of one pitch around the text.
    const int s = lcd->CellSize();
    const int g = lcd->CellGap();
    const int p = s + g;
    const int left = p * (lcd->Padding()->Left() + 1) + x * 6 * p;
    const int top = p * (lcd->Padding()->Top() + 1) + y * 8 * p;
    const QRgb fore = TColorToRgb(lcd->LCDForeColor());
    TGlyphImage image{};
    for (int c = 0; c < 5; ++c) {
        for (int r = 0; r < 7; ++r) {
            // Samples the middle of each dot, away from the gaps. For cell (0, 0) with size 3, gap
            // 1 and no padding, the first sample lies at 4 + 1 + 0 + 1 = 6 in both directions. At
            // size 1 the half rounds down to 0, which is still inside the dot.
            const QRgb pixel = picture.pixel(left + g + c * p + s / 2, top + g + r * p + s / 2);
            // Rebuilding the pixel with qRgb sets its alpha to 255, so only the three colour
            // channels decide. A lit dot sets bit r of column c, with bit 0 as the top row: 0x7E
            // means that rows 1 to 6 are lit and the top one is dark.
            if (qRgb(qRed(pixel), qGreen(pixel), qBlue(pixel)) == fore)
                image[c] |= quint8(1 << r);
        }
    }
    return image;
}

// ---------------------------------------------------------------------------------------------

void tst_Demo::styleSlateClassico()
{
    QVERIFY(TStyleManager::StyleNames().contains(QStringLiteral("Slate Classico")));
    QCOMPARE(TStyleManager::ActiveStyleName(), QStringLiteral("Slate Classico"));
    const QString sheet = qApp->styleSheet();
    QVERIFY(sheet.contains(QStringLiteral("QPushButton")));
    qApp->setStyleSheet(QString()); // the style sheet wraps the base style; look beneath it
    QCOMPARE(QApplication::style()->metaObject()->className(), "QFusionStyle");
    // Puts the sheet back, because the style is set once in initTestCase and the tests that follow
    // depend on it.
    qApp->setStyleSheet(sheet);
    // A calm slate grey with readable contrast: grey-blue window, light text.
    const QPalette palette = QApplication::palette();
    const QColor window = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    QVERIFY(window.blue() >= window.red());
    // Lightness runs from 0 to 255, so the window must lie in the darker half, and text must be
    // more than 120 steps lighter than its background, both on the window and in entry fields.
    QVERIFY(window.lightness() < 128);
    QVERIFY(text.lightness() - window.lightness() > 120);
    QVERIFY(palette.color(QPalette::Text).lightness() - palette.color(QPalette::Base).lightness() > 120);
}

void tst_Demo::unknownStyleKeepsTheLook()
{
    // Takes the sheet, the base style and the window colour before the failed switch, so that a
    // style applied halfway would be noticed even if TrySetStyle returns false and the active name
    // stays the same.
    const QString sheet = qApp->styleSheet();
    const QString style = QApplication::style()->metaObject()->className();
    const QColor window = QApplication::palette().color(QPalette::Window);
    QVERIFY(!TStyleManager::TrySetStyle(QStringLiteral("No Such Style")));
    QCOMPARE(qApp->styleSheet(), sheet);
    QCOMPARE(QApplication::style()->metaObject()->className(), style);
    QCOMPARE(QApplication::palette().color(QPalette::Window), window);
    QCOMPARE(TStyleManager::ActiveStyleName(), QStringLiteral("Slate Classico"));
}

void tst_Demo::window()
{
    TForm1 &form = *FForm;
    QCOMPARE(form.objectName(), QStringLiteral("TForm1"));
    QCOMPARE(form.windowTitle(), QStringLiteral("TDotrel Demo"));
    QCOMPARE(form.size(), QSize(597, 403));
    // Minimum and maximum equal to the size are what make the window fixed; the resize to 800 x
    // 600 further down is clamped back to 597 x 403 because of them.
    QCOMPARE(form.minimumSize(), QSize(597, 403));
    QCOMPARE(form.maximumSize(), QSize(597, 403));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!form.windowIcon().isNull());
    QVERIFY(!form.windowIcon().pixmap(64, 64).isNull());

    // Tahoma at 11 pixels, from fonts-wine when it is there.
    QCOMPARE(form.font().pixelSize(), 11);
    if (QFileInfo::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf")))
        QCOMPARE(QFontInfo(form.font()).family(), QStringLiteral("Tahoma"));
    QCOMPARE(control<QPlainTextEdit>("Memo1")->font(), form.font());
    QCOMPARE(control<QLabel>("Label5")->font(), form.font());

    showForm();
    // Centred on the screen.
    const QRect screen = form.screen()->geometry();
    const QRect frame = form.frameGeometry();
    // The tolerance of one pixel covers rounding: QRect::center() works in whole pixels, and an
    // odd width such as 597 can't be centred exactly on a screen of even width.
    QVERIFY2(qAbs(frame.center().x() - screen.center().x()) <= 1, qPrintable(QDebug::toString(frame)));
    QVERIFY2(qAbs(frame.center().y() - screen.center().y()) <= 1, qPrintable(QDebug::toString(frame)));

    // Not resizable.
    form.resize(800, 600);
    QCOMPARE(form.size(), QSize(597, 403));
}

void tst_Demo::storedControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");

    // The last three arguments stay 0 for controls without a range. For a check box only value
    // counts, with 1 meaning ticked; for a combo box the caption is the text of the selected item,
    // so an empty one means that nothing is selected yet.
    const auto row = [](const char *name, const char *kind, QRect bounds, const char *caption,
                        int minimum = 0, int maximum = 0, int value = 0) {
        // Values must be streamed in the order of the addColumn calls and with exactly their
        // types, hence the conversion of the plain strings to QString. The control's name also
        // names the row in the test's output.
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(kind) << bounds
                            << QString::fromLatin1(caption) << minimum << maximum << value;
    };
    // Spin fields: the edit box and the up-down to its right make one QSpinBox.
    row("udColumns", "QSpinBox", QRect(88, 182, 53, 21), "", 1, 40, 16);
    row("udRows", "QSpinBox", QRect(236, 182, 53, 21), "", 1, 8, 2);
    row("udCellSize", "QSpinBox", QRect(88, 209, 53, 21), "", 1, 10, 1);
    row("udCellGap", "QSpinBox", QRect(236, 209, 53, 21), "", 0, 10, 0);
    row("udPaddingLeft", "QSpinBox", QRect(88, 236, 53, 21), "", 0, 100, 0);
    row("udPaddingRight", "QSpinBox", QRect(237, 236, 53, 21), "", 0, 100, 0);
    row("udPaddingTop", "QSpinBox", QRect(88, 263, 53, 21), "", 0, 100, 0);
    row("udPaddingBottom", "QSpinBox", QRect(237, 263, 53, 21), "", 0, 100, 0);
    // The stored limits 23 and 3 hold only until the form is shown; valuesAfterFirstShowing then
    // expects 15 and 1, from 16 columns and 2 rows.
    row("udPosX", "QSpinBox", QRect(428, 209, 53, 21), "", 0, 23, 0);
    row("udPosY", "QSpinBox", QRect(499, 209, 53, 21), "", 0, 3, 0);
    row("cbPanelType", "QComboBox", QRect(88, 150, 202, 21), "");
    row("cbLCDFont", "QComboBox", QRect(380, 150, 194, 21), "SC1602B");
    row("cbCursorType", "QComboBox", QRect(412, 236, 162, 21), "");
    row("chbShowCursor", "QCheckBox", QRect(308, 184, 97, 17), "Show Cursor", 0, 0, 0);
    row("chbCursorBlink", "QCheckBox", QRect(428, 184, 97, 17), "Blink Cursor", 0, 0, 1);
    row("Memo1", "QPlainTextEdit", QRect(16, 298, 477, 88), "");
    row("btnAPrint", "QPushButton", QRect(499, 298, 75, 25), "APrint");
    row("btnLPrint", "QPushButton", QRect(499, 330, 75, 25), "LPrint");
    row("btnClear", "QPushButton", QRect(499, 361, 75, 25), "Clear");
    row("ScrollBox1", "QScrollArea", QRect(3, 3, 591, 135), "");
}

// The form description's stored values, before the first showing overwrites some of them.
void tst_Demo::storedControls()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, bounds);
    QFETCH(QString, caption);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, value);

    QWidget *widget = FForm->findChild<QWidget *>(name);
    QVERIFY(widget);
    // The class comes from the table as text, so it is checked by name at run time. The casts
    // below then pick the checks for that class. ScrollBox1 matches none of them and is held to
    // its class and bounds alone; scrollBoxAndDisplay looks at the rest.
    QVERIFY(widget->inherits(kind.toLatin1()));
    QCOMPARE(widget->geometry(), bounds);
    if (auto *spin = qobject_cast<QSpinBox *>(widget)) {
        QCOMPARE(spin->minimum(), minimum);
        QCOMPARE(spin->maximum(), maximum);
        QCOMPARE(spin->value(), value);
        QCOMPARE(spin->singleStep(), 1);
        QVERIFY(spin->alignment() & Qt::AlignRight);
        QVERIFY(spin->inputMethodHints() & Qt::ImhDigitsOnly);
        QCOMPARE(spin->buttonSymbols(), QAbstractSpinBox::UpDownArrows);
        // Digits only, input method closed.
        auto *edit = spin->findChild<QLineEdit *>();
        QVERIFY(edit);
        QVERIFY(!edit->testAttribute(Qt::WA_InputMethodEnabled));
        // Sends a letter through the real key handling: the field must refuse it and keep its
        // value, which the alignment and hint checks above can't show.
        QTest::keyClicks(spin, QStringLiteral("x"));
        QCOMPARE(spin->value(), value);
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        QVERIFY(!combo->isEditable());
        QCOMPARE(combo->currentText(), caption);
    } else if (auto *check = qobject_cast<QCheckBox *>(widget)) {
        QCOMPARE(check->text(), caption);
        QCOMPARE(check->isChecked(), bool(value));
    } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
        QCOMPARE(button->text(), caption);
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(widget)) {
        QVERIFY(memo->toPlainText().isEmpty());
        QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    }
}

void tst_Demo::storedLabels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QString>("caption");
    const auto row = [](const char *name, QPoint position, const char *caption) {
        QTest::newRow(name) << QString::fromLatin1(name) << position << QString::fromLatin1(caption);
    };
    row("Label5", QPoint(16, 153), "LCD Color");
    row("Label14", QPoint(308, 153), "LCD Font");
    row("Label6", QPoint(16, 185), "Columns");
    row("Label7", QPoint(157, 185), "Rows");
    row("Label8", QPoint(16, 212), "Cell Size");
    row("Label9", QPoint(157, 212), "Cell Gap");
    row("Label10", QPoint(16, 241), "Padding Left");
    row("Label11", QPoint(157, 239), "Padding Right");
    row("Label12", QPoint(16, 268), "Padding Top");
    row("Label13", QPoint(157, 266), "Padding Bottom");
    row("Label1", QPoint(324, 212), "Cursor Position");
    row("Label2", QPoint(412, 212), "X");
    row("Label3", QPoint(483, 212), "Y");
    row("Label4", QPoint(324, 239), "Cursor Type");
}

void tst_Demo::storedLabels()
{
    QFETCH(QString, name);
    QFETCH(QPoint, position);
    QFETCH(QString, caption);
    auto *label = FForm->findChild<QLabel *>(name);
    QVERIFY(label);
    QCOMPARE(label->pos(), position);
    QCOMPARE(label->text(), caption);
    // These two captions sit right-aligned in a fixed box that ends just before their field: X
    // ends at 412 + 12 = 424 with udPosX at 428, and Y ends at 483 + 12 = 495 with udPosY at 499,
    // a gap of 4 each.
    if (name == u"Label2" || name == u"Label3") {
        QCOMPARE(label->size(), QSize(12, 13));
        QVERIFY(label->alignment() & Qt::AlignRight);
    } else {
        // Sized to the caption.
        QCOMPARE(label->width(), label->sizeHint().width());
    }
}

void tst_Demo::scrollBoxAndDisplay()
{
    auto *box = control<QScrollArea>("ScrollBox1");
    // The scroll area must leave its widget at the size the display gives itself. If it stretched
    // or squeezed the display to fit, a wide one would not scroll.
    QVERIFY(!box->widgetResizable());
    QCOMPARE(box->frameShape(), QFrame::NoFrame);
    QCOMPARE(box->widget(), display());
    // The size follows from the gap plus one pitch for each dot position and the border: 1 + 4 *
    // (6 * 16 + 1) = 389 wide and 1 + 4 * (8 * 2 + 1) = 69 high.
    QCOMPARE(display()->geometry(), QRect(0, 0, 389, 69));
    QCOMPARE(display()->LCDColumns(), 16);
    // The display already holds 3 here while udCellSize is stored as 1. The first showing has to
    // bring the display's value into the panel; otherwise the first idle update would shrink the
    // display.
    QCOMPARE(display()->CellSize(), 3);

    auto *menu = control<QMenu>("PopupMenu1");
    QCOMPARE(display()->PopupMenu(), menu);
    QCOMPARE(menu->actions().size(), 1);
    auto *n1 = control<QAction>("N1");
    QCOMPARE(menu->actions().constFirst(), n1);
    QCOMPARE(n1->text(), QStringLiteral("Save to &Clipboard"));
}

void tst_Demo::tabOrder()
{
    showForm();
    // The first name stands again at the end to prove that Tab wraps around from the last control.
    // Memo1 in the middle also requires the memo to pass Tab on instead of typing it.
    const QStringList order{
        "cbPanelType", "udColumns", "udRows", "udCellSize", "udCellGap", "udPaddingLeft",
        "udPaddingRight", "udPaddingTop", "udPaddingBottom", "cbLCDFont", "chbShowCursor",
        "chbCursorBlink", "udPosX", "udPosY", "cbCursorType", "Memo1", "btnAPrint", "btnLPrint",
        "btnClear", "cbPanelType"};
    control<QComboBox>("cbPanelType")->setFocus(Qt::TabFocusReason);
    for (const QString &name : order) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        // A spin field's focus sits in its line edit.
        QWidget *owner = qobject_cast<QSpinBox *>(focus->parentWidget()) ? focus->parentWidget() : focus;
        QCOMPARE(owner->objectName(), name);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
}

void tst_Demo::valuesAfterFirstShowing()
{
    showForm();
    QCOMPARE(control<QSpinBox>("udColumns")->value(), 16);
    QCOMPARE(control<QSpinBox>("udRows")->value(), 2);
    QCOMPARE(control<QSpinBox>("udCellSize")->value(), 3);
    QCOMPARE(control<QSpinBox>("udCellGap")->value(), 1);
    // The cursor counts from 0, so each limit is one less than the number of columns or rows.
    QCOMPARE(control<QSpinBox>("udPosX")->maximum(), 15);
    QCOMPARE(control<QSpinBox>("udPosY")->maximum(), 1);
    QCOMPARE(control<QSpinBox>("udPosX")->value(), 0);
    QCOMPARE(control<QSpinBox>("udPosY")->value(), 0);
    QCOMPARE(control<QSpinBox>("udPaddingLeft")->value(), 0);
    QCOMPARE(control<QSpinBox>("udPaddingBottom")->value(), 0);
    QVERIFY(control<QCheckBox>("chbCursorBlink")->isChecked());
    QVERIFY(!control<QCheckBox>("chbShowCursor")->isChecked());

    auto *colors = control<QComboBox>("cbPanelType");
    QStringList names;
    for (int i = 0; i < colors->count(); ++i)
        names << colors->itemText(i);
    // The order matters as much as the names: choose() works by index and the tests compare the
    // result with the enum value, so item 2 has to be lcdcWhiteOnBlue and item 5 lcdcBlackOnWhite.
    QCOMPARE(names, (QStringList{"lcdcCustom", "lcdcStandard", "lcdcWhiteOnBlue", "lcdcWhiteOnBlack",
                                 "lcdcBlackOnOrange", "lcdcBlackOnWhite", "lcdcOledYellow",
                                 "lcdcOledGreen", "lcdcOledWhite", "lcdcOledBlue", "lcdcOledRed"}));
    QCOMPARE(colors->currentIndex(), 1);

    auto *cursors = control<QComboBox>("cbCursorType");
    names.clear();
    for (int i = 0; i < cursors->count(); ++i)
        names << cursors->itemText(i);
    QCOMPARE(names, (QStringList{"lcduUnderline", "lcduDoubleUnderLine", "lcduFullMark",
                                 "lcduFullSpace", "lcduInsert"}));
    QCOMPARE(cursors->currentIndex(), 2);

    auto *fonts = control<QComboBox>("cbLCDFont");
    QCOMPARE(fonts->count(), 2);
    QCOMPARE(fonts->itemText(0), QStringLiteral("SC1602B"));
    QCOMPARE(fonts->itemText(1), QStringLiteral("SHARP PC-E500"));
    QCOMPARE(fonts->currentIndex(), 0);

    // The display is unchanged by the first idle update: the panel now holds its values.
    QCOMPARE(display()->CellSize(), 3);
    QCOMPARE(display()->CellGap(), 1);
    QCOMPARE(display()->size(), QSize(389, 69));
}

void tst_Demo::formShowRunsOnce()
{
    showForm();
    // No idle wait follows, so the display may still hold 3 when the form is hidden. If the second
    // showing read the display back, the field would fall from 5 to 3.
    setField("udCellSize", 5);
    FForm->hide();
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    waitForIdle();
    // A second showing neither refills the lists nor reads the display back.
    QCOMPARE(control<QComboBox>("cbPanelType")->count(), 11);
    QCOMPARE(control<QComboBox>("cbCursorType")->count(), 5);
    QCOMPARE(control<QSpinBox>("udCellSize")->value(), 5);
    QCOMPARE(display()->CellSize(), 5);
}

void tst_Demo::columnsReachTheDisplayWhenIdle()
{
    showForm();
    setField("udColumns", 20);
    waitForIdle();
    QCOMPARE(display()->LCDColumns(), 20);
    QCOMPARE(control<QSpinBox>("udPosX")->maximum(), 19);
    QCOMPARE(display()->CursorPos()->MaxX(), 19);
    // The general form of the width with size 3 and gap 1, here 1 + 4 * 121 = 485 pixels.
    QCOMPARE(display()->width(), 1 + 4 * (6 * 20 + 1));

    setField("udRows", 4);
    waitForIdle();
    QCOMPARE(display()->LCDRows(), 4);
    QCOMPARE(control<QSpinBox>("udPosY")->maximum(), 3);

    // The up-down's arrow keys step by one.
    auto *columns = control<QSpinBox>("udColumns");
    QTest::keyClick(columns, Qt::Key_Up);
    waitForIdle();
    QCOMPARE(display()->LCDColumns(), 21);
}

void tst_Demo::cursorPulledBackWhenColumnsShrink()
{
    showForm();
    QTest::mouseClick(control<QCheckBox>("chbShowCursor"), Qt::LeftButton);
    // Puts the cursor in the last cell, column 15 of 16 and row 1 of 2, so that any reduction
    // leaves it outside the display.
    setField("udPosX", 15);
    setField("udPosY", 1);
    waitForIdle();
    QCOMPARE(display()->CursorPos()->X(), 15);
    QCOMPARE(display()->CursorPos()->Y(), 1);

    setField("udColumns", 10);
    waitForIdle();
    QCOMPARE(display()->LCDColumns(), 10);
    // With 10 columns the last valid position is 9. Display and panel must both arrive there: a
    // field still holding 15 would disagree with the display it is copied to.
    QCOMPARE(display()->CursorPos()->X(), 9);
    QCOMPARE(control<QSpinBox>("udPosX")->maximum(), 9);
    QCOMPARE(control<QSpinBox>("udPosX")->value(), 9);

    setField("udRows", 1);
    waitForIdle();
    QCOMPARE(display()->CursorPos()->Y(), 0);
    QCOMPARE(control<QSpinBox>("udPosY")->maximum(), 0);
}

void tst_Demo::panelDrivesGeometryPaddingAndCursor()
{
    showForm();
    setField("udCellSize", 1);
    setField("udCellGap", 0);
    waitForIdle();
    QCOMPARE(display()->CellSize(), 1);
    QCOMPARE(display()->CellGap(), 0);
    // With size 1 and gap 0 the pitch is 1 and the leading gap disappears, so the size is the bare
    // number of dot positions: 6 * 16 + 1 = 97 by 8 * 2 + 1 = 17.
    QCOMPARE(display()->size(), QSize(97, 17));

    setField("udCellSize", 3);
    setField("udCellGap", 1);
    setField("udPaddingLeft", 2);
    setField("udPaddingRight", 1);
    setField("udPaddingTop", 3);
    setField("udPaddingBottom", 4);
    waitForIdle();
    QCOMPARE(display()->Padding()->Left(), 2);
    QCOMPARE(display()->Padding()->Right(), 1);
    QCOMPARE(display()->Padding()->Top(), 3);
    QCOMPARE(display()->Padding()->Bottom(), 4);
    // Padding counts in pitches, not pixels: left 2 plus right 1 adds 3 * 4 = 12 to the width, and
    // top 3 plus bottom 4 adds 7 * 4 = 28 to the height, giving 401 x 97.
    QCOMPARE(display()->size(), QSize(389 + 4 * 3, 69 + 4 * 7));

    QTest::mouseClick(control<QCheckBox>("chbShowCursor"), Qt::LeftButton);
    // Blinking starts out ticked and the cursor hidden, so one click on each box turns the cursor
    // on and the blinking off.
    QTest::mouseClick(control<QCheckBox>("chbCursorBlink"), Qt::LeftButton);
    waitForIdle();
    QVERIFY(display()->ShowCursor());
    QVERIFY(!display()->CursorBlink());

    // Other code's change to a panel-driven property is overwritten at the next idle moment.
    display()->SetCellSize(7);
    waitForIdle();
    QCOMPARE(display()->CellSize(), 3);
}

void tst_Demo::idleCostsNothing()
{
    showForm();
    // Lets one more idle update pass before paints are counted, so that drawing left over from the
    // first showing is less likely to be taken for idle drawing.
    waitForIdle();
    int paints = 0;
    connect(display(), &TDotrel::OnPaint, this, [&paints] { ++paints; });
    // No zero-interval timer keeps the loop busy: idle, the demo wakes only for the blink timer,
    // and polling unchanged values asks the display for no repaint.
    const int before = FForm->idleUpdates;
    // This loop is not stored in waiting, so idle updates are counted without ending it; the timer
    // alone stops it after 1.5 seconds.
    QEventLoop loop;
    QTimer::singleShot(1500, &loop, &QEventLoop::quit);
    loop.exec();
    const int updates = FForm->idleUpdates - before;
    // At least one update shows that the panel is still being polled. The upper bound of 40 leaves
    // room for timer wake-ups, while a loop that never sleeps would go far beyond it.
    QVERIFY2(updates >= 1, qPrintable(QString::number(updates)));
    QVERIFY2(updates <= 40, qPrintable(QString::number(updates)));
    QCOMPARE(paints, 0);
}

void tst_Demo::aprintTwoLines()
{
    showForm();
    typeIntoMemo(QStringLiteral("AB\nCD"));
    QTest::mouseClick(control<QPushButton>("btnAPrint"), Qt::LeftButton);
    // The memo's text goes out as one run, line break included: A and B in cells 0 and 1, CR and
    // LF in 2 and 3, C and D in 4 and 5. The second line therefore does not move to the second
    // row, and everything from cell 6 on stays 0.
    const QByteArray expected("AB\r\nCD");
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(int(display()->CharAt(quint8(i), 0)), int(quint8(expected[i])));
    for (int x = 6; x < 16; ++x)
        QCOMPARE(int(display()->CharAt(quint8(x), 0)), 0);
    for (int x = 0; x < 16; ++x)
        QCOMPARE(int(display()->CharAt(quint8(x), 1)), 0);
    // The CR and LF cells show empty.
    QCOMPARE(glyphShownAt(2, 0), TGlyphImage{});
    QCOMPARE(glyphShownAt(3, 0), TGlyphImage{});
    QCOMPARE(glyphShownAt(0, 0), GlyphImageFromHex("7E1111117E"));
}

void tst_Demo::lprintTwoLines()
{
    showForm();
    typeIntoMemo(QStringLiteral("AB\nCD"));
    QTest::mouseClick(control<QPushButton>("btnLPrint"), Qt::LeftButton);
    QCOMPARE(int(display()->CharAt(0, 0)), int('A'));
    QCOMPARE(int(display()->CharAt(1, 0)), int('B'));
    QCOMPARE(int(display()->CharAt(2, 0)), 0);
    QCOMPARE(int(display()->CharAt(0, 1)), int('C'));
    QCOMPARE(int(display()->CharAt(1, 1)), int('D'));
    QCOMPARE(int(display()->CharAt(2, 1)), 0);
    // Checks the drawn picture as well as the stored codes. The D lies in column 1 of row 1, so
    // both cell offsets of glyphShownAt are used; its first byte, 0x7F, is the full left stroke of
    // seven dots.
    QCOMPARE(glyphShownAt(1, 1), GlyphImageFromHex("7F4141221C"));

    QTest::mouseClick(control<QPushButton>("btnClear"), Qt::LeftButton);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 16; ++x)
            QCOMPARE(int(display()->CharAt(quint8(x), quint8(y))), 0);
}

void tst_Demo::emptyMemoLeavesDisplayBlank()
{
    showForm();
    for (const char *button : {"btnAPrint", "btnLPrint"}) {
        // Filled again for each button, as otherwise the second one would find the display already
        // blank and prove nothing.
        display()->APrint(0, QByteArrayLiteral("something on the display"));
        QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 16; ++x)
                QCOMPARE(int(display()->CharAt(quint8(x), quint8(y))), 0);
    }
}

void tst_Demo::lprintEightLinesOnFourByEight()
{
    showForm();
    setField("udColumns", 4);
    setField("udRows", 8);
    waitForIdle();
    QCOMPARE(display()->LCDColumns(), 4);
    QCOMPARE(display()->LCDRows(), 8);

    QStringList lines;
    // Nine lines of eight characters for a display of eight rows by four columns, so both
    // directions overflow. The leading digit tells the rows apart: row 7 must read "7abc", and a
    // ninth line that wrapped to the top would show "8abc" in row 0.
    for (int i = 0; i < 9; ++i)
        lines << QStringLiteral("%1abcdefg").arg(i);
    typeIntoMemo(lines.join(u'\n'));
    QTest::mouseClick(control<QPushButton>("btnLPrint"), Qt::LeftButton);
    for (int y = 0; y < 8; ++y) {
        const QByteArray expected = lines.at(y).left(4).toLatin1();
        for (int x = 0; x < 4; ++x)
            QCOMPARE(int(display()->CharAt(quint8(x), quint8(y))), int(quint8(expected[x])));
    }
}

void tst_Demo::memoLinesAndText()
{
    typeIntoMemo(QStringLiteral("AB\nCD\n"));
    // The closing Enter ends the second line and does not start a third in the list, while the
    // text keeps its final CR LF. An empty memo gives an empty list, not a list with one empty
    // string.
    QCOMPARE(FForm->MemoLines(), (QStringList{"AB", "CD"}));
    QCOMPARE(FForm->MemoText(), QStringLiteral("AB\r\nCD\r\n"));
    control<QPlainTextEdit>("Memo1")->clear();
    QCOMPARE(FForm->MemoLines(), QStringList());
    QCOMPARE(FForm->MemoText(), QString());
}

void tst_Demo::colorSchemeList()
{
    showForm();
    choose("cbPanelType", 2);
    // Read without waiting for idle: unlike the spin fields, this list has to act on the display
    // as soon as the item is chosen.
    QCOMPARE(display()->LCDColor(), lcdcWhiteOnBlue);
    QCOMPARE(display()->LCDForeColor(), 0xFFFFF0u);
    display()->APrint(0, QByteArrayLiteral("A"));
    QCOMPARE(glyphShownAt(0, 0), GlyphImageFromHex("7E1111117E"));

    // "lcdcCustom" keeps the current colours and only re-renders.
    choose("cbPanelType", 0);
    QCOMPARE(display()->LCDColor(), lcdcCustom);
    // Home leads straight from item 2 to item 0, so no other scheme is applied in between and the
    // colours still there must be those of lcdcWhiteOnBlue.
    QCOMPARE(display()->LCDForeColor(), 0xFFFFF0u);
    QCOMPARE(display()->LCDBackColor(), 0xF03030u);
    QCOMPARE(display()->LCDPanelColor(), 0xFF8000u);

    choose("cbPanelType", 5);
    QCOMPARE(display()->LCDColor(), lcdcBlackOnWhite);
    QCOMPARE(display()->LCDForeColor(), 0x202020u);
}

void tst_Demo::cursorTypeList()
{
    showForm();
    // Relies on the enum's values running without gaps in the order of the list, as the value
    // serves both as the index to choose and as the expected result.
    for (int type = lcduUnderline; type <= lcduInsert; ++type) {
        choose("cbCursorType", type);
        QCOMPARE(int(display()->CursorType()), type);
    }
}

void tst_Demo::characterSetTables()
{
    // Compares addresses: the first set is the built-in table itself, not a copy of it.
    QCOMPARE(&uCharacterSets::SC1602B(), &BuiltInCharacterSet());
    const QList<TGlyphEntry> &sharp = uCharacterSets::SharpPCE500();
    // 0x21 to 0x7E are 94 codes and 0xA0 to 0xDF are 64, together 158. As the loop also demands
    // rising codes within these two ranges, the count proves that each code occurs exactly once.
    QCOMPARE(sharp.size(), 158);
    int differences = 0;
    int previous = -1;
    for (const TGlyphEntry &entry : sharp) {
        QVERIFY(int(entry.code) > previous);
        previous = entry.code;
        QVERIFY((entry.code >= 0x21 && entry.code <= 0x7E) || (entry.code >= 0xA0 && entry.code <= 0xDF));
        // Two hex digits for each of the five dot columns.
        QCOMPARE(qstrlen(entry.hex), size_t(10));
        for (const TGlyphEntry &builtIn : BuiltInCharacterSet()) {
            // Counts codes that both tables define with different dots; a code found in just one
            // of them adds nothing.
            if (builtIn.code == entry.code && qstrcmp(builtIn.hex, entry.hex) != 0)
                ++differences;
        }
    }
    QCOMPARE(differences, 39);
    const QList<uCharacterSets::TCharacterSetPreset> &presets = uCharacterSets::Presets();
    QCOMPARE(presets.size(), 2);
    QCOMPARE(presets.at(0).name, QStringLiteral("SC1602B"));
    QCOMPARE(presets.at(1).name, QStringLiteral("SHARP PC-E500"));
}

void tst_Demo::characterSetSwitch()
{
    showForm();
    // An image that other code defined outside both sets.
    display()->SetFontImage(0xE0, 0x7F, 0x41, 0x41, 0x41, 0x7F, true);
    // One cell for each case: 0x41, 0x7E and 0xB0 are redrawn by the second set, while 0x7F and
    // 0xE0 are outside it and must look the same after both switches.
    display()->APrint(0, Bytes({0x41, 0x7E, 0x7F, 0xE0, 0xB0}));
    QCOMPARE(glyphShownAt(0, 0), GlyphImageFromHex("7E1111117E"));
    QCOMPARE(glyphShownAt(1, 0), GlyphImageFromHex("08082A1C08")); // right arrow
    QCOMPARE(glyphShownAt(2, 0), GlyphImageFromHex("081C2A0808")); // left arrow

    choose("cbLCDFont", 1);
    QCOMPARE(glyphShownAt(0, 0), GlyphImageFromHex("7C1211127C")); // pointed A
    QCOMPARE(glyphShownAt(1, 0), GlyphImageFromHex("0201020402")); // wave
    QCOMPARE(glyphShownAt(2, 0), GlyphImageFromHex("081C2A0808")); // 0x7F survives
    QCOMPARE(glyphShownAt(3, 0), GlyphImageFromHex("7F4141417F")); // not in the set
    QCOMPARE(glyphShownAt(4, 0), GlyphImageFromHex("0808080800"));

    // Going back has to restore the three changed glyphs, which means that the first set is
    // written over the second and not merely left selected.
    choose("cbLCDFont", 0);
    QCOMPARE(glyphShownAt(0, 0), GlyphImageFromHex("7E1111117E"));
    QCOMPARE(glyphShownAt(1, 0), GlyphImageFromHex("08082A1C08"));
    QCOMPARE(glyphShownAt(2, 0), GlyphImageFromHex("081C2A0808"));
    QCOMPARE(glyphShownAt(3, 0), GlyphImageFromHex("7F4141417F"));
    QCOMPARE(glyphShownAt(4, 0), GlyphImageFromHex("0808080808"));
}

void tst_Demo::popupMenuSavesToClipboard()
{
    showForm();
    typeIntoMemo(QStringLiteral("Hello"));
    QTest::mouseClick(control<QPushButton>("btnLPrint"), Qt::LeftButton);

    auto *menu = control<QMenu>("PopupMenu1");
    TDotrel *lcd = display();
    const QPoint at(20, 20);
    // Sent straight to the display with both the local and the global position, as a right click
    // would deliver it. The menu has to open without holding up sendEvent, because the key that
    // closes it is pressed afterwards.
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, lcd->mapToGlobal(at));
    QCoreApplication::sendEvent(lcd, &request);
    QTRY_VERIFY(menu->isVisible());
    QTest::keyClick(menu, Qt::Key_C); // the access key of "Save to &Clipboard"
    QTRY_VERIFY(!menu->isVisible());

    const QImage copied = QGuiApplication::clipboard()->image();
    QCOMPARE(copied.size(), QSize(389, 69));
    // Both pictures are brought to one pixel format first, since the clipboard may hand back
    // another format than the display's and the comparison should depend on the colours.
    QCOMPARE(copied.convertToFormat(QImage::Format_RGB32),
             lcd->Bitmap().convertToFormat(QImage::Format_RGB32));
    // The panel colour in the corner and a lit dot of the H in cell 0.
    QCOMPARE(copied.pixel(0, 0) & 0xFFFFFF, TColorToRgb(lcd->LCDPanelColor()) & 0xFFFFFF);
    // (6, 6) is the middle of the top left dot of cell 0 with size 3 and gap 1: border 4, gap 1,
    // half a dot 1. The left stroke of the H lights it.
    QCOMPARE(copied.pixel(6, 6) & 0xFFFFFF, TColorToRgb(lcd->LCDForeColor()) & 0xFFFFFF);
}

void tst_Demo::katakanaThroughTheForm()
{
    // Runs where the user's locale is Japanese (CTest runs it once more with LANG=ja_JP.UTF-8).
    if (uAnsiCodePage::SystemCodePage() != 932)
        QSKIP("the system's ANSI code page is not 932 (not a Japanese locale)");
    showForm();
    // Half-width katakana A, I, U, the prolonged sound mark and the full stop.
    typeIntoMemo(QString::fromUtf8("\uFF71\uFF72\uFF73\uFF70\uFF61"));
    QTest::mouseClick(control<QPushButton>("btnLPrint"), Qt::LeftButton);
    // In code page 932 these half-width characters are single bytes, each 0xFEC0 below its Unicode
    // value: U+FF71 becomes 0xB1 and U+FF61 becomes 0xA1.
    const QByteArray expected = Bytes({0xB1, 0xB2, 0xB3, 0xB0, 0xA1});
    for (int x = 0; x < expected.size(); ++x)
        QCOMPARE(int(display()->CharAt(quint8(x), 0)), int(quint8(expected[x])));
    QCOMPARE(glyphShownAt(0, 0), GlyphImageFromHex("01413D0907")); // katakana A
}

void tst_Demo::widerThanTheBoxScrolls()
{
    showForm();
    auto *box = control<QScrollArea>("ScrollBox1");
    QVERIFY(!box->horizontalScrollBar()->isVisible());
    setField("udColumns", 40);
    waitForIdle();
    // 1 + 4 * 241 = 965 pixels, well beyond the box's 591. At this cell size 24 columns still fit
    // with 581 pixels, and 25 need 605.
    QCOMPARE(display()->width(), 1 + 4 * (6 * 40 + 1));
    // The scroll bar may appear only after further events have been handled, so the check is
    // repeated for a while instead of being made once.
    QTRY_VERIFY(box->horizontalScrollBar()->isVisible());
    QVERIFY(box->horizontalScrollBar()->maximum() > 0);
    QCOMPARE(box->geometry(), QRect(3, 3, 591, 135));
}

// Supplies main(), which creates the application object and runs the test slots. The moc output is
// included below it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_Demo)
#include "tst_demo.moc"
