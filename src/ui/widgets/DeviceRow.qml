import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material

// One printer or Bluetooth device: its title, its address, the failure line of its last connect,
// and at the right a spinner while it connects, else its icon.
ItemDelegate {
    id: row

    property string title
    property string address
    property bool connecting
    property bool failed
    property url iconSource

    topPadding: 10
    bottomPadding: 10
    leftPadding: 16
    rightPadding: 16

    Accessible.name: title

    contentItem: RowLayout {
        spacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText  // names come from queues and devices: never markup
                font.pixelSize: 16
                color: "#212121"
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                visible: text.length > 0
                text: row.address
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: "#757575"
                elide: Text.ElideMiddle
            }
            Label {
                Layout.fillWidth: true
                visible: row.failed
                text: "Connection failed. Tap to retry."
                font.pixelSize: 12
                color: "#D32F2F"
                wrapMode: Text.Wrap
            }
        }

        Item {
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24

            Spinner {
                anchors.fill: parent
                running: row.connecting
                visible: running
            }
            Image {
                anchors.fill: parent
                visible: !row.connecting
                source: row.iconSource
                sourceSize: Qt.size(48, 48)
                fillMode: Image.PreserveAspectFit
                smooth: true
            }
        }
    }
}
