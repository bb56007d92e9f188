import QtQuick
import QtQuick.Controls
import PrintChannel

// The application's only screen: the hosted web application, nothing else of its own. A print
// that fails shows the "Print Error" dialog over everything.
Page {
    id: root

    required property HomeScreenState screenState

    PlatformWebView {
        anchors.fill: parent
        url: root.screenState.address
        userAgent: root.screenState.userAgent
        messageHandler: root.screenState
    }

    Component {
        id: printErrorDialog

        Dialog {
            id: dialog

            property string message

            parent: Overlay.overlay
            z: 10  // above any printer sheet, also one opened later
            anchors.centerIn: parent
            width: Math.min(parent.width - 64, 560)
            modal: true
            title: "Print Error"
            standardButtons: Dialog.Ok
            closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
            onClosed: destroy()

            Label {
                width: dialog.availableWidth
                text: dialog.message
                textFormat: Text.PlainText  // the failure's text as it stands, never as markup
                wrapMode: Text.Wrap
            }
        }
    }

    Connections {
        target: root.screenState

        // One dialog per failure: two failing prints stack two dialogs, as two sheets stack.
        function onPrintFailed(text) {
            printErrorDialog.createObject(root, {message: text}).open();
        }
    }

    Component.onCompleted: {
        screenState.sheetHost = root;
        screenState.shown();
    }
}
