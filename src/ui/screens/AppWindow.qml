import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Window
import PrintChannel

// The application's window: light Material surfaces, no title, the home screen as its only screen.
// It opens maximized, so it fits any screen; full screen (no frame) for kiosk use.
ApplicationWindow {
    id: window

    required property HomeScreenState homeScreenState
    property bool fullScreen: false

    // The size when the window is restored; never larger than the screen.
    width: Math.min(1280, Screen.desktopAvailableWidth)
    height: Math.min(800, Screen.desktopAvailableHeight)
    title: ""
    Material.theme: Material.Light

    HomeScreen {
        anchors.fill: parent
        screenState: window.homeScreenState
    }

    Component.onCompleted: fullScreen ? showFullScreen() : showMaximized()
}
