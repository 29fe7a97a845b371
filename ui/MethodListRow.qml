import QtQuick

// One method name of the method list, highlighted under the pointer.
Rectangle {
    id: row
    objectName: "MethodListRow"

    property string name: ""
    signal clicked()

    width: 180
    height: 24
    radius: 5
    color: touch.containsMouse ? "#0D62B3" : Qt.rgba(0, 0, 0, 0)

    Text {
        id: label
        objectName: "method_name"
        text: row.name
        color: "#FFFFFF"
        width: Math.ceil(implicitWidth)
        height: Math.ceil(implicitHeight)
        x: (180 - width) * 0.5
        y: (24 - height) * 0.5
    }

    MouseArea {
        id: touch
        objectName: "method_row_touch"
        x: 0
        y: 0
        width: 180
        height: 24
        hoverEnabled: true
        onClicked: row.clicked()
    }
}
