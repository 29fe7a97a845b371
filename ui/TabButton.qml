import QtQuick
import VqStores

// One tab of the tab face. Its clicks are ignored while an upgrade runs.
Item {
    id: button

    property string title
    property bool selected: false
    readonly property bool upgrading: DeviceStore.progress.key !== ""
    readonly property bool hovered: area.containsMouse

    signal clicked()

    width: 150
    height: 40

    Rectangle {
        id: highlight
        objectName: "tab_highlight"
        x: 4
        y: 2
        width: 142
        height: 36
        radius: 4
        color: button.selected ? Qt.rgba(0, 95 / 255, 184 / 255, 1)
             : button.hovered ? Qt.rgba(0, 95 / 255, 184 / 255, 127 / 255)
             : Qt.rgba(0, 0, 0, 0)

        Text {
            objectName: "tab_title"
            x: 20
            y: (36 - height) / 2
            width: implicitWidth
            height: implicitHeight
            text: button.title
            font.pixelSize: 14
            color: Qt.rgba(1, 1, 1, (button.selected || button.hovered) ? 1 : 85 / 255)
        }

        MouseArea {
            id: area
            objectName: "tab_touch"
            anchors.fill: parent
            enabled: !button.upgrading
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: button.clicked()
        }
    }
}
