// SPDX-License-Identifier: MIT
// DotMatrixDisplay from QML: its properties and their signals, printing and the text operations,
// Unicode to display codes and back, charAt. The pictures are checked by tst_quick_grab.
import QtQuick
import QtTest
import Dotrel

TestCase {
    id: testCase
    name: "DotMatrixDisplay"
    width: 400
    height: 200
    visible: true
    when: windowShown

    Component {
        id: displayComponent
        DotMatrixDisplay {}
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // 20 x 4 with four full lines and the cursor in the last cell, written in two orders.
    Component {
        id: sizeBeforeText
        DotMatrixDisplay {
            columns: 20
            rows: 4
            text: "ABCDEFGHIJKLMNOPQRST\nabcdefghijklmnopqrst\n01234567890123456789\nUVWXYZ uvwxyz 987654"
            cursorVisible: true
            cursorX: 19
            cursorY: 3
        }
    }

    Component {
        id: sizeAfterText
        DotMatrixDisplay {
            text: "ABCDEFGHIJKLMNOPQRST\nabcdefghijklmnopqrst\n01234567890123456789\nUVWXYZ uvwxyz 987654"
            cursorVisible: true
            cursorX: 19
            cursorY: 3
            columns: 20
            rows: 4
        }
    }

    // A fresh display per test.
    function makeDisplay(properties) {
        const display = createTemporaryObject(displayComponent, testCase, properties || {})
        verify(display)
        return display
    }

    function spyOn(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, {target: target, signalName: signalName})
    }

    // The codes of row y, in hex pairs, for readable failures.
    function codesOf(display, y) {
        let out = []
        for (let x = 0; x < display.columns; ++x)
            out.push(display.charAt(x, y).toString(16).padStart(2, "0"))
        return out.join(" ")
    }

    function hexOf(codes) {
        return codes.map(c => c.toString(16).padStart(2, "0")).join(" ")
    }

    // ------------------------------------------------------------------------------------------
    // Properties and their notify signals

    function test_changeSignals_data() {
        return [
            {tag: "columns", property: "columns", value: 20},
            {tag: "rows", property: "rows", value: 4},
            {tag: "cellSize", property: "cellSize", value: 5},
            {tag: "cellGap", property: "cellGap", value: 0},
            {tag: "dotRows", property: "dotRows", value: 8},
            {tag: "padding", property: "padding", value: 2},
            {tag: "leftPadding", property: "leftPadding", value: 3},
            {tag: "topPadding", property: "topPadding", value: 3},
            {tag: "rightPadding", property: "rightPadding", value: 3},
            {tag: "bottomPadding", property: "bottomPadding", value: 3},
            {tag: "colorScheme", property: "colorScheme", value: DotMatrixDisplay.WhiteOnBlue},
            {tag: "foregroundColor", property: "foregroundColor", value: "#ff0000"},
            {tag: "backgroundColor", property: "backgroundColor", value: "#00ff00"},
            {tag: "panelColor", property: "panelColor", value: "#0000ff"},
            {tag: "cursorVisible", property: "cursorVisible", value: true},
            {tag: "cursorBlinking", property: "cursorBlinking", value: false},
            {tag: "cursorShape", property: "cursorShape", value: DotMatrixDisplay.Underline},
            {tag: "cursorX", property: "cursorX", value: 5},
            {tag: "cursorY", property: "cursorY", value: 1},
            {tag: "characterSet", property: "characterSet", value: DotMatrixDisplay.SharpPCE500},
            {tag: "unmappableCode", property: "unmappableCode", value: 0x20},
            {tag: "text", property: "text", value: "Hello\nWorld"},
        ]
    }

    // One signal for a change, none for writing the same value again.
    function test_changeSignals(data) {
        const display = makeDisplay()
        const spy = spyOn(display, data.property + "Changed")
        display[data.property] = data.value
        compare(spy.count, 1, "after the change")
        display[data.property] = data.value
        compare(spy.count, 1, "after writing the same value")
    }

    // A property the display's model changes by a rule of another property's setter.
    function test_changeSignalsByOtherRoutes_data() {
        return [
            {tag: "foregroundColor by a scheme", property: "foregroundColor",
             change: d => { d.colorScheme = DotMatrixDisplay.BlackOnWhite }},
            {tag: "panelColor by a scheme", property: "panelColor",
             change: d => { d.colorScheme = DotMatrixDisplay.WhiteOnBlack }},
            {tag: "colorScheme by a colour", property: "colorScheme",
             change: d => { d.backgroundColor = "#123456" }},
            {tag: "cursorX pulled in by fewer columns", property: "cursorX",
             setup: d => { d.cursorX = 12 }, change: d => { d.columns = 4 }},
            {tag: "cursorY pulled in by fewer rows", property: "cursorY",
             setup: d => { d.cursorY = 1 }, change: d => { d.rows = 1 }},
        ]
    }

    function test_changeSignalsByOtherRoutes(data) {
        const display = makeDisplay()
        if (data.setup)
            data.setup(display)
        const spy = spyOn(display, data.property + "Changed")
        const before = String(display[data.property]) // a colour reads live: keep its name
        data.change(display)
        compare(spy.count, 1, "after the change")
        verify(String(display[data.property]) !== before, "the value changed")
        data.change(display)
        compare(spy.count, 1, "after the same change again")
    }

    function test_clamping_data() {
        return [
            {tag: "no columns counts as one", property: "columns", value: 0, expected: 1},
            {tag: "columns stop at 255", property: "columns", value: 1000, expected: 255},
            {tag: "rows stop at 255", property: "rows", value: 256, expected: 255},
            {tag: "dot rows at least 1", property: "dotRows", value: 0, expected: 1},
            {tag: "dot rows at most 16", property: "dotRows", value: 17, expected: 16},
            {tag: "no negative dots", property: "cellSize", value: -4, expected: 0},
            {tag: "gap at most 255", property: "cellGap", value: 999, expected: 255},
            {tag: "no negative padding", property: "padding", value: -1, expected: 0},
            {tag: "cursor column inside the grid", property: "cursorX", value: 16, expected: 15},
            {tag: "cursor row inside the grid", property: "cursorY", value: -3, expected: 0},
            {tag: "unmappable code is a byte", property: "unmappableCode", value: 300, expected: 255},
        ]
    }

    function test_clamping(data) {
        const display = makeDisplay()
        display[data.property] = data.value
        compare(display[data.property], data.expected)
    }

    function test_propertyOrderDoesNotMatter_data() {
        return [
            {tag: "size before text and cursor", component: sizeBeforeText},
            {tag: "size after text and cursor", component: sizeAfterText},
        ]
    }

    // What QML writes while it creates the display is applied once it is complete.
    function test_propertyOrderDoesNotMatter(data) {
        const display = createTemporaryObject(data.component, testCase)
        verify(display)
        compare(display.text, "ABCDEFGHIJKLMNOPQRST\nabcdefghijklmnopqrst\n01234567890123456789\nUVWXYZ uvwxyz 987654")
        compare(display.charAt(19, 3), 0x34, "the last cell")
        compare(display.cursorX, 19)
        compare(display.cursorY, 3)
    }

    function test_cursorFollowsShrinkingGrid() {
        const display = makeDisplay({columns: 20, rows: 4})
        display.cursorX = 19
        display.cursorY = 3
        const xSpy = spyOn(display, "cursorXChanged")
        const ySpy = spyOn(display, "cursorYChanged")
        display.columns = 8
        display.rows = 2
        compare(display.cursorX, 7)
        compare(display.cursorY, 1)
        compare(xSpy.count, 1)
        compare(ySpy.count, 1)
    }

    // Cells are 5 dots and a gap wide and dotRows + 1 dot pitches high; one pitch of panel
    // surrounds the grid, then the padding.
    function test_naturalSize_data() {
        return [
            {tag: "16 x 2, 3 + 1", props: {}, width: 1 + 4 * (6 * 16 + 1), height: 1 + 4 * (8 * 2 + 1)},
            {tag: "20 x 4, eight dot rows", props: {columns: 20, rows: 4, dotRows: 8}, width: 1 + 4 * (6 * 20 + 1), height: 1 + 4 * (9 * 4 + 1)},
            {tag: "5 x 10 font with cursor line", props: {dotRows: 11}, width: 1 + 4 * 97, height: 1 + 4 * (12 * 2 + 1)},
            {tag: "no gap", props: {cellSize: 2, cellGap: 0}, width: 2 * 97, height: 2 * 17},
            {tag: "padding", props: {padding: 2}, width: 1 + 4 * (97 + 4), height: 1 + 4 * (17 + 4)},
            {tag: "one side overrides the padding", props: {padding: 2, leftPadding: 0}, width: 1 + 4 * (97 + 2), height: 1 + 4 * (17 + 4)},
        ]
    }

    function test_naturalSize(data) {
        const display = makeDisplay(data.props)
        compare(display.implicitWidth, data.width)
        compare(display.implicitHeight, data.height)
        compare(display.width, data.width, "sizes itself")
    }

    function test_paddingSides() {
        const display = makeDisplay({padding: 1})
        const leftSpy = spyOn(display, "leftPaddingChanged")
        display.leftPadding = 4
        display.padding = 2
        compare(display.leftPadding, 4, "set on its own, the side keeps its value")
        compare(display.rightPadding, 2, "the others follow the padding")
        compare(leftSpy.count, 1)
        display.leftPadding = undefined
        compare(display.leftPadding, 2, "reset, it follows the padding again")
        compare(leftSpy.count, 2)
    }

    function test_colorSchemes() {
        const display = makeDisplay()
        compare(display.colorScheme, DotMatrixDisplay.Standard)
        const schemeSpy = spyOn(display, "colorSchemeChanged")
        const foreSpy = spyOn(display, "foregroundColorChanged")
        display.colorScheme = DotMatrixDisplay.BlackOnWhite
        compare(display.backgroundColor, Qt.color("#e8e8e8"))
        compare(foreSpy.count, 1, "the scheme's colours announce themselves")
        display.panelColor = "red"
        compare(display.colorScheme, DotMatrixDisplay.Custom, "a colour of one's own makes it custom")
        compare(schemeSpy.count, 2)
        display.colorScheme = DotMatrixDisplay.Custom
        compare(display.panelColor, Qt.color("red"), "custom keeps the colours")
        display.colorScheme = 42
        compare(display.colorScheme, DotMatrixDisplay.Custom, "values outside the list are refused")
    }

    // ------------------------------------------------------------------------------------------
    // Printing and the text operations

    function test_printing_data() {
        return [
            {tag: "print at a column", op: d => d.print(3, 1, "abc"), rows: ["", "...abc"]},
            {tag: "print is cut at the end of its row", op: d => d.print(14, 0, "xyz"), rows: ["..............xy"]},
            {tag: "print outside the grid does nothing", op: d => d.print(16, 0, "x"), rows: []},
            {tag: "printAt runs into the next row", op: d => d.printAt(14, "abcd"), rows: ["..............ab", "cd"]},
            {tag: "printAt drops what does not fit", op: d => d.printAt(31, "xyz"), rows: ["", "...............x"]},
            {tag: "clear", op: d => { d.text = "ab\ncd"; d.clear() }, rows: []},
            {tag: "clearLine", op: d => { d.text = "ab\ncd"; d.clearLine(0) }, rows: ["", "cd"]},
            {tag: "scrollUp", op: d => { d.text = "a\nb\nc\nd"; d.scrollUp() }, rows: ["b", "c", "d"], grid: 4},
            {tag: "scrollUp past every row", op: d => { d.text = "a\nb\nc\nd"; d.scrollUp(9) }, rows: [], grid: 4},
            {tag: "scrollDown by two", op: d => { d.text = "a\nb\nc\nd"; d.scrollDown(2) }, rows: ["", "", "a", "b"], grid: 4},
            {tag: "insertLine", op: d => { d.text = "a\nb\nc\nd"; d.insertLine(1) }, rows: ["a", "", "b", "c"], grid: 4},
            {tag: "insertLine of two at the last row", op: d => { d.text = "a\nb\nc\nd"; d.insertLine(3, 2) }, rows: ["a", "b", "c"], grid: 4},
            {tag: "deleteLine", op: d => { d.text = "a\nb\nc\nd"; d.deleteLine(1) }, rows: ["a", "c", "d"], grid: 4},
            {tag: "deleteLine of two", op: d => { d.text = "a\nb\nc\nd"; d.deleteLine(0, 2) }, rows: ["c", "d"], grid: 4},
            {tag: "deleteLine outside the grid does nothing", op: d => { d.text = "a\nb\nc\nd"; d.deleteLine(4) }, rows: ["a", "b", "c", "d"], grid: 4},
            {tag: "text is cut to the grid", op: d => { d.text = "1234567890abcdefXYZ\nrow 2\nrow 3" }, rows: ["1234567890abcdef", "row 2"]},
        ]
    }

    // Expected rows: "." for a blank cell (code 0), missing rows and columns blank.
    function test_printing(data) {
        const display = makeDisplay({rows: data.grid || 2})
        data.op(display)
        for (let y = 0; y < display.rows; ++y) {
            const row = y < data.rows.length ? data.rows[y] : ""
            let expected = []
            for (let x = 0; x < display.columns; ++x)
                expected.push(x < row.length && row[x] !== "." ? row.charCodeAt(x) : 0)
            compare(codesOf(display, y), hexOf(expected), "row " + y)
        }
    }

    function test_charAtOutsideTheGrid() {
        const display = makeDisplay({text: "ab"})
        compare(display.charAt(0, 0), 0x61)
        compare(display.charAt(-1, 0), 0)
        compare(display.charAt(0, 2), 0)
        compare(display.charAt(16, 0), 0)
    }

    function test_rawCodes() {
        const display = makeDisplay()
        display.setCharAt(2, 1, 0x07)
        display.setCharAt(3, 1, 0xFF)
        display.setCharAt(3, 1, 256)
        compare(display.charAt(2, 1), 0x07)
        compare(display.charAt(3, 1), 0xFF, "a value that is no code is refused")
    }

    function test_textSignals() {
        const display = makeDisplay()
        const spy = spyOn(display, "textChanged")
        display.print(0, 0, "Hi")
        compare(spy.count, 1)
        display.print(0, 0, "Hi")
        display.clearLine(1)
        display.scrollDown(0)
        compare(spy.count, 1, "nothing changed, nothing told")
        display.columns = 1
        compare(display.text, "H")
        compare(spy.count, 2, "a narrower grid cuts the text")
    }

    function test_textFollowsTheCharacterSetsMap() {
        const display = makeDisplay()
        display.setCharAt(0, 0, 0x5C)
        const spy = spyOn(display, "textChanged")
        display.characterSet = DotMatrixDisplay.SharpPCE500
        compare(spy.count, 0, "the same map, the same text")
        display.characterSet = DotMatrixDisplay.A02
        compare(display.text, "\\")
        compare(spy.count, 1, "0x5C is a backslash in A02")
    }

    // ------------------------------------------------------------------------------------------
    // Unicode and display codes, both ways

    function test_mapping_data() {
        return [
            {tag: "ASCII", text: "Az09!~", codes: [0x41, 0x7A, 0x30, 0x39, 0x21, 0x3F]},
            {tag: "yen sign, not backslash", text: "¥\\", codes: [0x5C, 0x3F]},
            {tag: "arrows", text: "→←", codes: [0x7E, 0x7F]},
            {tag: "half-width katakana", text: "｡ｱﾝﾟ", codes: [0xA1, 0xB1, 0xDD, 0xDF]},
            {tag: "outside the set", text: "é漢😀", codes: [0x3F, 0x3F, 0x3F]},
            {tag: "outside the set, chosen code", text: "é😀a", unmappable: 0x2A, codes: [0x2A, 0x2A, 0x61]},
            {tag: "SHARP PC-E500 maps as the built-in set", set: DotMatrixDisplay.SharpPCE500,
             text: "→\\", codes: [0x7E, 0x3F]},
            {tag: "A00: umlauts and Greek", set: DotMatrixDisplay.A00, text: "äβ¥", codes: [0xE1, 0xE2, 0x5C]},
            {tag: "A02: backslash and Latin-1", set: DotMatrixDisplay.A02, text: "\\é¥", codes: [0x5C, 0xE9, 0xA5]},
            {tag: "WS0010 FT10: Cyrillic and a look-alike", set: DotMatrixDisplay.Ws0010Ft10, text: "БЖР",
             codes: [0xA0, 0xA3, 0x50]},
            {tag: "KS0073: its own Latin letters", set: DotMatrixDisplay.Ks0073, text: "ÄÑä", codes: [0x5B, 0x5D, 0x7B]},
        ]
    }

    function test_mapping(data) {
        const display = makeDisplay()
        if (data.set !== undefined)
            display.characterSet = data.set
        if (data.unmappable !== undefined)
            display.unmappableCode = data.unmappable
        display.print(0, 0, data.text)
        let codes = []
        for (let x = 0; x < data.codes.length; ++x)
            codes.push(display.charAt(x, 0))
        compare(hexOf(codes), hexOf(data.codes))
        compare(display.charAt(data.codes.length, 0), 0, "one code per character")
    }

    function test_textReadsBack_data() {
        return [
            {tag: "two rows", text: "Hello\nWorld"},
            {tag: "katakana, yen and arrows", text: "ﾄﾞｯﾄ ¥100 →←"},
            {tag: "an empty first row", text: "\nsecond"},
        ]
    }

    function test_textReadsBack(data) {
        const display = makeDisplay({text: data.text})
        compare(display.text, data.text)
    }

    function test_textOfCodes() {
        const display = makeDisplay()
        display.printAt(0, "ab  ")
        display.setCharAt(0, 1, 0xB1)
        display.setCharAt(1, 1, 0x5C)
        compare(display.text, "ab\nｱ¥", "trailing blanks trimmed, codes decoded")
        display.setCharAt(5, 1, 0x03)
        compare(display.text, "ab\nｱ¥   \ufffd", "a user glyph reads as the replacement character")
    }

    Component {
        id: keypadDisplay
        DotMatrixDisplay {
            keypad: Keypad {}
        }
    }

    function test_keypadKeys() {
        const display = createTemporaryObject(keypadDisplay, testCase)
        const spy = createTemporaryObject(spyComponent, testCase,
                                          {target: display.keypad, signalName: "keyChanged"})
        verify(display.activeFocusOnTab, "a display with a keypad takes the focus on Tab")
        display.forceActiveFocus()
        verify(display.activeFocus)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_A)
        keyPress(Qt.Key_Escape)
        keyRelease(Qt.Key_Escape)
        compare(spy.count, 4, "Down and Escape pressed and released, A left alone")
        compare(spy.signalArguments[0][1], true)
        compare(spy.signalArguments[1][1], false)
        compare(spy.signalArguments[2][1], true)
        // Keypad.Down and Keypad.Escape, as numbers
        compare(spy.signalArguments[0][0], 3)
        compare(spy.signalArguments[2][0], 5)
    }
}
