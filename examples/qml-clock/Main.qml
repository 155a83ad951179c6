// SPDX-License-Identifier: MIT
import QtQuick
import Dotrel

Window {
    id: window
    title: "Dotrel clock"
    visible: true
    width: layout.width
    height: layout.height
    // The panel's own colour behind both displays: together they look like one module.
    color: clock.panelColor

    Column {
        id: layout
        anchors.centerIn: parent

        // Date and time, printed into their cells once a second.
        DotMatrixDisplay {
            id: clock
            objectName: "clock"
            columns: 20
            rows: 2
            cellSize: 4
            colorScheme: DotMatrixDisplay.WhiteOnBlue

            function show(now) {
                clock.print(5, 0, Qt.formatDate(now, "yyyy-MM-dd"))
                clock.print(6, 1, Qt.formatTime(now, "HH:mm:ss"))
            }

            // A bell of its own in the character RAM, code 1 (code 0 is also every blank cell).
            Component.onCompleted: {
                clock.setGlyph(1, [0x04, 0x0E, 0x0E, 0x0E, 0x1F, 0x00, 0x04])
                clock.setCharAt(3, 1, 1)
                clock.show(new Date())
            }
        }

        // Text that moves one cell to the left every 200 ms, as wide as the clock and with dots
        // of the same size; half-width katakana and arrows map to the display's own codes.
        DotMatrixDisplay {
            id: ticker
            objectName: "ticker"
            readonly property string message: "ﾄﾞｯﾄﾏﾄﾘｸｽ LCD → Dotrel in Qt Quick ← "
            property int offset: 0
            columns: clock.columns
            rows: 1
            cellSize: clock.cellSize
            colorScheme: DotMatrixDisplay.WhiteOnBlue
            text: (message + message).substr(offset, columns)
        }
    }

    Timer {
        interval: 1000
        running: true
        repeat: true
        onTriggered: clock.show(new Date())
    }

    Timer {
        interval: 200
        running: true
        repeat: true
        onTriggered: ticker.offset = (ticker.offset + 1) % ticker.message.length
    }
}
