import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Material
import PrintChannel
import "../widgets"

// The settings screen: the POS address, each role's printer and profile with a test print, the
// last prints, and the PIN that guards it. It covers the window and closes with its own button
// or Esc, so that it works without a window manager and by touch.
Popup {
    id: root

    required property SettingsScreenState screenState

    objectName: "settingsScreen"
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    onAboutToShow: {
        screenState.opened()
        addressField.text = screenState.address
        addressProblem.text = ""
        pinProblem.text = ""
        unlockField.text = ""
    }
    onOpened: (screenState.locked ? unlockField : addressField).forceActiveFocus()

    background: Rectangle {
        color: "#FAFAFA"
    }

    contentItem: ColumnLayout {
        spacing: 0

        ToolBar {
            Layout.fillWidth: true
            Material.background: "#FFFFFF"
            Material.elevation: 1

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16

                Label {
                    Layout.fillWidth: true
                    text: "Settings"
                    font.pixelSize: 20
                    font.bold: true
                    color: "#212121"  // the bar is light: the toolbar's white text would vanish
                }
                Button {
                    objectName: "closeSettings"
                    text: "Close"
                    font.capitalization: Font.MixedCase
                    onClicked: root.close()
                }
            }
        }

        // Locked: only the PIN field.
        ColumnLayout {
            visible: root.screenState.locked
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 48
            Layout.preferredWidth: Math.min(root.width - 48, 360)
            spacing: 12

            Label {
                Layout.fillWidth: true
                text: "Enter the PIN to change the settings."
                wrapMode: Text.Wrap
            }
            TextField {
                id: unlockField
                objectName: "unlockField"
                Layout.fillWidth: true
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                onAccepted: unlockButton.clicked()
            }
            Label {
                id: unlockProblem
                Layout.fillWidth: true
                visible: text.length > 0
                color: Material.color(Material.Red)
            }
            Button {
                id: unlockButton
                objectName: "unlockButton"
                Layout.alignment: Qt.AlignRight
                text: "Open"
                highlighted: true
                font.capitalization: Font.MixedCase
                onClicked: {
                    unlockProblem.text = root.screenState.unlock(unlockField.text)
                            ? "" : "That is not the PIN."
                    unlockField.text = ""
                    if (!root.screenState.locked)
                        addressField.forceActiveFocus()
                }
            }
            Item { Layout.fillHeight: true }
        }

        ScrollView {
            id: scroll
            visible: !root.screenState.locked
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: Math.min(scroll.availableWidth - 32, 760)
                x: (scroll.availableWidth - width) / 2
                spacing: 8

                SectionHeader {
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    text: "POS address"
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8

                    TextField {
                        id: addressField
                        objectName: "settingsAddressField"
                        Layout.fillWidth: true
                        placeholderText: "https://pos.example.com/"
                        inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                        onAccepted: saveAddress.clicked()
                    }
                    Button {
                        id: saveAddress
                        objectName: "saveAddress"
                        text: "Save and open"
                        highlighted: true
                        font.capitalization: Font.MixedCase
                        onClicked: addressProblem.text = root.screenState.setAddress(addressField.text)
                    }
                }
                Label {
                    id: addressProblem
                    objectName: "addressProblem"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    color: Material.color(Material.Red)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }

                SectionHeader {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    text: "Printers"
                }
                Repeater {
                    objectName: "roleRows"
                    model: root.screenState.roles

                    delegate: RowLayout {
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 8

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0

                            Label {
                                text: modelData.role
                                font.bold: true
                            }
                            Label {
                                Layout.fillWidth: true
                                text: modelData.printer.length > 0 ? modelData.printer
                                                                   : "No printer chosen"
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                color: "#616161"
                            }
                        }
                        ComboBox {
                            objectName: "profile_" + modelData.role
                            Layout.preferredWidth: 200
                            model: root.screenState.profileNames
                            currentIndex: model.indexOf(modelData.profile)
                            onActivated: index => {
                                printersProblem.text = root.screenState.setProfile(modelData.role,
                                                                                   textAt(index))
                            }
                        }
                        Button {
                            objectName: "choose_" + modelData.role
                            text: "Choose…"
                            font.capitalization: Font.MixedCase
                            onClicked: root.screenState.choosePrinter(modelData.role)
                        }
                        Button {
                            objectName: "test_" + modelData.role
                            text: "Test print"
                            font.capitalization: Font.MixedCase
                            onClicked: root.screenState.testPrint(modelData.role)
                        }
                    }
                }

                Label {
                    id: printersProblem
                    objectName: "printersProblem"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    color: Material.color(Material.Red)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }

                SectionHeader {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    text: "Last prints"
                }
                Label {
                    visible: root.screenState.prints.length === 0
                    text: "No prints yet."
                    color: "#757575"
                }
                Repeater {
                    model: root.screenState.prints

                    delegate: RowLayout {
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 12

                        Label {
                            text: modelData.time
                            color: "#757575"
                        }
                        Label {
                            Layout.fillWidth: true
                            text: modelData.text + " — " + modelData.outcome
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                        }
                    }
                }

                SectionHeader {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    text: "PIN"
                }
                Label {
                    Layout.fillWidth: true
                    text: root.screenState.hasPin
                          ? "A PIN guards this screen. Enter a new one, or leave the field empty to remove it."
                          : "A PIN can guard this screen, so that only staff who know it change the settings."
                    wrapMode: Text.Wrap
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 24
                    spacing: 8

                    TextField {
                        id: pinField
                        objectName: "pinField"
                        Layout.fillWidth: true
                        echoMode: TextInput.Password
                        inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                    }
                    Button {
                        objectName: "setPin"
                        text: pinField.text.length > 0 ? "Set PIN"
                                                       : root.screenState.hasPin ? "Remove PIN" : "Set PIN"
                        enabled: pinField.text.length > 0 || root.screenState.hasPin
                        font.capitalization: Font.MixedCase
                        onClicked: {
                            pinProblem.text = root.screenState.setPin(pinField.text)
                            pinField.text = ""
                        }
                    }
                }
                Label {
                    id: pinProblem
                    Layout.fillWidth: true
                    visible: text.length > 0
                    color: Material.color(Material.Red)
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
