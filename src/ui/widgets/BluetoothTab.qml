import QtQuick
import QtQuick.Controls.Material
import PrintChannel

// The "Bluetooth" tab: the nearby (paired) devices and those a discovery finds while the tab is
// shown; connects the one tapped.
Item {
    id: tab

    property QtObject bluetoothService  // the BluetoothService
    readonly property BluetoothTabModel tabModel: devices

    // A device is now connected: the sheet closes with it as the pick.
    signal connected(string address)

    BluetoothTabModel {
        id: devices
        bluetoothService: tab.bluetoothService
        onConnected: address => tab.connected(address)
    }

    Spinner {
        anchors.centerIn: parent
        implicitWidth: 40
        implicitHeight: 40
        running: devices.loading
        visible: running
    }

    ListView {
        id: list
        objectName: "bluetoothList"
        anchors.fill: parent
        visible: !devices.loading
        clip: true
        model: devices
        ScrollIndicator.vertical: ScrollIndicator {}

        delegate: Loader {
            id: entry

            required property int index
            required property string kind
            required property string title
            required property string address
            required property bool paired
            required property bool connecting
            required property bool failed

            width: ListView.view.width
            sourceComponent: kind === "device" ? deviceEntry
                           : kind === "header" ? headerEntry
                           : kind === "scanning" ? scanningEntry
                           : messageEntry

            Component {
                id: deviceEntry
                DeviceRow {
                    title: entry.title
                    address: entry.address
                    connecting: entry.connecting
                    failed: entry.failed
                    iconSource: entry.paired ? "icons/bluetooth_connected.svg"
                                             : "icons/bluetooth.svg"
                    enabled: !devices.connecting
                    onClicked: devices.connectRow(entry.index)
                }
            }
            Component {
                id: headerEntry
                SectionHeader { text: entry.title }
            }
            Component {
                id: scanningEntry
                Item {
                    implicitHeight: 48
                    Row {
                        anchors.centerIn: parent
                        spacing: 12
                        Spinner {
                            anchors.verticalCenter: parent.verticalCenter
                            implicitWidth: 16
                            implicitHeight: 16
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: entry.title
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            color: "#757575"
                        }
                    }
                }
            }
            Component {
                id: messageEntry
                Label {
                    topPadding: 32
                    bottomPadding: 32
                    horizontalAlignment: Text.AlignHCenter
                    text: entry.title
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    color: "#757575"
                }
            }
        }
    }
}
