import QtQuick
import Dotrel

Window {
    id: window
    title: "Dotrel clock"
    visible: true
    width: layout.width + 32
    height: layout.height + 32
    color: "#1c1c1c"

    Column {
        id: layout
        anchors.centerIn: parent
        spacing: 16

        // Date and time, printed into their cells once a second.
        DotMatrixDisplay {
            id: clock
            objectName: "clock"
            columns: 16
            rows: 2
            cellSize: 4
            colorScheme: DotMatrixDisplay.WhiteOnBlue

            function show(now) {
                clock.print(3, 0, Qt.formatDate(now, "yyyy-MM-dd"))
                clock.print(5, 1, Qt.formatTime(now, "HH:mm:ss"))
            }

            // A bell of its own in the character RAM, code 1 (code 0 is also every blank cell).
            Component.onCompleted: {
                clock.setGlyph(1, [0x04, 0x0E, 0x0E, 0x0E, 0x1F, 0x00, 0x04])
                clock.setCharAt(2, 1, 1)
                clock.show(new Date())
            }
        }

        // Text that moves one cell to the left every 200 ms; half-width katakana and arrows map
        // to the display's own codes.
        DotMatrixDisplay {
            id: ticker
            objectName: "ticker"
            readonly property string message: "ﾄﾞｯﾄﾏﾄﾘｸｽ LCD → Dotrel in Qt Quick ← "
            property int offset: 0
            columns: 24
            rows: 1
            colorScheme: DotMatrixDisplay.BlackOnOrange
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
