import QtQuick
import QtQuick.Controls
import VqUi

// The standard line edit: at least 160 px wide and at least 32 px high (or as
// high as its content when that is more); stretch 1 across a row, 0 down a
// column.
TextField {
    id: control
    readonly property real content_height: contentHeight + topPadding + bottomPadding
    implicitWidth: 160
    implicitHeight: Math.max(32, content_height)
    Box.minimumWidth: 160
    Box.minimumHeight: Math.max(32, content_height)
    Box.horizontalStretch: 1
    Box.verticalStretch: 0
}
