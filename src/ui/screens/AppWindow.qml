import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Window
import PrintChannel

// The application's window: light Material surfaces, no title, the home screen as its only screen,
// the settings screen over it on demand. It opens maximized, so it fits any screen; full screen
// (no frame) for kiosk use.
ApplicationWindow {
    id: window

    required property HomeScreenState homeScreenState
    required property SettingsScreenState settingsScreenState
    property bool fullScreen: false
    // The on-screen keyboard (the input method must be Qt Virtual Keyboard's).
    property bool screenKeyboard: false
    // How much of the window's bottom the on-screen keyboard takes now.
    readonly property real keyboardHeight: keyboard.item ? keyboard.item.covered : 0

    // The size when the window is restored; never larger than the screen.
    width: Math.min(1280, Screen.desktopAvailableWidth)
    height: Math.min(800, Screen.desktopAvailableHeight)
    title: ""
    Material.theme: Material.Light

    function openSettings() {
        if (!settings.opened)
            settings.open()
    }

    HomeScreen {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        // Never under the on-screen keyboard: the field being typed into stays in sight.
        height: parent.height - window.keyboardHeight
        screenState: window.homeScreenState
        onSettingsRequested: window.openSettings()
    }

    SettingsScreen {
        id: settings
        screenState: window.settingsScreenState
        x: 0
        y: 0
        width: window.width
        height: window.height - window.keyboardHeight
    }

    Shortcut {
        sequence: "Ctrl+,"
        context: Qt.ApplicationShortcut
        onActivated: window.openSettings()
    }

    // A three-second press on the top-left corner opens the settings on a touchscreen. It only
    // watches: the page under the corner still gets the press.
    Item {
        objectName: "settingsCorner"
        width: 48
        height: 48
        z: 1000

        TapHandler {
            longPressThreshold: 3
            gesturePolicy: TapHandler.DragThreshold
            grabPermissions: PointerHandler.ApprovesTakeOverByAnything
            onLongPressed: window.openSettings()
        }
    }

    Loader {
        id: keyboard
        parent: Overlay.overlay  // above the dialogs and the settings screen too
        z: 1000
        width: parent ? parent.width : 0  // its height is the keyboard's own
        y: parent ? parent.height - window.keyboardHeight : 0
        active: window.screenKeyboard
        // By name, so that it is looked up only when it is on: without Qt Virtual Keyboard the
        // window still opens.
        source: "ScreenKeyboard.qml"
    }

    Component.onCompleted: {
        fullScreen ? showFullScreen() : showMaximized()
        // A kiosk has no window manager to give the window the keyboard: it takes it itself.
        requestActivate()
    }
}
