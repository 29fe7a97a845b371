import QtQuick

// One red line of the driver-tool warning.
Text {
    color: "#FF0000"
    font.pixelSize: 16
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.NoWrap
    width: implicitWidth
    height: implicitHeight
    Accessible.name: text
}
