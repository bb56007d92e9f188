import QtQuick
import QtQuick.Controls
import PrintChannel

// The application's only screen: the hosted web application, nothing else of its own. A print
// that fails shows the "Print Error" dialog over everything.
Page {
    id: root

    required property HomeScreenState screenState

    // The browser comes only with an address; until then the set-up form asks for one.
    Loader {
        anchors.fill: parent
        sourceComponent: root.screenState.address.toString().length > 0 ? webView : setup
    }

    Component {
        id: webView

        PlatformWebView {
            url: root.screenState.address
            userAgent: root.screenState.userAgent
            messageHandler: root.screenState
        }
    }

    Component {
        id: setup

        SetupPage {
            objectName: "setupPage"
            screenState: root.screenState
        }
    }

    // One "Print Error" dialog: failures that come while it is open join its list instead of
    // stacking dialogs.
    ListModel {
        id: failures
    }

    Dialog {
        id: printErrorDialog
        objectName: "printErrorDialog"

        parent: Overlay.overlay
        z: 10  // above any printer sheet, also one opened later
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 560)
        modal: true
        title: "Print Error"
        standardButtons: Dialog.Ok
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        // Cleared as soon as it starts to close: a failure that comes meanwhile opens it afresh.
        onAboutToHide: {
            failures.clear()
            root.screenState.forgetFailures()
        }

        contentItem: ListView {
            id: failureList
            objectName: "failureList"
            implicitHeight: Math.min(contentHeight, root.height * 0.6)
            clip: true
            spacing: 12
            model: failures
            delegate: Column {
                width: failureList.width
                spacing: 4

                Label {
                    width: parent.width
                    text: model.text
                    textFormat: Text.PlainText  // the failure's text as it stands, never as markup
                    wrapMode: Text.Wrap
                }
                Button {
                    objectName: "chooseAnotherPrinter"
                    visible: model.failure >= 0
                    flat: true
                    text: "Choose another printer"
                    font.capitalization: Font.MixedCase
                    onClicked: {
                        // Sent again before the entry goes: closing the dialog forgets failures.
                        root.screenState.chooseAnotherPrinter(model.failure)
                        failures.remove(index)
                        if (failures.count === 0)
                            printErrorDialog.close()
                    }
                }
            }
        }
    }

    Connections {
        target: root.screenState

        function onPrintFailed(text, failure) {
            failures.append({text: text, failure: failure})
            if (!printErrorDialog.opened)
                printErrorDialog.open()
        }
    }

    Component.onCompleted: {
        screenState.sheetHost = root;
        screenState.shown();
    }
}
