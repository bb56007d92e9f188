import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import PrintChannel

// The application's window: light Material surfaces, no title, the home screen as its only screen.
ApplicationWindow {
    id: window

    required property HomeScreenState homeScreenState

    width: 1280
    height: 800
    visible: true
    title: ""
    Material.theme: Material.Light

    HomeScreen {
        anchors.fill: parent
        screenState: window.homeScreenState
    }
}
