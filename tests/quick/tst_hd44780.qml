// SPDX-License-Identifier: MIT
// Hd44780 from QML: a chip drives the display that names it as its controller. The display shows
// what the chip was sent, at the chip's size, in the look set on the display.
import QtQuick
import QtTest
import Dotrel

TestCase {
    id: testCase
    name: "Hd44780"
    width: 400
    height: 300
    visible: true
    when: windowShown

    Component {
        id: chipComponent
        Hd44780 {}
    }

    Component {
        id: displayComponent
        DotMatrixDisplay { cursorBlinking: false }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // The look before the chip, and after it: either way the display keeps it.
    Component {
        id: lookFirst
        DotMatrixDisplay { colorScheme: DotMatrixDisplay.WhiteOnBlue; cellSize: 2; controller: testCase.sharedChip }
    }

    Component {
        id: chipFirst
        DotMatrixDisplay { controller: testCase.sharedChip; colorScheme: DotMatrixDisplay.WhiteOnBlue; cellSize: 2 }
    }

    property Hd44780 sharedChip: null

    function makeChip(properties) {
        const chip = createTemporaryObject(chipComponent, testCase, properties || {})
        verify(chip)
        return chip
    }

    function makeDisplay(properties) {
        const display = createTemporaryObject(displayComponent, testCase, properties || {})
        verify(display)
        return display
    }

    // Two lines, display on, cleared, then what the test prints.
    function startUp(chip) {
        chip.writeInstruction(0x38)
        chip.writeInstruction(0x0C)
        chip.writeInstruction(0x06)
        chip.writeInstruction(0x01)
    }

    function test_showsWhatItWasSent() {
        const chip = makeChip()
        const display = makeDisplay({controller: chip})
        startUp(chip)
        chip.print("Hello")
        chip.writeInstruction(0xC0) // second line
        chip.print("¥100 ｱ→")
        compare(display.text, "Hello\n¥100 ｱ→")
        compare(display.charAt(0, 1), 0x5C, "the yen sign of ROM A00")
        chip.writeData(0x21)
        compare(display.charAt(7, 1), 0x21, "data at the address counter")
    }

    function test_aSwitchedOffChipShowsNothing() {
        const chip = makeChip()
        const display = makeDisplay({controller: chip})
        chip.print("Hidden")
        compare(display.text, "")
        chip.writeInstruction(0x0C)
        compare(display.text, "Hidden")
    }

    function test_chipOwnsTheSize() {
        const chip = makeChip({columns: 20, rows: 4})
        const display = makeDisplay({columns: 8, controller: chip})
        compare(display.columns, 20)
        compare(display.rows, 4)
        compare(display.implicitWidth, 1 + 4 * (6 * 20 + 1))
        const spy = createTemporaryObject(spyComponent, testCase, {target: display, signalName: "columnsChanged"})
        chip.columns = 40
        compare(display.columns, 40, "the display follows the chip")
        compare(spy.count, 1)
        display.rows = 1
        compare(display.rows, 4, "written meanwhile, kept for later")
        display.controller = null
        compare(display.columns, 8, "without the chip, its own size again")
        compare(display.rows, 1)
    }

    function test_cursorFollowsTheAddressCounter() {
        const chip = makeChip()
        const display = makeDisplay({controller: chip})
        startUp(chip)
        chip.writeInstruction(0x0E) // display and cursor on
        chip.print("Hi")
        verify(display.cursorVisible)
        compare(display.cursorX, 2)
        compare(display.cursorY, 0)
        chip.writeInstruction(0x0C)
        verify(!display.cursorVisible)
    }

    // What the chip changes in its model reaches the display's signals once; the same change
    // again tells nothing.
    function test_displayTellsWhatTheChipChanges_data() {
        const home = chip => chip.writeInstruction(0x80)
        const cursorOn = chip => chip.writeInstruction(0x0E) // the model holds the cursor shown
        return [
            {tag: "columns", property: "columns", change: chip => { chip.columns = 20 }},
            {tag: "rows", property: "rows", change: chip => { chip.rows = 1 }},
            {tag: "cursorX", property: "cursorX", setup: cursorOn, change: chip => chip.writeInstruction(0x80 + 7)},
            {tag: "cursorY", property: "cursorY", setup: cursorOn, change: chip => chip.writeInstruction(0xC0)},
            {tag: "cursorX pulled in by fewer columns", property: "cursorX",
             setup: chip => { cursorOn(chip); chip.writeInstruction(0x80 + 12) }, change: chip => { chip.columns = 8 }},
            {tag: "cursorVisible", property: "cursorVisible", change: chip => chip.writeInstruction(0x0E)},
            {tag: "text", property: "text", change: chip => { home(chip); chip.writeData(0x41) }},
            {tag: "text by the ROM", property: "text", setup: chip => { home(chip); chip.writeData(0xB0) },
             change: chip => { chip.rom = Hd44780.A02 }},
            {tag: "text by a WS0010's font table", property: "text", chip: {variant: Hd44780.WS0010},
             setup: chip => { home(chip); chip.writeData(0xB0) }, change: chip => chip.writeInstruction(0x3A)},
            {tag: "columns by taking the chip", property: "columns", setup: chip => { chip.columns = 20 },
             change: (chip, display) => { display.controller = chip }, detached: true},
            {tag: "text by taking the chip", property: "text", setup: chip => chip.print("chip"),
             change: (chip, display) => { display.controller = chip }, detached: true},
        ]
    }

    function test_displayTellsWhatTheChipChanges(data) {
        const chip = makeChip(data.chip)
        const display = makeDisplay(data.detached ? {} : {controller: chip})
        startUp(chip)
        if (data.setup)
            data.setup(chip, display)
        const spy = createTemporaryObject(spyComponent, testCase,
                                          {target: display, signalName: data.property + "Changed"})
        const before = String(display[data.property]) // a colour reads live: keep its name
        data.change(chip, display)
        compare(spy.count, 1, "after the change")
        verify(String(display[data.property]) !== before, "the value changed")
        data.change(chip, display)
        compare(spy.count, 1, "after the same change again")
    }

    function test_lookGoesAlong_data() {
        return [
            {tag: "look first", component: lookFirst},
            {tag: "chip first", component: chipFirst},
        ]
    }

    function test_lookGoesAlong(data) {
        sharedChip = makeChip()
        const display = createTemporaryObject(data.component, testCase)
        verify(display)
        compare(display.colorScheme, DotMatrixDisplay.WhiteOnBlue)
        compare(display.cellSize, 2)
        compare(display.implicitWidth, 1 + 3 * (6 * 16 + 1))
        sharedChip = null
    }

    function test_displayReturnsWhenTheChipGoes() {
        const display = makeDisplay({text: "own"})
        let chip = chipComponent.createObject(testCase)
        display.controller = chip
        compare(display.text, "")
        chip.destroy()
        tryCompare(display, "controller", null)
        compare(display.text, "own")
    }

    // The chip's picture is the one of a display given the same text in the same ROM's glyphs.
    function test_drawsWhatItWasSent() {
        const chip = makeChip()
        const driven = makeDisplay({controller: chip})
        startUp(chip)
        chip.print("Dot ¥ ｱ")
        chip.writeInstruction(0xC0)
        chip.print("matrix ÷")
        const plain = makeDisplay({y: 100, characterSet: DotMatrixDisplay.A00, text: "Dot ¥ ｱ\nmatrix ÷"})
        const blank = makeDisplay({y: 200, characterSet: DotMatrixDisplay.A00})
        waitForRendering(plain)
        const shown = grabImage(driven)
        verify(shown.equals(grabImage(plain)), "the same picture as the display given the text")
        verify(!shown.equals(grabImage(blank)), "not a blank display")
    }

    // A WS0010: its power bit darkens the glass, graphic mode lends each cell a code of its own,
    // and the text comes back in character mode.
    function test_ws0010() {
        const chip = makeChip({variant: Hd44780.WS0010})
        const display = makeDisplay({controller: chip})
        compare(chip.fullCells, true)
        startUp(chip)
        chip.print("AB")
        compare(display.text, "AB")
        chip.writeInstruction(0x13)
        compare(display.text, "")
        chip.writeInstruction(0x1F)
        chip.writeData(0xFF)
        compare(display.charAt(0, 0), 0x80)
        compare(display.charAt(1, 1), 0x95)
        chip.writeInstruction(0x17)
        compare(display.text, "AB")
        chip.variant = Hd44780.HD44780
        compare(display.text, "", "powered on afresh")
    }
}
