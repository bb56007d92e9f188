import QtQuick
import QtQuick.Controls.Material
import PrintChannel

// The "USB" tab: lists the spooler's printers when it is created and connects the one tapped.
Item {
    id: tab

    property QtObject spoolerService  // the SpoolerService
    readonly property UsbTabModel tabModel: printers

    // A printer was tapped: the sheet closes with it as the pick.
    signal connected(string address)

    UsbTabModel {
        id: printers
        spoolerService: tab.spoolerService
        onConnected: address => tab.connected(address)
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

        delegate: DeviceRow {
            required property int index
            required title
            required address
            required connecting
            required failed

            width: ListView.view.width
            iconSource: "icons/usb.svg"
            enabled: !printers.connecting
            onClicked: printers.connectRow(index)
        }
    }
}
