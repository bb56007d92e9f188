import QtQuick
import QtQuick.Controls

// Quiet notes at the bottom of the screen, one per role whose printer needs staff (paper low or
// out, cover open, offline). They take no input and ask nothing: each goes by itself once its
// printer is ready again.
Column {
    id: root

    // The notes to show, as the home screen's state keeps them.
    property var notes: []

    spacing: 6
    enabled: false  // the page under the notes keeps every tap

    Repeater {
        model: root.notes

        Rectangle {
            objectName: "printerStateNote"
            anchors.right: parent ? parent.right : undefined
            width: Math.min(noteText.implicitWidth + 24, root.width)
            height: noteText.implicitHeight + 12
            radius: 6
            color: "#fff4e5"
            border.color: "#f0b35e"
            opacity: 0.95

            Label {
                id: noteText
                anchors.centerIn: parent
                width: Math.min(implicitWidth, root.width - 24)
                text: modelData
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "#5f3b00"
                font.pixelSize: 13
            }
        }
    }
}
