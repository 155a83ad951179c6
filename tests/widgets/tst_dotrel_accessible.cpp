// SPDX-License-Identifier: MIT
// The display through Qt's accessibility API, as a screen reader's bridge reads it: role, name,
// the cells' text, the caret, character geometry, and the events that announce changes.
//
// The events need an active accessibility bridge; CTest runs this test through
// atspi_session.sh, which gives it one (a session bus, the AT-SPI bus and an X server).
#include "dotreltestutil.h"

#include <QtGui/QAccessible>
#include <QtTest/QtTest>

using namespace uDotrel;
using namespace dotreltest;

// Lets table rows carry code: an Operation is a callable that takes the display, so it can be a
// column like any other value.
Q_DECLARE_METATYPE(dotreltest::Operation)

namespace {

// U+FFFD, the character expected for a cell whose code has no Unicode equivalent in the current
// map.
const QChar kReplacement(0xFFFD);

// Qt creates the interface on the first query and keeps it in its own cache, so callers must not
// delete it.
QAccessibleInterface *accessibleOf(TDotrel &d)
{
    return QAccessible::queryAccessibleInterface(&d);
}

// Passes a missing interface on as null, which the tests check before they use the result.
QAccessibleTextInterface *textOf(TDotrel &d)
{
    QAccessibleInterface *iface = accessibleOf(d);
    return iface ? iface->textInterface() : nullptr;
}

// What the update handler saw for the display under test, one line per event.
QObject *g_watched = nullptr;
// Globals, because the update handler is a plain function pointer and has no argument to carry a
// test object.
QStringList g_events;

// Turns each event into a line of text, so that a test can compare the whole sequence with a
// QStringList. It does not pass events on to the handler it replaces, so it should be installed
// only for the operation under test.
void recordEvent(QAccessibleEvent *event)
{
    // Other objects in the process can send events too; they must not end up in the list.
    if (event->object() != g_watched)
        return;
    switch (event->type()) {
    case QAccessible::TextUpdated: {
        const auto *update = static_cast<QAccessibleTextUpdateEvent *>(event);
        // The position is filled in first, then both strings in a single call, so a percent sign
        // followed by a digit in the removed text is not taken for a placeholder.
        g_events.append(QStringLiteral("update at %1: \"%2\" -> \"%3\"")
                            .arg(update->changePosition())
                            .arg(update->textRemoved(), update->textInserted()));
        break;
    }
    case QAccessible::TextCaretMoved:
        g_events.append(QStringLiteral("caret %1")
                            .arg(static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition()));
        break;
    default:
        // Kinds of event that no row expects are recorded as well, so an extra one makes the
        // comparison fail instead of going unnoticed.
        g_events.append(QStringLiteral("event 0x%1").arg(int(event->type()), 0, 16));
        break;
    }
}

} // namespace

class tst_DotrelAccessible : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void roleAndName();
    void text_data();
    void text();
    void caret_data();
    void caret();
    void boundaries();
    void characterGeometry();
    void events_data();
    void events();

private:
    // Set by initTestCase() and read by events() alone; the other tests query the interface
    // directly.
    bool m_bridge = false;
};

// Waits at most three seconds and stores the outcome instead of verifying it. A failure here would
// stop all the tests, though only events() depends on the bridge.
void tst_DotrelAccessible::initTestCase()
{
    // The bridge comes up once the event loop has run.
    m_bridge = QTest::qWaitFor([] { return QAccessible::isActive(); }, 3000);
}

void tst_DotrelAccessible::roleAndName()
{
    auto d = makeDisplay();
    d->setAccessibleName(QStringLiteral("Oven temperature"));
    QAccessibleInterface *iface = accessibleOf(*d);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::StaticText);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Oven temperature"));
    QVERIFY(iface->textInterface());
    // The display has text to read but offers no way to edit it, in keeping with its static text
    // role.
    QVERIFY(!iface->editableTextInterface());
}

// The cells as text: rows as lines, blanks at the end of each row left out, codes decoded through
// the display's character map.
void tst_DotrelAccessible::text_data()
{
    QTest::addColumn<QList<QByteArray>>("rows");
    QTest::addColumn<Operation>("setup");
    QTest::addColumn<QString>("expected");

    const Operation none = [](CountingDotrel &) {};
    // The Operation holds a reference to the map, not a copy, so the map has to live until text()
    // has run the row.
    const auto useMap = [](const TCharacterMap &map) {
        return Operation([&map](CountingDotrel &d) { d.SetCharacterMap(map); });
    };
    // The line break between the two rows stays even when both are empty, so a blank display has
    // one character.
    QTest::newRow("blank display") << QList<QByteArray>{} << none << QStringLiteral("\n");
    QTest::newRow("blanks at the end of rows left out") << QList<QByteArray>{"Hello", "  x  "} << none
                                                        << QStringLiteral("Hello\n  x");
    // The length is given because the zero codes would otherwise end the string after "A". Code 0
    // reads as a blank.
    QTest::newRow("blank cells between words stay") << QList<QByteArray>{QByteArray("A\0\0B", 4)} << none
                                                    << QStringLiteral("A  B\n");
    QTest::newRow("whole row of text") << QList<QByteArray>{"0123456789ABCDEF", "x"} << none
                                       << QStringLiteral("0123456789ABCDEF\nx");
    QTest::newRow("half-width katakana") << QList<QByteArray>{"\xB6\xC0\xB6\xC5"} << none
                                         << QStringLiteral("ｶﾀｶﾅ\n");
    QTest::newRow("yen sign and arrows") << QList<QByteArray>{"\x5C\x7E\x7F"} << none
                                         << QStringLiteral("¥→←\n");
    // The literal is split because a hex escape takes every hex digit that follows, and B is one.
    // Codes 0x01, 0x0F and 0xE0 each become the replacement character; arg() fills all three %1 at
    // once.
    QTest::newRow("user glyphs and unknown codes") << QList<QByteArray>{"A\x01" "B\x0F\xE0"} << none
                                                   << QStringLiteral("A%1B%1%1\n").arg(kReplacement);
    QTest::newRow("ROM A00 map") << QList<QByteArray>{"20\xDF" "C \xE1"} << useMap(TCharacterMap::HD44780A00())
                                 << QStringLiteral("20ﾟC ä\n");
    // The bell lies outside the 16-bit range and takes two QChars, so this text counts 4 + 2 + 1 =
    // 7. Code 0x5C is a backslash in this map but a yen sign in the default one.
    QTest::newRow("ROM A02 map") << QList<QByteArray>{"C:\\ \x98"} << useMap(TCharacterMap::HD44780A02())
                                 << QStringLiteral("C:\\ \U0001F514\n");
}

void tst_DotrelAccessible::text()
{
    QFETCH(QList<QByteArray>, rows);
    QFETCH(Operation, setup);
    QFETCH(QString, expected);

    auto d = makeDisplay(16, 2, rows);
    // Runs after the rows are filled, so a new map has to apply to cells that are already on the
    // display.
    setup(*d);
    QAccessibleTextInterface *text = textOf(*d);
    QVERIFY(text);
    QCOMPARE(text->text(0, text->characterCount()), expected);
    // Offsets count QChars, line breaks included, as QString::size() does.
    QCOMPARE(text->characterCount(), int(expected.size()));
    // The end offset is exclusive: "Hello\n  x" gives "ll". For a blank display both offsets lie
    // past the end, and the result has to be empty.
    QCOMPARE(text->text(2, 4), expected.mid(2, 2));
}

// The cursor is the caret while it is shown, wherever it blinks; -1 when hidden.
void tst_DotrelAccessible::caret_data()
{
    QTest::addColumn<QList<QByteArray>>("rows");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QPoint>("cell");
    QTest::addColumn<int>("expected");

    // Reads as "Hi\nabcdef": the first row takes offsets 0 and 1, the line break 2, and the second
    // row starts at 3.
    const QList<QByteArray> two{"Hi", "abcdef"};
    QTest::newRow("hidden") << two << false << QPoint(3, 1) << -1;
    QTest::newRow("first cell") << two << true << QPoint(0, 0) << 0;
    // Column 2 of the second row is 3 + 2 = 5.
    QTest::newRow("second row") << two << true << QPoint(2, 1) << 5;
    // Column 10 has no character of its own, so the caret falls back to the end of the row's text,
    // offset 2.
    QTest::newRow("in the blanks after the text") << two << true << QPoint(10, 0) << 2;
    // Column 15 still holds a character, the 'F', so the caret is at 15 and not at the line break,
    // 16.
    QTest::newRow("after the last cell of a full row")
        << QList<QByteArray>{"0123456789ABCDEF"} << true << QPoint(15, 0) << 15;
}

void tst_DotrelAccessible::caret()
{
    QFETCH(QList<QByteArray>, rows);
    QFETCH(bool, shown);
    QFETCH(QPoint, cell);
    QFETCH(int, expected);

    auto d = makeDisplay(16, 2, rows);
    d->CursorPos()->SetX(quint8(cell.x()));
    d->CursorPos()->SetY(quint8(cell.y()));
    d->SetShowCursor(shown);
    QAccessibleTextInterface *text = textOf(*d);
    QVERIFY(text);
    QCOMPARE(text->cursorPosition(), expected);
    // Switching the blinking off must not move the caret or hide it from a reader.
    d->SetCursorBlink(false);
    QCOMPARE(text->cursorPosition(), expected);
}

// Characters, words and lines come from Qt's own helpers over the text.
void tst_DotrelAccessible::boundaries()
{
    // In this text "World" is 6 to 10, the line break 11 and "second" 12 to 17. The ends reported
    // are exclusive, hence 11 for the word.
    auto d = makeDisplay(16, 2, {"Hello World", "second"});
    QAccessibleTextInterface *text = textOf(*d);
    QVERIFY(text);
    // Starting from -1, an offset that a call leaves unset cannot pass for a real one.
    int start = -1;
    int end = -1;
    QCOMPARE(text->textAtOffset(7, QAccessible::WordBoundary, &start, &end), QStringLiteral("World"));
    QCOMPARE(start, 6);
    QCOMPARE(end, 11);
    QCOMPARE(text->textAtOffset(14, QAccessible::LineBoundary, &start, &end), QStringLiteral("second"));
    QCOMPARE(start, 12);
    QCOMPARE(text->textAtOffset(4, QAccessible::CharBoundary, &start, &end), QStringLiteral("o"));
    // The space between the words counts as a segment of its own, so it comes next after "Hello",
    // not "World".
    QCOMPARE(text->textAfterOffset(4, QAccessible::WordBoundary, &start, &end), QStringLiteral(" "));
}

// Each character's rectangle is its cell, in screen coordinates; points map back to offsets.
void tst_DotrelAccessible::characterGeometry()
{
    auto d = makeDisplay(16, 2, {"Hello World", "ab"});
    // Away from the screen's corner, widget coordinates cannot pass for screen coordinates.
    d->move(100, 50);
    QAccessibleTextInterface *text = textOf(*d);
    QVERIFY(text);
    // Default geometry: dots 3 pixels, gaps 1, so a pitch of 4; cells 6 x 8 pitches apart, one
    // pitch in from the edge, 5 x 7 dots with their gaps.
    const QSize cell(5 * 3 + 6 * 1, 7 * 3 + 8 * 1);
    const QPoint origin = d->mapToGlobal(QPoint(4, 4));
    QCOMPARE(text->characterRect(6), QRect(origin + QPoint(6 * 24, 0), cell));  // 'W'
    // The second row starts at offset 12, after eleven characters and the line break, so 13 is its
    // column 1: 6 * 4 = 24 pixels right and 8 * 4 = 32 down.
    QCOMPARE(text->characterRect(13), QRect(origin + QPoint(24, 32), cell));    // 'b'
    // Offset 14 has no character, but a caret can stand there; it gets the blank cell after "ab".
    QCOMPARE(text->characterRect(14), QRect(origin + QPoint(2 * 24, 32), cell)); // end of text
    QCOMPARE(text->offsetAtPoint(origin + QPoint(6 * 24 + 10, 10)), 6);
    QCOMPARE(text->offsetAtPoint(origin + QPoint(24 + 10, 32 + 10)), 13);
    // A point on a blank that is left out of the text maps to the end of its row, as the caret
    // does.
    QCOMPARE(text->offsetAtPoint(origin + QPoint(10 * 24, 32 + 10)), 14);      // trimmed blank
    QCOMPARE(text->offsetAtPoint(origin - QPoint(2, 2)), -1);                  // the frame
}

// One event per change, none when what a reader would read is the same. Changes made before
// control returns to the event loop are announced together.
void tst_DotrelAccessible::events_data()
{
    QTest::addColumn<QList<QByteArray>>("rows");
    QTest::addColumn<Operation>("before");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QStringList>("expected");

    const Operation none = [](CountingDotrel &) {};
    const Operation showCursor = [](CountingDotrel &d) { d.SetShowCursor(true); };
    QTest::newRow("print into a blank row")
        << QList<QByteArray>{} << none << Operation([](CountingDotrel &d) { d.LPrint(0, 0, "Hi"); })
        << QStringList{R"(update at 0: "" -> "Hi")"};
    QTest::newRow("print the same text again")
        << QList<QByteArray>{"Hi"} << none << Operation([](CountingDotrel &d) { d.LPrint(0, 0, "Hi"); })
        << QStringList{};
    QTest::newRow("print blanks after the text")
        << QList<QByteArray>{"Hi"} << none << Operation([](CountingDotrel &d) { d.LPrint(2, 0, "   "); })
        << QStringList{};
    // Only the part that differs is announced: "Hello" and "Hallo" share the start "H" and the end
    // "llo".
    QTest::newRow("overwrite one character")
        << QList<QByteArray>{"Hello"} << none << Operation([](CountingDotrel &d) { d.LPrint(1, 0, "a"); })
        << QStringList{R"(update at 1: "e" -> "a")"};
    QTest::newRow("two prints in one go")
        << QList<QByteArray>{} << none
        << Operation([](CountingDotrel &d) {
               d.LPrint(0, 0, "ab");
               d.LPrint(2, 0, "cd");
           })
        << QStringList{R"(update at 0: "" -> "abcd")"};
    // The text is compared with what was last announced, so a change that is gone by then leaves
    // nothing to report.
    QTest::newRow("a print undone in the same go")
        << QList<QByteArray>{} << none
        << Operation([](CountingDotrel &d) {
               d.LPrint(0, 0, "ab");
               d.ClearLine(0);
           })
        << QStringList{};
    // The second row starts at offset 3, after "Hi" and its line break, which remains.
    QTest::newRow("clear a line")
        << QList<QByteArray>{"Hi", "There"} << none << Operation([](CountingDotrel &d) { d.ClearLine(1); })
        << QStringList{R"(update at 3: "There" -> "")"};
    // The old and new text share neither a start nor an end, so all of it is replaced. The line
    // breaks belong to the text, hence ordinary string literals here instead of raw ones.
    QTest::newRow("scroll up")
        << QList<QByteArray>{"AB", "CD"} << none << Operation([](CountingDotrel &d) { d.ScrollUp(1); })
        << QStringList{"update at 0: \"AB\nCD\" -> \"CD\n\""};
    // "Hello\n" becomes "Hel\n"; the line break that both end with is not part of the change.
    QTest::newRow("fewer columns")
        << QList<QByteArray>{"Hello"} << none << Operation([](CountingDotrel &d) { d.SetLCDColumns(3); })
        << QStringList{R"(update at 3: "lo" -> "")"};
    QTest::newRow("new colours")
        << QList<QByteArray>{"Hi"} << none
        << Operation([](CountingDotrel &d) { d.SetLCDColor(lcdcWhiteOnBlue); }) << QStringList{};
    // A glyph changes how a code looks, not which character it stands for.
    QTest::newRow("new glyph for a code on the display")
        << QList<QByteArray>{"Hi"} << none
        << Operation([](CountingDotrel &d) { d.SetFontImage('H', 1, 2, 3, 4, 5, true); })
        << QStringList{};
    // Code 0xE1 is unknown to the default map and "ä" in this one, so the text changes although no
    // cell does.
    QTest::newRow("another character map")
        << QList<QByteArray>{"x\xE1"} << none
        << Operation([](CountingDotrel &d) { d.SetCharacterMap(TCharacterMap::HD44780A00()); })
        << QStringList{QStringLiteral("update at 1: \"%1\" -> \"ä\"").arg(kReplacement)};
    QTest::newRow("the same character map")
        << QList<QByteArray>{"x\xE1"} << none
        << Operation([](CountingDotrel &d) { d.SetCharacterMap(TCharacterMap::BuiltIn()); })
        << QStringList{};
    QTest::newRow("show the cursor")
        << QList<QByteArray>{"Hi"} << none << showCursor << QStringList{"caret 0"};
    QTest::newRow("hide the cursor")
        << QList<QByteArray>{"Hi"} << showCursor
        << Operation([](CountingDotrel &d) { d.SetShowCursor(false); }) << QStringList{"caret -1"};
    // Two calls, one event: the position and the repaint are announced together.
    QTest::newRow("move the shown cursor, then repaint")
        << QList<QByteArray>{"Hi"} << showCursor
        << Operation([](CountingDotrel &d) {
               d.CursorPos()->SetX(1);
               d.Invalidate();
           })
        << QStringList{"caret 1"};
    QTest::newRow("stop the shown cursor's blinking")
        << QList<QByteArray>{"Hi"} << showCursor
        << Operation([](CountingDotrel &d) { d.SetCursorBlink(false); }) << QStringList{};
}

void tst_DotrelAccessible::events()
{
    QFETCH(QList<QByteArray>, rows);
    QFETCH(Operation, before);
    QFETCH(Operation, operation);
    QFETCH(QStringList, expected);

    if (!m_bridge)
        QSKIP("no accessibility bridge is active; run under atspi_session.sh");

    // Announcements wait for the event loop; these deliver them without waiting.
    const auto announce = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); };
    auto d = makeDisplay(16, 2, rows);
    QVERIFY(accessibleOf(*d)); // what a reader could read from now on
    before(*d);
    // Sends out what the setup has caused before recording starts, so it cannot show up among the
    // expected events.
    announce();
    g_watched = d.get();
    g_events.clear();
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(recordEvent);
    operation(*d);
    // A copy taken before delivery; the check below uses it to show that nothing is announced from
    // inside the operation itself.
    const QStringList beforeTheEventLoop = g_events;
    announce();
    // Restored before the comparisons, because a failing QCOMPARE returns at once and would leave
    // recordEvent() installed, with g_watched pointing at a deleted display.
    QAccessible::installUpdateHandler(previous);
    g_watched = nullptr;
    QCOMPARE(beforeTheEventLoop, QStringList());
    QCOMPARE(g_events, expected);
}

QTEST_MAIN(tst_DotrelAccessible)
#include "tst_dotrel_accessible.moc"
