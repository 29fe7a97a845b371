import QtQuick
import VqStores

// Shows LoadStore.load_text in a red box at the top of the window; any click
// in the window clears the text, which removes the overlay.
Item {
    id: overlay
    objectName: "message_overlay"

    MouseArea {
        objectName: "message_dismiss_area"
        anchors.fill: parent
        onClicked: LoadStore.load_text = ""
    }

    // The text's one-line width decides its alignment.
    Text {
        id: one_line
        visible: false
        text: message.text
        font: message.font
        wrapMode: Text.NoWrap
    }

    Rectangle {
        id: box
        objectName: "message_box"
        x: (overlay.width - 360) / 2
        y: 5
        width: 360
        height: message.height + 20
        color: "#FF4444"
        border.width: 1
        border.color: "#FF8888"
        radius: 5

        Text {
            id: message
            objectName: "message_text"
            x: 40
            y: 10
            width: 280
            height: implicitHeight
            text: LoadStore.load_text
            color: "#FFFFFF"
            font.pixelSize: 14
            wrapMode: Text.WordWrap
            horizontalAlignment: one_line.implicitWidth <= 280 ? Text.AlignHCenter : Text.AlignLeft
            verticalAlignment: Text.AlignTop
            Accessible.name: text
        }

        Image {
            id: close_mark
            objectName: "message_close_mark"
            x: 330
            y: (box.height - 20) / 2
            width: 20
            height: 20
            property color tint: close_touch.containsMouse ? "#B4B4B4" : "#FFFFFF"
            Behavior on tint { ColorAnimation { duration: 100; easing.type: Easing.Linear } }
            source: "image://vq_tint/close_mark/" + tint.toString().substring(1)
            sourceSize: Qt.size(32, 32)

            MouseArea {
                id: close_touch
                objectName: "message_close_touch"
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: LoadStore.load_text = ""
            }
        }
    }
}
