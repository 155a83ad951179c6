// SPDX-License-Identifier: MIT
// A scene that the packages' tests run with Debian's qml: it prints the display's first cell
// and quits by itself.
import QtQuick
import Dotrel

Window {
    DotMatrixDisplay {
        id: lcd
        columns: 16
        rows: 2
        text: "Hello from QML"
    }
    Timer {
        running: true
        interval: 0
        onTriggered: {
            console.log("first cell " + lcd.charAt(0, 0) + ", " + lcd.text.split("\n")[0])
            Qt.quit()
        }
    }
}
