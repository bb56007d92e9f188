import QtQuick
import QtQuick.Controls
import QtWebEngine
import PrintChannel

// The embedded browser and the print bridge: every page gets window.PrintChannel, and what a page
// posts through it goes, in C++, to `messageHandler`. A spinner shows until the browser is set up.
Item {
    id: root

    property url url
    property string userAgent
    property alias messageHandler: viewState.messageHandler

    PlatformWebViewState {
        id: viewState
        url: root.url
        userAgent: root.userAgent
    }

    WebEngineView {
        id: browser
        anchors.fill: parent
        visible: viewState.isReady
        smooth: false
        // A profile of its own, so the user agent applies to this view alone; named, so that the
        // web application's sign-in survives a restart.
        profile: WebEngineProfile {
            storageName: "PrintChannel"
        }
        Component.onCompleted: viewState.setUp(browser)
        // The page takes the keyboard from the start: its own focused field (and a barcode
        // scanner, which types) works without a tap first.
        onVisibleChanged: if (visible) forceActiveFocus()
        // Made shorter by the on-screen keyboard: the page's field being typed into stays in sight.
        onHeightChanged: {
            if (Qt.inputMethod.visible)
                runJavaScript("document.activeElement && document.activeElement.scrollIntoView("
                              + "{block: 'nearest'})", WebEngineScript.ApplicationWorld)
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: !viewState.isReady
        visible: running
    }
}
