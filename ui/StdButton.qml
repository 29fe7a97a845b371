import QtQuick
import QtQuick.Controls
import VqUi

// The standard button of every page: 32 px high and as wide as its text and
// inner padding need; a fixed cell of that size in a box (stretch 0). A
// disabled button delivers no click and takes no keyboard focus.
Button {
    id: control
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: 32
    focusPolicy: enabled ? Qt.StrongFocus : Qt.NoFocus
    Box.fixWidth: true
    Box.fixHeight: true
    Box.horizontalStretch: 0
    Box.verticalStretch: 0
}
