// SPDX-License-Identifier: MIT
// Thousands of random actions on the real form with the event loop running: spin fields stepped,
// set and typed into, lists and check boxes changed, memo text, the three buttons and the pop-up
// command. After every idle moment the display must agree with the panel.
//
// DOTREL_MONKEY_ACTIONS=<n> runs n actions (long runs); DOTREL_MONKEY_SEED=<s> replays seed s.
#include "formtestutil.h"
#include "uDotrel.h"
#include "uStyles.h"

#include <QtCore/QRandomGenerator>
#include <QtGui/QAction>
#include <QtGui/QContextMenuEvent>
#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

using namespace uDotrel;
using formtest::TIdleCountingForm;

namespace {

// Names by which form.control finds the widgets. Monkey draws an index with the array length
// written as a literal, below(10) here, below(3) for the lists and the buttons and below(2) for
// the check boxes, so an added entry is not drawn until its literal changes too.
const char *const kSpinFields[] = {"udColumns", "udRows", "udCellSize", "udCellGap",
                                   "udPaddingLeft", "udPaddingRight", "udPaddingTop",
                                   "udPaddingBottom", "udPosX", "udPosY"};
const char *const kLists[] = {"cbPanelType", "cbLCDFont", "cbCursorType"};
const char *const kCheckBoxes[] = {"chbShowCursor", "chbCursorBlink"};
const char *const kButtons[] = {"btnAPrint", "btnLPrint", "btnClear"};
// ASCII, half-width katakana, an emoji, a combining mark, kanji, a line break.
const char *const kMemoPieces[] = {"Hello", " ", "\xEF\xBD\xB1\xEF\xBD\xB2", "\xF0\x9F\x98\x80",
                                   "e\xCC\x81", "\xE6\xBC\xA2", "\n", "0123456789"};

// Gives the fallback when the variable is unset, is not a number, does not fit an int, or is zero
// or negative: DOTREL_MONKEY_SEED=0 runs seed 1.
int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// Changes the form with act and checks it with disagreement; the caller lets the form go idle in
// between, because display and panel need agree only after that. The random choices all come from
// rng, so adding, removing or reordering a draw changes what an existing seed replays.
class Monkey
{
public:
    Monkey(TIdleCountingForm &form, quint32 seed) : form(form), rng(seed) {}

    // What it did.
    QString act()
    {
        // Of the twelve values, three go to the spin fields, two to the lists, one to the check
        // boxes, two to the memo, three to the buttons and one, 11, to the pop-up command.
        switch (below(12)) {
        case 0:
        case 1:
        case 2:
            return spin();
        case 3:
        case 4:
            return list();
        case 5:
            return checkBox();
        case 6:
        case 7:
            return memo();
        case 8:
        case 9:
        case 10: {
            const char *name = kButtons[below(3)];
            QTest::mouseClick(form.control<QPushButton>(name), Qt::LeftButton);
            return QString::fromLatin1(name);
        }
        default:
            return popupCommand();
        }
    }

    // Empty when the display agrees with the panel, otherwise the first difference.
    QString disagreement() const
    {
        const TDotrel *d = form.control<TDotrel>("Dotrel");
        const auto spinValue = [this](const char *name) { return form.control<QSpinBox>(name)->value(); };
        const auto checked = [this](const char *name) { return form.control<QCheckBox>(name)->isChecked(); };
        const auto index = [this](const char *name) { return form.control<QComboBox>(name)->currentIndex(); };
        // Flags and enumerations are held as int so that one comparison serves them all. For the
        // cursor type and colour scheme this means the list's item order must match the numeric
        // values the display uses. Width and height are checked against the display's own
        // NaturalSize, not against a panel field.
        const struct
        {
            const char *what;
            int shown;
            int panel;
        } pairs[] = {
            {"columns", d->LCDColumns(), spinValue("udColumns")},
            {"rows", d->LCDRows(), spinValue("udRows")},
            {"cell size", d->CellSize(), spinValue("udCellSize")},
            {"cell gap", d->CellGap(), spinValue("udCellGap")},
            {"padding left", d->Padding()->Left(), spinValue("udPaddingLeft")},
            {"padding right", d->Padding()->Right(), spinValue("udPaddingRight")},
            {"padding top", d->Padding()->Top(), spinValue("udPaddingTop")},
            {"padding bottom", d->Padding()->Bottom(), spinValue("udPaddingBottom")},
            {"cursor X", d->CursorPos()->X(), spinValue("udPosX")},
            {"cursor Y", d->CursorPos()->Y(), spinValue("udPosY")},
            {"cursor X limit", d->CursorPos()->MaxX(), form.control<QSpinBox>("udPosX")->maximum()},
            {"cursor Y limit", d->CursorPos()->MaxY(), form.control<QSpinBox>("udPosY")->maximum()},
            {"cursor shown", d->ShowCursor(), checked("chbShowCursor")},
            {"cursor blinks", d->CursorBlink(), checked("chbCursorBlink")},
            {"cursor type", d->CursorType(), index("cbCursorType")},
            {"colour scheme", d->LCDColor(), index("cbPanelType")},
            {"width", d->width(), d->NaturalSize().width()},
            {"height", d->height(), d->NaturalSize().height()},
        };
        for (const auto &pair : pairs)
            if (pair.shown != pair.panel)
                return QStringLiteral("%1: the display has %2, the panel %3")
                    .arg(QLatin1String(pair.what)).arg(pair.shown).arg(pair.panel);
        return QString();
    }

private:
    // Returns 0 to n - 1; n must be positive.
    int below(int n) { return int(rng.bounded(quint32(n))); }

    // One draw in four presses a key, one sets a value and two type text.
    QString spin()
    {
        const char *name = kSpinFields[below(10)];
        auto *field = form.control<QSpinBox>(name);
        switch (below(4)) {
        case 0: {
            static const Qt::Key keys[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown};
            const Qt::Key key = keys[below(4)];
            field->setFocus(Qt::TabFocusReason);
            QTest::keyClick(field, key);
            return QStringLiteral("%1: key %2").arg(QLatin1String(name)).arg(key, 0, 16);
        }
        case 1: {
            // Reaches three past either end: for a range of 1 to 40, below(46) gives 0 to 45 and
            // the value runs from -2 to 43. QSpinBox clamps it, while the returned text records
            // the value asked for.
            const int value = field->minimum() - 3 + below(field->maximum() - field->minimum() + 7);
            field->setValue(value);
            return QStringLiteral("%1 := %2").arg(QLatin1String(name)).arg(value);
        }
        default: {
            static const char keys[] = "0123456789-+ a";
            QString typed;
            // The length, 0 to 4, is drawn once, so the field may also be left with nothing typed.
            // The -1 below keeps the literal's closing NUL out of the draw.
            for (int i = below(5); i > 0; --i)
                typed += QLatin1Char(keys[below(int(sizeof keys) - 1)]);
            formtest::typeIntoField(field, typed);
            return QStringLiteral("%1: typed \"%2\"").arg(QLatin1String(name), typed);
        }
        }
    }

    // Moves the selection by keyboard without opening the list. A key that has nowhere to go, such
    // as Up on the first item, leaves the index alone, and the check that follows still applies.
    QString list()
    {
        const char *name = kLists[below(3)];
        auto *combo = form.control<QComboBox>(name);
        static const Qt::Key keys[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End};
        const Qt::Key key = keys[below(4)];
        combo->setFocus(Qt::TabFocusReason);
        QTest::keyClick(combo, key);
        return QStringLiteral("%1: key %2").arg(QLatin1String(name)).arg(key, 0, 16);
    }

    QString checkBox()
    {
        const char *name = kCheckBoxes[below(2)];
        QTest::mouseClick(form.control<QCheckBox>(name), Qt::LeftButton);
        return QStringLiteral("%1 clicked").arg(QLatin1String(name));
    }

    QString memo()
    {
        auto *memo = form.control<QPlainTextEdit>("Memo1");
        // A quarter of the calls type into the existing text; the others replace it whole.
        if (below(4) == 0) {
            memo->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(memo, QStringLiteral("ab"));
            QTest::keyClick(memo, Qt::Key_Return);
            return QStringLiteral("memo: typed");
        }
        QString text;
        // Joins 0 to 29 pieces. They are UTF-8 bytes, hence fromUtf8; the size reported below
        // counts UTF-16 units, so the emoji adds two.
        for (int i = below(30); i > 0; --i)
            text += QString::fromUtf8(kMemoPieces[below(8)]);
        // One replaced text in ten ends in a run of 20,000 letters without a line break.
        if (below(10) == 0)
            text += QString(20000, u'W');
        memo->setPlainText(text);
        return QStringLiteral("memo: %1 characters").arg(text.size());
    }

    QString popupCommand()
    {
        // Seven calls in eight trigger the action directly; the eighth opens the menu.
        if (below(8) != 0) {
            form.control<QAction>("N1")->trigger();
            return QStringLiteral("Save to Clipboard");
        }
        // Through the real menu and its access key.
        auto *display = form.control<TDotrel>("Dotrel");
        auto *menu = form.control<QMenu>("PopupMenu1");
        const QPoint at(5, 5);
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, display->mapToGlobal(at));
        QCoreApplication::sendEvent(display, &request);
        // Keeps the event loop running until the menu shows, as the access key below has to reach
        // an open menu.
        if (!QTest::qWaitFor([menu] { return menu->isVisible(); }))
            return QStringLiteral("pop-up menu did not open");
        QTest::keyClick(menu, Qt::Key_C);
        return QStringLiteral("pop-up menu: Save to Clipboard");
    }

    // Held by reference, so the form must outlive the Monkey; randomActions declares the form
    // first.
    TIdleCountingForm &form;
    QRandomGenerator rng;
};

} // namespace

class tst_DemoMonkey : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN constructs the test object before it starts the run, so the variable is in place
    // when Qt Test reads it. The limit is seven days in milliseconds, 604,800,000, which still
    // fits an int; 25 days would not.
    tst_DemoMonkey()
    {
        // Long runs outlast Qt Test's watchdog.
        if (qEnvironmentVariableIsSet("DOTREL_MONKEY_ACTIONS"))
            qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(7 * 24 * 3600 * 1000));
    }

private Q_SLOTS:
    void initTestCase();
    void randomActions();
};

// Runs before randomActions builds its form. If the style cannot be set, Qt Test does not go on to
// the test slot.
void tst_DemoMonkey::initTestCase()
{
    QVERIFY(TStyleManager::TrySetStyle(QStringLiteral("Slate Classico")));
}

void tst_DemoMonkey::randomActions()
{
    const int actions = envInt("DOTREL_MONKEY_ACTIONS", 2000);
    const quint32 seed = quint32(envInt("DOTREL_MONKEY_SEED", 1));

    TIdleCountingForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Lets the form settle first, so that the first check judges the first action and not the
    // start-up state.
    QVERIFY(form.waitForIdle());

    Monkey monkey(form, seed);
    QStringList recent;
    for (int i = 0; i < actions; ++i) {
        recent.append(monkey.act());
        if (recent.size() > 5)
            recent.removeFirst();
        // The order matters: disagreement is asked only once an idle moment has come, and a form
        // that never gets there is itself a failure.
        QString problem = form.waitForIdle() ? monkey.disagreement()
                                             : QStringLiteral("no idle moment came");
        // Actions count from 0, so replaying a failure at action 41 takes the same seed and at
        // least 42 actions. The message lists up to five actions, the last being the one that
        // failed.
        if (!problem.isEmpty())
            QFAIL(qPrintable(QStringLiteral("seed %1, action %2: %3\n   last actions: %4")
                                 .arg(seed).arg(i).arg(problem, recent.join(QLatin1String("; ")))));
    }
    qInfo("demo monkey: %d actions", actions);
}

QTEST_MAIN(tst_DemoMonkey)
#include "tst_demo_monkey.moc"
