import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import QtQuick.Templates as T
import PrintChannel

// The modal bottom sheet in which the user picks a USB, a Bluetooth or a network printer. Only the tab that
// is shown exists: each is created when it comes into view and destroyed when it leaves it or when
// the sheet closes.
Drawer {
    id: sheet

    required property PrinterSheetModel sheetModel

    edge: Qt.BottomEdge
    modal: true
    dim: true
    interactive: true
    // As wide as the window (so the whole window is dimmed), its content in a column of a
    // readable width.
    width: T.Overlay.overlay ? T.Overlay.overlay.width : 480
    height: Math.round(Math.min((T.Overlay.overlay ? T.Overlay.overlay.height : 640) * 0.72, 620))
    topPadding: 0
    bottomPadding: 0
    leftPadding: 0
    rightPadding: 0

    Material.theme: Material.Light
    Material.accent: Material.Blue

    onAboutToHide: sheetModel.settle()
    onClosed: sheetModel.finish()

    background: Rectangle {
        color: "#FFFFFF"
        radius: 16
        // Square the lower corners: only the top edge is rounded.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }

    contentItem: Item {
        ColumnLayout {
            width: Math.min(parent.width, 720)
            height: parent.height
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 0

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                implicitWidth: 32
                implicitHeight: 4
                radius: 2
                color: "#C4C4C4"
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 8
                Layout.topMargin: 4

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0

                    Label {
                        Layout.fillWidth: true
                        text: "Select Printer"
                        font.pixelSize: 18
                        font.bold: true
                        color: "#212121"
                    }
                    // The role that the pick will serve, and that it is kept for.
                    Label {
                        objectName: "roleLabel"
                        Layout.fillWidth: true
                        text: sheet.sheetModel.role
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: "#616161"
                    }
                }
                ToolButton {
                    objectName: "closeButton"
                    icon.source: "icons/close.svg"
                    icon.width: 24
                    icon.height: 24
                    icon.color: "#616161"
                    Accessible.name: "Close"
                    onClicked: sheet.close()
                }
            }

            TabBar {
                id: tabs
                objectName: "tabBar"
                Layout.fillWidth: true
                currentIndex: pages.currentIndex
                background: Rectangle { color: "#FFFFFF" }

                TabButton {
                    objectName: "usbTabButton"
                    text: "USB"
                    font.capitalization: Font.MixedCase
                    visible: sheet.sheetModel.showUsb
                }
                TabButton {
                    objectName: "bluetoothTabButton"
                    text: "Bluetooth"
                    font.capitalization: Font.MixedCase
                }
                TabButton {
                    objectName: "networkTabButton"
                    text: "Network"
                    font.capitalization: Font.MixedCase
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: "#E0E0E0"
            }

            SwipeView {
                id: pages
                objectName: "pages"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                // Without the "USB" tab the sheet opens on "Bluetooth".
                currentIndex: !sheet.sheetModel.showUsb && tabs.currentIndex === 0 ? 1
                                                                                   : tabs.currentIndex

                Loader {
                    objectName: "usbPage"
                    active: SwipeView.isCurrentItem && sheet.visible
                    sourceComponent: UsbTab {
                        spoolerService: sheet.sheetModel.spoolerService
                        onConnected: address => {
                            sheet.sheetModel.chooseSpooler(address)
                            sheet.close()
                        }
                        onConnectedDirect: address => {
                            sheet.sheetModel.chooseUsb(address)
                            sheet.close()
                        }
                    }
                }
                Loader {
                    objectName: "bluetoothPage"
                    active: SwipeView.isCurrentItem && sheet.visible
                    sourceComponent: BluetoothTab {
                        bluetoothService: sheet.sheetModel.bluetoothService
                        onConnected: address => {
                            sheet.sheetModel.chooseBluetooth(address)
                            sheet.close()
                        }
                    }
                }
                Loader {
                    objectName: "networkPage"
                    active: SwipeView.isCurrentItem && sheet.visible
                    sourceComponent: NetworkTab {
                        onConnected: address => {
                            sheet.sheetModel.chooseNetwork(address)
                            sheet.close()
                        }
                    }
                }
            }
        }
    }
}
