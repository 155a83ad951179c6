// SPDX-License-Identifier: MIT
#include "keypad.h"
#include "uDotrel.h"

#include <QtTest/QtTest>

using uDotrel::Keypad;

// The keys a display with a keypad takes from the keyboard, as the client would read them.
class tst_DotrelKeypad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keysPressTheKeypad_data();
    void keysPressTheKeypad();
    void unsetKeypadRestoresFocusPolicy();
};

// One scripted keyboard step. Click is a press followed by its release; the other kinds send a
// single event.
struct KeyAction
{
    enum Kind { Click, Press, AutoRepeat, Release } kind;
    Qt::Key key;
};
using KeyActions = QList<KeyAction>;
// Registers the list with Qt's meta-type system, which QTest::addColumn and QFETCH need to carry
// it.
Q_DECLARE_METATYPE(KeyActions)

static QString eventsOf(Keypad &keypad)
{
    QStringList events;
    Keypad::Event event;
    // Empties the queue while reading it: peek fills event without removing it, so pop has to
    // follow or the loop would meet the same event again. A click on the left arrow comes out as
    // "+Left -Left".
    while (keypad.peek(event)) {
        events << (event.pressed ? QLatin1Char('+') : QLatin1Char('-')) + Keypad::nameOf(event.key);
        keypad.pop();
    }
    return events.join(QLatin1Char(' '));
}

void tst_DotrelKeypad::keysPressTheKeypad_data()
{
    QTest::addColumn<bool>("withKeypad");
    QTest::addColumn<KeyActions>("actions");
    QTest::addColumn<QString>("events");

    QTest::newRow("arrows") << true
                            << KeyActions{{KeyAction::Click, Qt::Key_Left}, {KeyAction::Click, Qt::Key_Right},
                                          {KeyAction::Click, Qt::Key_Up}, {KeyAction::Click, Qt::Key_Down}}
                            << QStringLiteral("+Left -Left +Right -Right +Up -Up +Down -Down");
    // Return and Enter are two Qt keys but one key of the keypad, so both give +Enter -Enter.
    QTest::newRow("return, enter, escape")
        << true
        << KeyActions{{KeyAction::Click, Qt::Key_Return}, {KeyAction::Click, Qt::Key_Enter},
                      {KeyAction::Click, Qt::Key_Escape}}
        << QStringLiteral("+Enter -Enter +Enter -Enter +Escape -Escape");
    // The repeats add no events, and the window must not see them either.
    QTest::newRow("held key, keyboard repeats ignored")
        << true
        << KeyActions{{KeyAction::Press, Qt::Key_Up}, {KeyAction::AutoRepeat, Qt::Key_Up},
                      {KeyAction::AutoRepeat, Qt::Key_Up}, {KeyAction::Release, Qt::Key_Up}}
        << QStringLiteral("+Up -Up");
    QTest::newRow("two keys overlapping")
        << true
        << KeyActions{{KeyAction::Press, Qt::Key_Left}, {KeyAction::Press, Qt::Key_Escape},
                      {KeyAction::Release, Qt::Key_Left}, {KeyAction::Release, Qt::Key_Escape}}
        << QStringLiteral("+Left +Escape -Left -Escape");
    QTest::newRow("other key untouched")
        << true << KeyActions{{KeyAction::Click, Qt::Key_A}, {KeyAction::Click, Qt::Key_Space}}
        << QString();
    QTest::newRow("no keypad") << false << KeyActions{{KeyAction::Click, Qt::Key_Left}} << QString();
}

void tst_DotrelKeypad::keysPressTheKeypad()
{
    QFETCH(bool, withKeypad);
    QFETCH(KeyActions, actions);
    QFETCH(QString, events);

    QWidget window;
    // A child of the window, so key events the display ignores propagate there. The window also
    // deletes it.
    auto *display = new uDotrel::TDotrel(&window);
    // Sees the keys the display leaves alone.
    struct KeySink : QObject
    {
        QList<int> seen;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::KeyPress)
                seen << static_cast<QKeyEvent *>(event)->key();
            return false;
        }
    } sink;
    // Filtering the window, not the display, records just what was passed on.
    window.installEventFilter(&sink);
    // Declared after the window, so it is destroyed while the display still exists and the display
    // has to let go of it.
    Keypad keypad;
    if (withKeypad)
        display->setKeypad(&keypad);
    for (const KeyAction &action : actions) {
        switch (action.kind) {
        case KeyAction::Click:
            QTest::keyClick(display, action.key);
            break;
        case KeyAction::Press:
            QTest::keyPress(display, action.key);
            break;
        // QTest::keyPress cannot mark a repeat, so the event is built by hand with its last
        // argument, the auto-repeat flag, set.
        case KeyAction::AutoRepeat: {
            QKeyEvent repeat(QEvent::KeyPress, action.key, Qt::NoModifier, QString(), true);
            QCoreApplication::sendEvent(display, &repeat);
            break;
        }
        case KeyAction::Release:
            QTest::keyRelease(display, action.key);
            break;
        }
    }
    QCOMPARE(eventsOf(keypad), events);
    // Each data row releases what it presses, so no key may still count as held.
    QCOMPARE(keypad.downKeys(), quint8(0));
    // Keys the keypad does not take go on to the parent, as without a keypad.
    if (events.isEmpty())
        QVERIFY(!sink.seen.isEmpty());
    else
        QVERIFY(sink.seen.isEmpty());
}

void tst_DotrelKeypad::unsetKeypadRestoresFocusPolicy()
{
    uDotrel::TDotrel display;
    // Differs from the StrongFocus that comes with a keypad, so a missed restore shows up.
    display.setFocusPolicy(Qt::ClickFocus);
    QSignalSpy changed(&display, &uDotrel::TDotrel::keypadChanged);
    {
        Keypad keypad;
        display.setKeypad(&keypad);
        QCOMPARE(display.focusPolicy(), Qt::StrongFocus);
    }
    // A keypad deleted under the display is dropped, as if unset.
    QCOMPARE(display.keypad(), nullptr);
    QCOMPARE(display.focusPolicy(), Qt::ClickFocus);
    // One signal for attaching the keypad, one for its deletion at the end of the block.
    QCOMPARE(changed.count(), 2);
}

QTEST_MAIN(tst_DotrelKeypad)
#include "tst_dotrel_keypad.moc"
