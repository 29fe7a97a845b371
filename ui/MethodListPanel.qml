import QtQuick
import QtQuick.Controls
import VqUi

// The open method list: a backdrop over the whole page that closes the list
// on a click, and the list box under the method button. The backdrop also
// takes hover and the wheel, so nothing beneath it lights up or scrolls while
// the list is open.
Item {
    id: panel
    objectName: "MethodListPanel"

    signal closed()
    signal chosen(string name)

    MouseArea {
        objectName: "method_list_backdrop"
        x: 0
        y: 0
        width: panel.width
        height: panel.height
        hoverEnabled: true
        onClicked: panel.closed()
        onWheel: (wheel) => { wheel.accepted = true }
    }

    Rectangle {
        objectName: "method_list_box"
        x: 10
        y: 79
        width: 180
        height: 240
        color: "#282828"
        radius: 5
        border.width: 0

        ListView {
            id: list
            objectName: "method_list"
            x: 0
            y: 0
            width: 180
            height: 240
            clip: true
            cacheBuffer: 0
            boundsBehavior: Flickable.StopAtBounds
            model: UpgradeTabFormat.method_names
            delegate: MethodListRow {
                name: modelData
                onClicked: panel.chosen(name)
            }
            ScrollBar.vertical: ScrollBar {
                objectName: "method_list_bar"
                policy: ScrollBar.AsNeeded
            }
        }
    }
}
