import QtQuick
import QtQuick.Controls.Material
import PrintChannel

// The "USB" tab: lists the USB printers and the spooler's queues (each with the icon of how it
// reaches its printer) when it is created, and picks the one tapped.
Item {
    id: tab

    property QtObject spoolerService  // the SpoolerService
    readonly property UsbTabModel tabModel: printers

    // A queue was tapped: the sheet closes with it as the pick.
    signal connected(string address)
    // A USB printer straight from its device was tapped ("usb:VENDOR:PRODUCT[:SERIAL]").
    signal connectedDirect(string address)

    UsbTabModel {
        id: printers
        spoolerService: tab.spoolerService
        onConnected: address => printers.isDirect(address) ? tab.connectedDirect(address)
                                                           : tab.connected(address)
    }

    Spinner {
        anchors.centerIn: parent
        implicitWidth: 40
        implicitHeight: 40
        running: printers.loading
        visible: running
    }

    Label {
        anchors.centerIn: parent
        visible: !printers.loading && list.count === 0
        text: "No USB printers found."
        font.pixelSize: 15
        color: "#757575"
    }

    ListView {
        id: list
        objectName: "usbList"
        anchors.fill: parent
        visible: !printers.loading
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
            required property string icon

            width: ListView.view.width
            sourceComponent: kind === "header" ? headerEntry : deviceEntry

            Component {
                id: deviceEntry
                DeviceRow {
                    title: entry.title
                    // A queue's name is its title already: it is not shown twice.
                    address: entry.address === entry.title ? "" : entry.address
                    connecting: entry.connecting
                    failed: entry.failed
                    iconSource: entry.icon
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
