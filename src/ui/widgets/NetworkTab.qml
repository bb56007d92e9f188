import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import PrintChannel

// The "Network" tab: an address field whose "Connect" checks the printer there, and the printers
// that announce themselves on the network; a printer that takes receipts is picked.
Item {
    id: tab

    readonly property NetworkTabModel tabModel: printers

    // A printer took the check: the sheet closes with "HOST[:PORT]" as the pick.
    signal connected(string address)

    NetworkTabModel {
        id: printers
        onConnected: address => tab.connected(address)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            spacing: 8

            TextField {
                id: addressField
                objectName: "addressField"
                Layout.fillWidth: true
                placeholderText: "Host or IP address, :port if not 9100"
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhUrlCharactersOnly
                enabled: !printers.connecting
                onAccepted: printers.connectAddress(text)
            }
            Item {
                implicitWidth: Math.max(connectButton.implicitWidth, 40)
                implicitHeight: connectButton.implicitHeight

                Button {
                    id: connectButton
                    objectName: "connectButton"
                    anchors.fill: parent
                    text: "Connect"
                    font.capitalization: Font.MixedCase
                    visible: !printers.connecting
                    onClicked: printers.connectAddress(addressField.text)
                }
                Spinner {
                    anchors.centerIn: parent
                    implicitWidth: 24
                    implicitHeight: 24
                    running: printers.connecting
                    visible: running
                }
            }
        }

        Label {
            objectName: "statusLabel"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            visible: text.length > 0
            text: printers.status
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: printers.statusIsProblem ? "#D32F2F" : "#388E3C"
        }

        ListView {
            id: list
            objectName: "networkList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: printers
            ScrollIndicator.vertical: ScrollIndicator {}

            delegate: Loader {
                id: entry

                required property int index
                required property string kind
                required property string title
                required property string address
                required property bool connecting
                required property bool failed

                width: ListView.view.width
                sourceComponent: kind === "device" ? deviceEntry : headerEntry

                Component {
                    id: deviceEntry
                    DeviceRow {
                        title: entry.title
                        address: entry.address
                        connecting: entry.connecting
                        failed: entry.failed
                        iconSource: "icons/network.svg"
                        enabled: !printers.connecting
                        onClicked: printers.connectRow(entry.index)
                    }
                }
                Component {
                    id: headerEntry
                    SectionHeader { text: entry.title }
                }
            }
        }
    }
}
