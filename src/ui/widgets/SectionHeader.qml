import QtQuick
import QtQuick.Controls.Material

// A heading above a group of list entries.
Label {
    leftPadding: 16
    rightPadding: 16
    topPadding: 16
    bottomPadding: 4
    font.pixelSize: 13
    font.weight: Font.DemiBold
    color: "#757575"
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignLeft
    elide: Text.ElideRight
}
