import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Material
import PrintChannel

// Asks for the POS address when none is set: it is checked, saved in the settings file and opened.
// A form of the application, not a web page: no page of the POS can reach what it saves.
Page {
    id: root

    required property HomeScreenState screenState

    signal settingsRequested()

    function submit() {
        problem.text = root.screenState.useAddress(addressField.text)
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        spacing: 12

        Label {
            Layout.fillWidth: true
            text: "Set up PrintChannel"
            font.pixelSize: 22
            font.bold: true
        }
        Label {
            Layout.fillWidth: true
            text: "Enter the address of your POS web application. It is saved and opened at every start."
            wrapMode: Text.Wrap
        }
        TextField {
            id: addressField
            objectName: "addressField"
            Layout.fillWidth: true
            placeholderText: "https://pos.example.com/"
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
            onAccepted: root.submit()
            // Focused at start, so that typing (or the on-screen keyboard) goes straight in.
            Component.onCompleted: forceActiveFocus()
        }
        Label {
            id: problem
            objectName: "problem"
            Layout.fillWidth: true
            visible: text.length > 0
            color: Material.color(Material.Red)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.fillWidth: true

            Button {
                objectName: "setupSettings"
                text: "Printers and settings…"
                font.capitalization: Font.MixedCase
                onClicked: root.settingsRequested()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "openButton"
                text: "Save and open"
                highlighted: true
                font.capitalization: Font.MixedCase
                onClicked: root.submit()
            }
        }
    }
}
