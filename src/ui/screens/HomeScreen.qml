import QtQuick
import QtQuick.Controls
import PrintChannel

// The application's only screen: the hosted web application, nothing else of its own. A print
// that fails shows the "Print Error" dialog over everything.
Page {
    id: root

    required property HomeScreenState screenState

    // The set-up form asks for the settings screen.
    signal settingsRequested()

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
            onSettingsRequested: root.settingsRequested()
        }
    }

    // What a role's printer needs from staff, quietly over the page's bottom corner.
    PrinterStateNotes {
        objectName: "printerStateNotes"
        anchors { right: parent.right; bottom: parent.bottom; margins: 12 }
        width: Math.min(parent.width - 24, 480)
        notes: root.screenState.printerNotes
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
                Label {
                    objectName: "failureDetail"
                    width: parent.width
                    visible: model.detail.length > 0
                    text: model.detail
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: "#616161"
                }
                Row {
                    visible: model.failure >= 0
                    spacing: 8

                    Button {
                        objectName: "chooseAnotherPrinter"
                        highlighted: true
                        text: "Choose another printer"
                        font.capitalization: Font.MixedCase
                        onClicked: {
                            // Sent again before the entry goes: closing the dialog forgets
                            // failures.
                            root.screenState.chooseAnotherPrinter(model.failure, keepPick.checked)
                            failures.remove(index)
                            if (failures.count === 0)
                                printErrorDialog.close()
                        }
                    }
                    CheckBox {
                        id: keepPick
                        objectName: "useFromNowOn"
                        text: "Use this printer from now on"
                    }
                }
            }
        }
    }

    // Printers that are not ready, one entry per printer, kept up to date while receipts wait
    // for it: one note per outage, not one dialog per ticket.
    ListModel {
        id: outages
    }

    Dialog {
        id: notReadyDialog
        objectName: "printerNotReadyDialog"

        parent: Overlay.overlay
        z: 9
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 560)
        modal: false  // the POS stays usable; the receipts print by themselves when it is back
        title: "Printer Not Ready"
        standardButtons: Dialog.Close
        closePolicy: Popup.CloseOnEscape

        contentItem: ListView {
            id: outageList
            objectName: "outageList"
            implicitHeight: Math.min(contentHeight, root.height * 0.6)
            clip: true
            spacing: 12
            model: outages
            delegate: Column {
                width: outageList.width
                spacing: 4

                Label {
                    width: parent.width
                    text: model.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
                Row {
                    spacing: 8

                    Button {
                        objectName: "chooseForWaiting"
                        highlighted: true
                        text: "Choose another printer"
                        font.capitalization: Font.MixedCase
                        onClicked: root.screenState.chooseForWaiting(model.printer,
                                                                     moveForRole.checked)
                    }
                    Button {
                        objectName: "cancelWaiting"
                        text: "Cancel them"
                        font.capitalization: Font.MixedCase
                        onClicked: root.screenState.cancelWaiting(model.printer)
                    }
                }
                CheckBox {
                    id: moveForRole
                    text: "Use this printer from now on"
                }
            }
        }
    }

    // Receipts that may have printed only in part when PrintChannel last ended.
    ListModel {
        id: interrupted
    }

    Dialog {
        id: interruptedDialog
        objectName: "printInterruptedDialog"

        parent: Overlay.overlay
        z: 9
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 560)
        modal: true
        title: "Print Interrupted"
        closePolicy: Popup.NoAutoClose  // staff answer each one: never a silent second copy

        contentItem: ListView {
            id: interruptedList
            implicitHeight: Math.min(contentHeight, root.height * 0.6)
            clip: true
            spacing: 12
            model: interrupted
            delegate: Column {
                width: interruptedList.width
                spacing: 4

                Label {
                    width: parent.width
                    text: model.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
                Row {
                    spacing: 8

                    Button {
                        objectName: "printAgain"
                        highlighted: true
                        text: "Print again"
                        font.capitalization: Font.MixedCase
                        onClicked: {
                            root.screenState.printAgain(model.job)
                            root.answered(index)
                        }
                    }
                    Button {
                        objectName: "skipPrint"
                        text: "Skip"
                        font.capitalization: Font.MixedCase
                        onClicked: {
                            root.screenState.skipPrint(model.job)
                            root.answered(index)
                        }
                    }
                }
            }
        }
    }

    function answered(index) {
        interrupted.remove(index)
        if (interrupted.count === 0)
            interruptedDialog.close()
    }

    Connections {
        target: root.screenState

        function onPrintFailed(text, failure, detail) {
            failures.append({text: text, failure: failure, detail: detail})
            if (!printErrorDialog.opened)
                printErrorDialog.open()
        }

        function onPrinterNotReady(printer, text, waiting) {
            let at = -1
            for (let i = 0; i < outages.count; ++i) {
                if (outages.get(i).printer === printer)
                    at = i
            }
            if (waiting === 0) {
                if (at >= 0)
                    outages.remove(at)
                if (outages.count === 0)
                    notReadyDialog.close()
                return
            }
            if (at >= 0)
                outages.setProperty(at, "text", text)
            else
                outages.append({printer: printer, text: text})
            if (!notReadyDialog.opened)
                notReadyDialog.open()
        }

        function onPrintInterrupted(job, text) {
            interrupted.append({job: job, text: text})
            if (!interruptedDialog.opened)
                interruptedDialog.open()
        }
    }

    Component.onCompleted: {
        screenState.sheetHost = root;
        screenState.shown();
    }
}
