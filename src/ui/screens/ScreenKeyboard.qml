import QtQuick
import QtQuick.VirtualKeyboard

// The on-screen keyboard of touchscreen terminals (Qt Virtual Keyboard). It shows at the window's
// bottom edge while a field takes text; the window lays its content out above it.
InputPanel {
    id: panel

    objectName: "screenKeyboard"
    // How much of the window's bottom it takes now.
    readonly property real covered: active ? height : 0

    visible: active
}
