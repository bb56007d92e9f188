import QtQuick
import QtQuick.Controls.Material

// An endless spinner without the touch-target padding, so that its size is the size of its ring.
BusyIndicator {
    padding: 0
    implicitWidth: 24
    implicitHeight: 24
}
